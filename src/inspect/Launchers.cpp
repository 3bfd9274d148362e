#include "inspect/Launchers.h"

#include <string>

#include "inspect/StickNames.h"

namespace mirvatol {

namespace {

using S = LaunchStyle;

// clang-format off
constexpr LauncherRow kLaunchers[] = {
    // name                        style               switch               skip chained proxy
    {"cmd",                        S::Shell,           "",                  0,   false, false},
    {"powershell",                 S::PowerShell,      "",                  0,   false, false},
    {"pwsh",                       S::PowerShell,      "",                  0,   false, false},
    {"wscript",                    S::Scripts,         "",                  0,   false, false},
    {"cscript",                    S::Scripts,         "",                  0,   false, false},
    {"mshta",                      S::Files,           "",                  0,   false, false},
    {"rundll32",                   S::Modules,         "",                  0,   false, false},
    {"regsvr32",                   S::Modules,         "",                  0,   false, false},
    {"msiexec",                    S::Files,           "",                  0,   false, false},
    {"explorer",                   S::Files,           "",                  0,   true,  false},
    {"hh",                         S::Files,           "",                  0,   false, false},
    {"msbuild",                    S::Files,           "",                  0,   false, false},
    {"bash",                       S::Files,           "",                  0,   false, false},
    {"wsl",                        S::Files,           "",                  0,   false, false},
    {"certutil",                   S::Files,           "",                  0,   false, true},
    {"installutil",                S::Files,           "",                  0,   false, true},
    {"regasm",                     S::Files,           "",                  0,   false, true},
    {"regsvcs",                    S::Files,           "",                  0,   false, true},
    {"cmstp",                      S::Files,           "",                  0,   false, true},
    {"msdt",                       S::Files,           "",                  0,   false, true},
    {"odbcconf",                   S::Files,           "",                  0,   false, true},
    {"forfiles",                   S::Nested,          "/c",                0,   false, true},
    {"schtasks",                   S::Nested,          "/tr",               0,   false, true},
    {"wmic",                       S::Nested,          "create",            0,   false, true},
    {"bitsadmin",                  S::Nested,          "/setnotifycmdline", 1,   false, true},
    {"pcalua",                     S::Nested,          "-a",                0,   false, true},
    {"scriptrunner",               S::Nested,          "-appvscript",       0,   false, true},
    {"conhost",                    S::Rest,            "",                  0,   false, true},
    {"syncappvpublishingserver",   S::PowerShellText,  "",                  0,   false, true},
};
// clang-format on

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "POWERS~1" -> "powers": the part of a name before its 8.3 tail, or empty.
std::string ShortNamePrefix(const std::string& stem) {
    const std::size_t tilde = stem.rfind('~');
    if (tilde == std::string::npos || tilde == 0 || tilde > 6 || tilde + 1 == stem.size()) return {};
    for (std::size_t i = tilde + 1; i < stem.size(); ++i) {
        if (!IsDigit(stem[i])) return {};
    }
    return stem.substr(0, tilde);
}

}  // namespace

const LauncherRow* LauncherOf(std::string_view program) {
    std::string name = AsciiLower(TrimDotsAndSpaces(BaseNameOf(program)));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    if (name.empty() || name.find('.') != std::string::npos) return nullptr;
    const std::string prefix = ShortNamePrefix(name);
    for (const LauncherRow& row : kLaunchers) {
        if (row.name == name) return &row;
        if (!prefix.empty() && row.name.size() > 8 && row.name.compare(0, prefix.size(), prefix) == 0) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace mirvatol
