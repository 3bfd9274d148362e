// Cleaning the computer after its check, and undoing it. Nothing is deleted:
// the worm's processes are ended first, so that they cannot write their
// entries back; start-up values are removed and settings put back through
// the registry editor; start-up files, task files and the worm's files they
// start are moved by a rename on their own volume into quarantine, under
// names Windows does not run. Every change is written into the restore list
// before it is made.
#pragma once

#include <string>
#include <vector>

#include "pccheck/PcCheck.h"
#include "platform/Platform.h"
#include "tweaks/ProcessLauncher.h"

namespace mirvatol {

// The quarantine of the computer: under the user's local application data,
// and <volume>\病毒隔离区 for files on another volume.
constexpr char kPcQuarantineBase[] = "\\Mirvatol";

enum class PcCleanOutcome {
    NothingToDo,  // no row chosen
    Done,         // every chosen change made
    Failed,       // something not done; the message names it
};

// The processes of the system, which are never ended, by file name.
bool IsSystemProcess(const std::string& program);

class PcCleaner {
public:
    PcCleaner(Platform& platform, std::string winDir);

    // Acts on the chosen rows (one flag per finding) and returns the
    // message that says what was done.
    std::string Clean(const PcReport& report, const std::vector<bool>& chosen, PcCleanOutcome* outcome = nullptr);
    // Undoes the computer's latest cleaning that is not undone yet; ended
    // processes are not started again.
    std::string Undo(bool* failed = nullptr);

    // "%LOCALAPPDATA%\Mirvatol\病毒隔离区"; empty when the system names no
    // folder for it.
    std::string QuarantineRoot();

private:
    Platform& platform_;
    std::string winDir_;
    std::unique_ptr<ProcessLauncher> editor_;
};

}  // namespace mirvatol
