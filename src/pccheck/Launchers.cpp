#include "pccheck/Launchers.h"

#include <algorithm>

#include "inspect/CommandLine.h"
#include "inspect/Launchers.h"
#include "inspect/StickNames.h"

namespace mirvatol {

bool IsLauncher(std::string_view program) {
    const LauncherRow* row = LauncherOf(program);
    // Explorer runs something only among chained commands; alone, it is the
    // desktop.
    return row != nullptr && !row->onlyChained;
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
    const std::string lowerLine = AsciiLower(commandLine);
    for (const char letter : letters) {
        const std::string root = NormalizeRoot(std::string(1, letter));
        for (std::string& path : ReadCommandLine(commandLine, CommandPlace{root, root}).paths) {
            // Only what the line names by its full path: a relative name
            // depends on a folder the entry does not give.
            if (lowerLine.find(AsciiLower(path)) == std::string::npos) continue;
            if (std::none_of(files.begin(), files.end(),
                             [&](const std::string& file) { return AsciiLower(file) == AsciiLower(path); })) {
                files.push_back(std::move(path));
            }
        }
    }
    return files;
}

}  // namespace mirvatol
