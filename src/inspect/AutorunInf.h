// Reading an autorun.inf as Windows reads it: the [autorun] section, keys
// case-insensitive, whatever junk stands around it. The bytes may be hostile.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirvatol {

// One key of the [autorun] section that starts a program: "open",
// "shellexecute", "shell\<verb>\command" (as "shell\<verb>\command", verb
// lower-cased) or "shell" (the double-click verb). key is lower-case; value
// is trimmed, as written.
struct AutorunCommand {
    std::string key;
    std::string value;
};

// The sections read are [autorun] and its processor forms ([autorun.x86],
// [autorun.amd64], [autorun.ia64], [autorun.alpha], [autorun.mips],
// [autorun.ppc]). UTF-16LE with its byte order mark is read as UTF-8; other
// bytes are kept as written.
struct AutorunContents {
    bool hasAutorunSection = false;
    // Every command line in file order, repeated keys and empty values too:
    // which one Windows would take is the reader's question.
    std::vector<AutorunCommand> commands;
    // Keys that only change how the drive shows ("icon", "label", "action",
    // "useautoplay", ...), lower-case, each once. A verb's other keys are here
    // too: "shell\<verb>" (its menu text) and "shell\<verb>\default". Only
    // printable ASCII keys are listed; junk holding an '=' is not.
    std::vector<std::string> displayKeys;
};

AutorunContents ParseAutorunInf(std::string_view bytes);

}  // namespace mirvatol
