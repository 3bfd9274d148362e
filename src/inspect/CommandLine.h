// Command lines read as the programs that get them read them: cmd with its
// switches, quotes, escapes, chains, redirections and %variables%; PowerShell
// with its -Command, -File and -EncodedCommand; and every launcher of the
// table (Launchers.h) with the command line or files it hands on. Nothing is
// run or looked up: the reading says which programs would start and which
// paths of a drive the line names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/Launchers.h"

namespace mirvatol {

// Where a command line runs.
struct CommandPlace {
    std::string root;    // the drive whose paths are collected: "E:\"
    std::string folder;  // where relative names start, and what %CD% and %~dp0 name
    // Another folder relative names may start from (a shortcut's working
    // folder beside its own); empty for none.
    std::string otherFolder = {};
};

// What Windows hands on of a command line: CreateProcess takes 32,767
// characters, cmd runs 8,191 of its command; the rest is never read.
constexpr std::size_t kCommandLineChars = 32767;
constexpr std::size_t kShellCommandChars = 8191;

// At most this many paths are taken from one command line.
constexpr std::size_t kPathsPerCommandLine = 64;

struct CommandReading {
    // The program of each command that would start, variables expanded, in
    // order ("C:\WINDOWS\system32\cmd.exe", "start" resolved to what it starts).
    std::vector<std::string> programs;
    // The launchers among them (explorer only among chained commands).
    std::vector<const LauncherRow*> launchers;
    // The paths on the drive of place.root that the line names, programs and
    // arguments alike, each once, in order: "E:\_\x.exe". Only candidates:
    // whether each is there is for the caller to ask. A stream "a.txt:x.vbs"
    // is given as its file.
    std::vector<std::string> paths;
    // The paths among those that the line spells with a place of their own:
    // a folder in front ("_\x.exe", ".\x", "\x"), the drive's letter, %CD%
    // or %~dp0; or a script by its bare name ("x.vbs"), which no system
    // starts by name alone. A worm's command names its files so, and they
    // are its files whether or not they are still there.
    std::vector<std::string> placed;
    // Paths of the drive behind a variable that cannot be known ("%X%\_\a.exe"
    // as "E:\_\a.exe"): if one is there, the variable hides the stick.
    std::vector<std::string> behindVariables;
    bool chained = false;  // cmd runs more than one command (&, &&, ||, |)
    // The line hides what it names: a variable that cannot be known beside a
    // path of the drive, a substring of a variable, a stream, or an encoded
    // PowerShell command.
    bool hiding = false;
    bool cut = false;  // it names more paths than are taken
    // It names what lies off the drive and is not the system's own: another
    // drive, a user's folders, a device or volume path, a share or a web
    // address. The Windows and program folders, shell: and res:// places and
    // class identifiers are the system's own.
    bool elsewhere = false;
    bool network = false;  // among those, a share or WebDAV folder ("\\host\share\...")
    // It hands its program a script of its own to run (PowerShell's command
    // text), which may start anything where it runs.
    bool code = false;
};

// A whole command line, its program first as CreateProcess finds it.
CommandReading ReadCommandLine(std::string_view commandLine, const CommandPlace& place);
// A program with its arguments, as a shortcut or a start-up entry holds them.
CommandReading ReadCommand(std::string_view program, std::string_view arguments, const CommandPlace& place);

// Arguments padded so that the properties dialog, whose target field shows
// only the start of the line (kDialogShows characters), shows nothing of
// what follows: a run of at least kPaddingRun blanks (spaces, tabs, line
// ends, the Unicode spaces) or control characters that starts within it.
constexpr std::size_t kDialogShows = 260;
constexpr std::size_t kPaddingRun = 64;
bool HidesByPadding(std::string_view arguments);

// A path or address that lies on a network share: "\\host\share\...",
// "\\?\UNC\...", "\\host@SSL\DavWWWRoot\...", "file://host/...".
bool IsNetworkPath(std::string_view path);

// The variables of a command line that are known wherever it runs
// ("%COMSPEC%" is cmd), expanded; "%CD%" and "%~dp0" name place.folder. An
// unknown one is left as it is.
std::string ExpandKnownVariables(std::string_view text, const CommandPlace& place);

}  // namespace mirvatol
