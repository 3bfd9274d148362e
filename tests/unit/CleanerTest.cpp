#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <map>
#include <string>
#include <vector>

#include "clean/Cleaner.h"
#include "clean/RestoreList.h"
#include "fake/FakePlatform.h"
#include "fake/LinkBytes.h"
#include "immunize/DriveTable.h"
#include "immunize/Immunizer.h"
#include "inspect/StickCheck.h"

namespace mirvatol {
namespace {

using testing::FakePlatform;
using testing::ShortcutBytes;

using namespace testing::marks;
constexpr char kNbsp[] = "E:\\\xC2\xA0";
constexpr char kStampFolder[] = "E:\\病毒隔离区\\20261214-153005";
constexpr char kList[] = "E:\\病毒隔离区\\20261214-153005\\恢复清单.txt";

struct Tree {
    std::map<std::string, std::uint32_t> entries;
    std::map<std::string, std::string> bytes;
    bool operator==(const Tree&) const = default;
};

Tree TreeOf(const FakePlatform& platform) { return {platform.entries, platform.fileBytes}; }

// A shortcut worm's stick on E:, as the worm leaves it, and C:.
void AddWormStick(FakePlatform& platform) {
    platform.addDrive('C', kDriveFixed);
    platform.addDrive('E', kDriveRemovable);
    const std::string cmdWorm =
        ShortcutBytes({"C:\\WINDOWS\\system32\\cmd.exe", "/c start iTunesHelper.vbe&start Photos&exit", "", ""});
    platform.addFolder("E:\\Photos", HS);
    platform.addStickFile("E:\\Photos\\a.jpg", "jpeg");
    platform.addStickFile("E:\\report.docx", "doc", HS | kFileAttributeReadOnly);
    platform.addStickFile("E:\\notes. ", "trailing dot and space", HS);
    platform.addStickFile("E:\\Photos.lnk", cmdWorm);
    platform.addStickFile("E:\\report.docx.lnk", cmdWorm);
    platform.addStickFile("E:\\iTunesHelper.vbe", "worm", HS);
    platform.addFolder(kNbsp, HS);
    platform.addStickFile(std::string(kNbsp) + "\\mine.txt", "mine");
    platform.addFolder("E:\\Custom", kFileAttributeReadOnly);
    platform.addStickFile("E:\\Custom\\desktop.ini", "[.ShellClassInfo]", HS);
    platform.addStickFile("E:\\autorun.inf", "[autorun]\r\nopen=wscript.exe iTunesHelper.vbe\r\n", HS);
    platform.addStickFile("E:\\私人.txt", "mine", H);
}

class WormStick : public ::testing::Test {
protected:
    WormStick() {
        AddWormStick(platform);
        roots = ScanDrives(platform);
    }

    StickReport Check() { return CheckStick(platform, "E:\\"); }
    Cleaner MakeCleaner() { return Cleaner(platform, roots, "C:\\WINDOWS"); }

