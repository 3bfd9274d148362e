// Reading a shortcut (.lnk) file from its bytes, without the shell: nothing
// is resolved, no icon is looked at, no path is touched. The bytes may be
// hostile: every length is checked against what is there.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvatol {

enum class LinkStatus {
    Ok,
    NotALink,   // no shortcut header: wrong size or class identifier, or fewer than 20 bytes
    Truncated,  // a header, but a part runs past the end of the bytes (or no terminal block)
};

// ANSI bytes of a shortcut to UTF-8, as the system's ANSI code page reads them
// (Windows XP writes its LinkInfo paths so: GBK on a Chinese system).
using AnsiDecoder = std::function<std::string(std::string_view)>;

// What a shortcut starts. Texts are UTF-8.
struct ShellLinkInfo {
    // The program the shell starts: the environment block's target when the
    // link says it has one (HasExpString); failing that, the path the ID list
    // spells (a drive item followed by file-system items); failing that, the
    // LinkInfo's local path (the Unicode one where present) joined with its
    // common suffix; failing that, the environment block's target. May still
    // hold %variables%.
    std::string target;
    // Every program the shell could start, each once: the ID list's path, both
    // forms of the LinkInfo's, both forms of the environment block's. The
    // relative path and the Darwin data are kept apart.
    std::vector<std::string> targets;
    std::string environmentTarget;  // the environment block's target, raw
    std::string darwin;             // an installer's product descriptor (Darwin data), raw
    // The ID list ends in a Control Panel item. Windows' own items (a
    // category, a canonical name) load nothing of their own; an applet item
    // names the module the shell loads to show it (the form of the 2010
    // shortcut-icon attack): its path, where the item spells one, in any
    // form ("C:\...", "%SystemRoot%\...", "\\.\STORAGE#Volume#...\x.cpl").
    bool controlPanelItem = false;
    std::string controlPanelPath;
    // The ID list holds an item that is no file-system path and no Control
    // Panel item (a shell folder, a URL, a device).
    bool otherIdListItem = false;
    // Paths such items spell in their bytes ("E:\...", "\\host\share\..."):
    // where the shell may go from one.
    std::vector<std::string> idListPaths;
    std::string description;        // the comment the properties dialog shows
    std::string arguments;          // may be far longer than MAX_PATH
    std::string workingDirectory;
    std::string relativePath;
    std::string iconLocation;
    int iconIndex = 0;  // of the icon in iconLocation: >= 0 its place, < 0 its resource number
    // How the window of what it starts shows: 1 normal, 3 maximized, 7
    // minimized without taking the focus.
    unsigned showCommand = 1;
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

// ANSI texts are decoded by ansi; without one, ASCII stays and every other
// byte is taken as Latin-1.
ParsedLink ParseShellLink(std::string_view bytes, const AnsiDecoder& ansi = {});

}  // namespace mirvatol
