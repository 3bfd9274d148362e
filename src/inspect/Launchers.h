// The programs that run what their command line names: one table, read by the
// stick check and by whatever else asks which program starts which. The
// LOLBAS catalogue lists these programs and how each one is made to run
// another.
#pragma once

#include <string_view>

namespace mirvatol {

// How a launcher names what it runs.
enum class LaunchStyle {
    Shell,       // cmd: its own syntax after /c, /k or /r (chains, quotes, ^, %VAR%)
    PowerShell,  // -Command text (or the rest of the line), -File script, -EncodedCommand
    PowerShellText,  // the whole argument text is a PowerShell command
    Files,       // every argument, and its part before a comma, names what it runs or loads
    Scripts,     // as Files; an engine switch ("//E:VBScript.Encode") runs any file as a script
    Modules,     // as Files; its first argument is a module it loads, found by its bare name
                 // in the system's folders when it is named like one (".dll", ".cpl")
    Nested,      // the value of its switch is a command line of its own
    Rest,        // what follows its own switches is a command line of its own
};

struct LauncherRow {
    std::string_view name;  // the file name without ".exe", lower case
    LaunchStyle style;
    // Nested: the switch whose value is the command line ("" for Rest and
    // the others), and how many values come between the switch and it.
    std::string_view commandSwitch;
    unsigned skip;
    // Only runs something as one of several chained commands; alone, it
    // opens what it names (explorer).
    bool onlyChained;
    // Nobody's own shortcut starts it: it runs another program only to hide
    // who started that one.
    bool proxy;
};

// The launcher that program is, by its file name as Windows matches names:
// any case, trailing dots and spaces, with ".exe" or without, or as its 8.3
// short name ("POWERS~1.EXE"). A path in front counts for nothing. nullptr
// for any other program.
const LauncherRow* LauncherOf(std::string_view program);

}  // namespace mirvatol
