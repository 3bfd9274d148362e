// Reading a shortcut (.lnk) file from its bytes, without the shell: nothing
// is resolved, no icon is looked at, no path is touched. The bytes may be
// hostile: every length is checked against what is there.
#pragma once

#include <string>
#include <string_view>

namespace mirvatol {

enum class LinkStatus {
    Ok,
    NotALink,   // no shortcut header: wrong size or class identifier, or fewer than 20 bytes
    Truncated,  // a header, but a part runs past the end of the bytes (or no terminal block)
};

// What a shortcut starts. Texts are UTF-8; ANSI texts in the file are taken
// as the system code page would hold ASCII, other bytes as Latin-1.
struct ShellLinkInfo {
    // The program as the shortcut names it: the LinkInfo's local path (the
    // Unicode one where present) joined with its common suffix; failing that,
    // the environment block's target; failing that, the path the ID list
    // spells (a drive item followed by file-system items). May still hold
    // %variables%.
    std::string target;
    std::string environmentTarget;  // the environment block's target, raw
    std::string arguments;          // may be far longer than MAX_PATH
    std::string workingDirectory;
    std::string relativePath;
    std::string iconLocation;
};

// Each part (the ID list, the LinkInfo, each string, each extra block) is read
// whole or not at all: a cut never leaves half a path. A string ends at its
// first NUL character, as Windows hands it on. A part whose sizes contradict
// each other (a LinkInfo smaller than its size field, an extra block too small
// for its signature) ends the reading without a change of status: what
// follows it cannot be found, by Windows either.
struct ParsedLink {
    LinkStatus status = LinkStatus::NotALink;
    ShellLinkInfo link;  // what could be read, also when Truncated
};

ParsedLink ParseShellLink(std::string_view bytes);

}  // namespace mirvatol
