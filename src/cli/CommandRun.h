// Runs one command of the command line through the same logic the windows
// use (the immunizer, the AutoRun tweak, the stick check, cleaning) and
// writes its lines: one per drive or finding, then a summary.
#pragma once

#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/CommandOutput.h"
#include "platform/Platform.h"

namespace mirvatol {

// What the program's exit code says.
enum ExitCode : int {
    kExitDone = 0,          // done, nothing found
    kExitFailed = 1,        // a drive or item failed; the lines name it
    kExitBadArguments = 2,  // the arguments are not a command; the usage follows
    kExitFound = 3,         // /check found a problem (wins over a failed drive); /clean
                            // left problems for the user (a failure wins here)
};

int RunCommand(const Command& command, Platform& platform, CommandOutput& out);

// Reads the arguments (the program's name left out) and runs their command.
int RunArguments(const std::vector<std::string>& arguments, Platform& platform, CommandOutput& out);

}  // namespace mirvatol