    FakePlatform platform;
    DriveRootTable roots;
};

TEST_F(WormStick, CleaningMovesTheWormGivesBackWhatItHidAndGuards) {
    const Tree before = TreeOf(platform);
    const StickReport report = Check();
    const std::string message = MakeCleaner().Clean(report, DefaultChoice(report));

    // The worm's files, under names Windows does not run, with plain marks.
    const std::string q = std::string(kStampFolder) + "\\";
    for (const auto& [name, original] : std::map<std::string, std::string>{
             {"Photos.lnk.隔离", "E:\\Photos.lnk"},
             {"report.docx.lnk.隔离", "E:\\report.docx.lnk"},
             {"iTunesHelper.vbe.隔离", "E:\\iTunesHelper.vbe"},
             {"autorun.inf.隔离", "E:\\autorun.inf"}}) {
        EXPECT_EQ(platform.fileBytes.at(q + name), before.bytes.at(original)) << name;
        EXPECT_EQ(platform.entries.at(q + name), N) << name;
        EXPECT_FALSE(platform.isFile(original)) << original;
    }
    // What the worm hid, visible again; read-only stays where it was.
    EXPECT_EQ(platform.entries.at("E:\\Photos"), Dir);
    EXPECT_EQ(platform.entries.at("E:\\report.docx"), kFileAttributeReadOnly);
    EXPECT_EQ(platform.entries.at("E:\\notes. "), N);
    EXPECT_EQ(platform.entries.at("E:\\恢复的文件"), Dir);
    EXPECT_EQ(platform.fileBytes.at("E:\\恢复的文件\\mine.txt"), "mine");
    EXPECT_FALSE(platform.entries.count(kNbsp));
    // The user's own, untouched.
    for (const char* path : {"E:\\Photos\\a.jpg", "E:\\私人.txt", "E:\\Custom", "E:\\Custom\\desktop.ini"}) {
        EXPECT_EQ(platform.entries.at(path), before.entries.at(path)) << path;
    }
    EXPECT_TRUE(platform.isFolder("E:\\autorun.inf\\mirvatol..."));

    EXPECT_NE(message.find("移入隔离区 4 项"), std::string::npos) << message;
    EXPECT_NE(message.find("恢复显示 4 项"), std::string::npos) << message;
    EXPECT_NE(message.find("U盘已经免疫"), std::string::npos) << message;
    EXPECT_NE(message.find("杀毒软件"), std::string::npos) << message << ": a shortcut worm was found";
}

TEST_F(WormStick, TheRestoreListNamesEveryChangeBeforeTheFirstIsMade) {
    const StickReport report = Check();
    MakeCleaner().Clean(report, DefaultChoice(report));
    const std::vector<std::string>& changes = platform.stickChanges;
    const auto listWritten = std::find(changes.begin(), changes.end(), std::string("append ") + kList);
    const auto firstMove = std::find_if(changes.begin(), changes.end(),
                                        [](const std::string& c) { return c.rfind("move ", 0) == 0; });
    ASSERT_NE(listWritten, changes.end());
    EXPECT_LT(listWritten, firstMove);

    const std::string& bytes = platform.fileBytes.at(kList);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << "a byte-order mark, for Notepad";
    const RestoreList list = ParseRestoreList(bytes);
    ASSERT_TRUE(list.valid);
    EXPECT_FALSE(list.undone);
    const std::string q = std::string(kStampFolder) + "\\";
    const std::vector<Change> expected = {
        {ChangeKind::Move, "E:\\autorun.inf", q + "autorun.inf.隔离", HS},
        {ChangeKind::Move, "E:\\Photos.lnk", q + "Photos.lnk.隔离", N},
        {ChangeKind::Move, "E:\\report.docx.lnk", q + "report.docx.lnk.隔离", N},
        {ChangeKind::Move, "E:\\iTunesHelper.vbe", q + "iTunesHelper.vbe.隔离", HS},
        {ChangeKind::Rename, kNbsp, "E:\\恢复的文件", Dir | HS},
        {ChangeKind::Attributes, "E:\\Photos", "E:\\Photos", Dir | HS},
        {ChangeKind::Attributes, "E:\\notes. ", "E:\\notes. ", HS},
        {ChangeKind::Attributes, "E:\\report.docx", "E:\\report.docx", HS | kFileAttributeReadOnly},
    };
    std::vector<Change> sorted = list.changes;
    const auto byKindAndPath = [](const Change& a, const Change& b) {
        return std::tie(a.kind, a.from) < std::tie(b.kind, b.from);
    };
    std::vector<Change> want = expected;
    std::sort(sorted.begin(), sorted.end(), byKindAndPath);
    std::sort(want.begin(), want.end(), byKindAndPath);
    EXPECT_EQ(sorted, want);
}

TEST_F(WormStick, UndoPutsEverythingBackAndASecondUndoChangesNothing) {
    const Tree before = TreeOf(platform);
    const StickReport report = Check();
    Cleaner cleaner = MakeCleaner();
    cleaner.Clean(report, DefaultChoice(report));
    const std::string message = cleaner.Undo("E:\\");

    // The guard stands where the worm's autorun.inf was: that one stays in
    // quarantine, named.
    EXPECT_NE(message.find("E:\\autorun.inf（在 "), std::string::npos) << message;
    EXPECT_TRUE(platform.isFolder("E:\\autorun.inf\\mirvatol..."));
    Tree after = TreeOf(platform);
    for (auto it = after.entries.begin(); it != after.entries.end();) {
        const bool ours = it->first.rfind("E:\\病毒隔离区", 0) == 0 || it->first.rfind("E:\\autorun.inf", 0) == 0;
        it = ours ? after.entries.erase(it) : std::next(it);
    }
    std::erase_if(after.bytes, [](const auto& file) { return file.first.rfind("E:\\病毒隔离区", 0) == 0; });
    Tree expected = before;
    expected.entries.erase("E:\\autorun.inf");
    expected.bytes.erase("E:\\autorun.inf");
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(ParseRestoreList(platform.fileBytes.at(kList)).undone);

    const Tree once = TreeOf(platform);
    const std::string second = cleaner.Undo("E:\\");
    EXPECT_EQ(second, "E:\\ 上没有可以撤销的清除。");
    EXPECT_EQ(TreeOf(platform), once);
}

TEST_F(WormStick, WhatTheUserUntickedStaysAndTheRestIsDone) {
    const StickReport report = Check();
    std::vector<bool> chosen = DefaultChoice(report);
    for (std::size_t i = 0; i < report.findings.size(); ++i) {
        if (report.findings[i].path == "E:\\Photos.lnk" || report.findings[i].path == "E:\\Photos") chosen[i] = false;
    }
    platform.stickWriteErrors["E:\\iTunesHelper.vbe"] = 32;  // in use
    const std::string message = MakeCleaner().Clean(report, chosen);
    EXPECT_TRUE(platform.isFile("E:\\Photos.lnk"));
    EXPECT_EQ(platform.entries.at("E:\\Photos"), Dir | HS);
    EXPECT_TRUE(platform.isFile("E:\\iTunesHelper.vbe"));
    EXPECT_FALSE(platform.isFile("E:\\report.docx.lnk"));
    EXPECT_NE(message.find("移入隔离区 2 项"), std::string::npos) << message;
    EXPECT_NE(message.find("E:\\iTunesHelper.vbe（系统错误 32）"), std::string::npos) << message;
}

// Each failure before the first change leaves the stick as it was.
TEST(Cleaning, RefusalsChangeNothing) {
    struct Row {
        const char* name;
        std::function<void(FakePlatform&)> arrange;
        const char* says;
    };
    const std::vector<Row> rows = {
        {"write-protected", [](FakePlatform& p) { p.drives['E'].readOnly = true; }, "写保护"},
        {"quarantine is a file", [](FakePlatform& p) { p.addStickFile("E:\\病毒隔离区", "x"); }, "是一个文件"},
        {"list cannot be written", [](FakePlatform& p) { p.stickWriteErrors[kList] = 5; }, "无法写入恢复清单"},
        {"quarantine cannot be made", [](FakePlatform& p) { p.stickWriteErrors["E:\\病毒隔离区"] = 5; },
         "无法建立隔离区"},
    };
    for (const Row& row : rows) {
        FakePlatform platform;
        AddWormStick(platform);
        const DriveRootTable roots = ScanDrives(platform);
        const StickReport report = CheckStick(platform, "E:\\");
        row.arrange(platform);
        const Tree before = TreeOf(platform);
        const std::string message = Cleaner(platform, roots, "C:\\WINDOWS").Clean(report, DefaultChoice(report));
        EXPECT_NE(message.find(row.says), std::string::npos) << row.name << ": " << message;
        for (const std::string& change : platform.stickChanges) {
            EXPECT_TRUE(change.rfind("folder ", 0) == 0 || change.rfind("append ", 0) == 0)
                << row.name << ": " << change;
        }
        for (const auto& [path, attributes] : before.entries) {
            EXPECT_EQ(platform.entries[path], attributes) << row.name << ": " << path;
        }
        EXPECT_TRUE(platform.started.empty()) << row.name << ": the guard was put on";
    }
}

TEST_F(WormStick, AStickPulledOutHalfWayIsSaidSoAndTheListCoversWhatWasDone) {
    const StickReport report = Check();
    platform.movesBeforeRemoval = 3;
    const std::string message = MakeCleaner().Clean(report, DefaultChoice(report));
    EXPECT_NE(message.find("清除没有完成"), std::string::npos) << message;
    EXPECT_EQ(message.find("U盘已经免疫"), std::string::npos) << message;
    const RestoreList list = ParseRestoreList(platform.fileBytes.at(kList));
    std::size_t moves = 0;
    for (const std::string& change : platform.stickChanges) {
        if (change.rfind("move ", 0) != 0) continue;
        ++moves;
        const std::string from = change.substr(5, change.find(" -> ") - 5);
        EXPECT_TRUE(std::any_of(list.changes.begin(), list.changes.end(),
                                [&](const Change& c) { return c.from == from; }))
            << from << " moved but not in the list";
    }
    EXPECT_EQ(moves, 3u);

    // Plugged in again, the undo puts back what was moved.
    platform.drives['E'].mediumPresent = true;
    platform.movesBeforeRemoval = -1;
    const std::string undo = MakeCleaner().Undo("E:\\");
    EXPECT_NE(undo.find("放回原处 3 项"), std::string::npos) << undo;
}

TEST(CleaningPlan, WhatMovesWhereAndWhatIsGivenBack) {
    StickReport report;
    report.root = "E:\\";
    report.findings = {
        {FindingKind::FakeRecycleBin, "E:\\RECYCLER.BIN", "", Dir | HS},
        {FindingKind::RecycleBinIntruder, "E:\\RECYCLER.BIN\\x.exe", "", HS},
        {FindingKind::HiddenProgram, "E:\\x.exe", "", H},
        {FindingKind::HiddenProgram, "E:\\sub\\x.exe", "", H},
        {FindingKind::AutorunVisibleProgram, "E:\\setup.exe", "", N},
        {FindingKind::AutorunHarmless, "E:\\autorun.inf", "", N},
        {FindingKind::ReparsePoint, "E:\\link", "", Dir | kFileAttributeReparsePoint},
        {FindingKind::InvisibleFolder, "E:\\ ", "", Dir | HS},
        {FindingKind::InvisibleFolder, "E:\\  ", "", Dir | HS},
        {FindingKind::HiddenByWorm, "E:\\RECYCLER.BIN\\data", "", Dir | HS},
    };
    std::vector<bool> chosen = DefaultChoice(report);
    chosen[6] = true;  // a link's box ticked by the user still does nothing
    const std::vector<Change> plan = PlanCleaning(report, chosen, "E:\\Q", [](const std::string& path) {
        return path == "E:\\恢复的文件";
    });
    const std::vector<Change> expected = {
        {ChangeKind::Move, "E:\\RECYCLER.BIN", "E:\\Q\\RECYCLER.BIN.隔离", Dir | HS},
        {ChangeKind::Move, "E:\\x.exe", "E:\\Q\\x.exe.隔离", H},
        {ChangeKind::Move, "E:\\sub\\x.exe", "E:\\Q\\x.exe (2).隔离", H},
        {ChangeKind::Move, "E:\\autorun.inf", "E:\\Q\\autorun.inf.隔离", N},
        {ChangeKind::Rename, "E:\\ ", "E:\\恢复的文件 (2)", Dir | HS},
        {ChangeKind::Rename, "E:\\  ", "E:\\恢复的文件 (3)", Dir | HS},
    };
    EXPECT_EQ(plan, expected);
}

TEST(RestoreList, LinesComeBackAsWritten) {
    const std::vector<Change> changes = {
        {ChangeKind::Move, "E:\\a\tb%c.lnk", "E:\\病毒隔离区\\x\\a\tb%c.lnk.隔离", 0x26},
        {ChangeKind::Attributes, "E:\\notes. ", "E:\\notes. ", 0x6},
        {ChangeKind::Rename, "E:\\\xC2\xA0", "E:\\恢复的文件", 0x16},
    };
    std::string bytes = RestoreListHeader("E:\\", LocalTime{2026, 12, 14, 15, 30, 5});
    for (const Change& change : changes) bytes += RestoreListLine(change);
    RestoreList list = ParseRestoreList(bytes);
    EXPECT_TRUE(list.valid);
    EXPECT_FALSE(list.undone);
    EXPECT_EQ(list.changes, changes);
    EXPECT_NE(bytes.find("移动\tE:\\a%09b%25c.lnk\t"), std::string::npos) << "a tab in a name cannot split a line";
    bytes += UndoneLine(LocalTime{2026, 12, 14, 16, 0, 0});
    EXPECT_TRUE(ParseRestoreList(bytes).undone);
    EXPECT_FALSE(ParseRestoreList("not a list").valid);
}

// A cleaning that could make none of its changes is passed over by the
// undo, which goes back to the cleaning before it.
TEST_F(WormStick, AnUndoLooksPastACleaningThatChangedNothing) {
    const StickReport first = Check();
    Cleaner cleaner = MakeCleaner();
    cleaner.Clean(first, DefaultChoice(first));
    // What is left: a worm's file that cannot be moved.
    platform.addStickFile("E:\\run.vbs", "worm", HS);
    platform.stickWriteErrors["E:\\run.vbs"] = 32;
    platform.now.second += 1;
    const StickReport second = Check();
    const std::string again = cleaner.Clean(second, DefaultChoice(second));
    EXPECT_NE(again.find("移入隔离区 0 项"), std::string::npos) << again;

    const std::string undo = cleaner.Undo("E:\\");
    EXPECT_NE(undo.find("20261214-153005）"), std::string::npos) << undo;
    EXPECT_NE(undo.find("放回原处 3 项"), std::string::npos) << undo;
    EXPECT_TRUE(platform.isFile("E:\\Photos.lnk"));
    EXPECT_EQ(cleaner.Undo("E:\\"), "E:\\ 上没有可以撤销的清除。");
}

TEST(Cleaning, AStickWithNothingToTakeStillGetsTheGuard) {
    FakePlatform platform;
    platform.addDrive('E', kDriveRemovable);
    platform.addStickFile("E:\\report.docx", "doc");
    const DriveRootTable roots = ScanDrives(platform);
    const StickReport report = CheckStick(platform, "E:\\");
    EXPECT_EQ(Cleaner(platform, roots, "C:\\WINDOWS").Clean(report, DefaultChoice(report)),
              "没有要移动或恢复显示的项目。\n· U盘已经免疫。");
    EXPECT_TRUE(platform.isFolder("E:\\autorun.inf\\mirvatol..."));
    EXPECT_FALSE(platform.entries.count("E:\\病毒隔离区"));
}

}  // namespace
}  // namespace mirvatol
