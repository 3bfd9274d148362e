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

struct AutorunContents {
    bool hasAutorunSection = false;
    std::vector<AutorunCommand> commands;
    // Keys that only change how the drive shows ("icon", "label", "action",
    // "useautoplay", ...), lower-case.
    std::vector<std::string> displayKeys;
};

AutorunContents ParseAutorunInf(std::string_view bytes);

}  // namespace mirvatol
