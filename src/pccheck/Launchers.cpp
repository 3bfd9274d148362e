#include "pccheck/Launchers.h"

#include <algorithm>
#include <array>

#include "inspect/StickNames.h"

namespace mirvatol {

namespace {

// To be replaced by the stick check's launcher table when it has one: the
// same programs as its interpreters.
constexpr std::array<std::string_view, 9> kLaunchers = {
    "cmd", "wscript", "cscript", "rundll32", "mshta", "msiexec", "powershell", "pwsh", "regsvr32"};

}  // namespace

bool IsLauncher(std::string_view program) {
    const std::string stem = StemOf(BaseNameOf(program));
    return std::find(kLaunchers.begin(), kLaunchers.end(), stem) != kLaunchers.end();
}

std::vector<std::string> FilesNamedBy(std::string_view commandLine) {
    std::vector<std::string> files;
    std::string letters;
    for (std::size_t i = 1; i < commandLine.size(); ++i) {
        const char letter = AsciiLower(commandLine.substr(i - 1, 1))[0];
        if (commandLine[i] == ':' && letter >= 'a' && letter <= 'z' && letters.find(letter) == std::string::npos) {
            letters += letter;
        }
    }
    for (const char letter : letters) {
        // No base folder: relative names are left out.
        for (std::string& path : PathsNamedBy(commandLine, NormalizeRoot(std::string(1, letter)), "")) {
            if (std::none_of(files.begin(), files.end(),
                             [&](const std::string& file) { return AsciiLower(file) == AsciiLower(path); })) {
                files.push_back(std::move(path));
            }
        }
    }
    return files;
}

}  // namespace mirvatol
