#include <gtest/gtest.h>

#include "fake/FakePlatform.h"
#include "immunize/Immunizer.h"

namespace mirvatol {
namespace {

using testing::FakePlatform;

const char kCmd[] = "C:\\WINDOWS\\system32\\cmd.exe";

// A machine with a fixed C: and removable E:, scanned as at start-up.
class ImmunizerTest : public ::testing::Test {
protected:
    ImmunizerTest() {
        platform.addDrive('C', kDriveFixed);
        platform.addDrive('E', kDriveRemovable);
    }

    Immunizer Make() {
        roots = ScanDrives(platform);
        return Immunizer(platform, roots, ReadWindowsDirectory(platform));
    }

    FakePlatform platform;
    DriveRootTable roots;
};

TEST(CommandLines, AreByteForByteConcatenations) {
    EXPECT_EQ(MakeCommandLine("C:\\WINDOWS", "E:\\"),
              "C:\\WINDOWS\\system32\\cmd.exe /c md E:\\autorun.inf\\mirvatol...\\");
    EXPECT_EQ(RemoveCommandLine("C:\\WINDOWS", "E:\\"),
              "C:\\WINDOWS\\system32\\cmd.exe /c rd E:\\autorun.inf\\mirvatol...\\");
    EXPECT_EQ(MakeCommandLine("C:\\WINDOWS", "D:"),
              "C:\\WINDOWS\\system32\\cmd.exe /c md D:autorun.inf\\mirvatol...\\");
    EXPECT_EQ(std::string(kGuardPath).size(), 24u);
    EXPECT_EQ(std::string(kMdCommand).size(), 24u);
    EXPECT_EQ(std::string(kRdCommand).size(), 24u);
}

TEST_F(ImmunizerTest, ImmunizeAllReplacesAProtectedFileAndGuardsEveryRootInOrder) {
    platform.addFile("E:\\autorun.inf",
                     kFileAttributeHidden | kFileAttributeReadOnly | kFileAttributeSystem);
    Immunizer immunizer = Make();

    EXPECT_EQ(immunizer.ImmunizeAll(), kImmunizeAllDone);

    EXPECT_TRUE(platform.isFolder("E:\\autorun.inf\\mirvatol..."));
    EXPECT_TRUE(platform.isFolder("C:\\autorun.inf\\mirvatol..."));
    ASSERT_EQ(platform.started.size(), 2u);
    EXPECT_EQ(platform.started[0].program, kCmd);
    EXPECT_TRUE(platform.started[0].hidden);
    // The compatibility layer is the registry editor's alone.
    EXPECT_TRUE(platform.started[0].environment.empty());
    EXPECT_EQ(platform.commandLines(),
              (std::vector<std::string>{MakeCommandLine("C:\\WINDOWS", "C:\\"),
                                        MakeCommandLine("C:\\WINDOWS", "E:\\")}));
}

TEST_F(ImmunizerTest, AnAlreadyGuardedRootStaysGuardedAndSucceeds) {
    platform.addFolder("E:\\autorun.inf");
    platform.addFolder("E:\\autorun.inf\\mirvatol...");
    Immunizer immunizer = Make();
    EXPECT_EQ(immunizer.ImmunizeSelected("E:\\"), kImmunizeSelectedDone);
    EXPECT_TRUE(platform.isFolder("E:\\autorun.inf\\mirvatol..."));
    EXPECT_EQ(platform.started.size(), 1u);

    // Write protection added later does not undo an existing guard.
    platform.drives['E'].readOnly = true;
    EXPECT_EQ(immunizer.ImmunizeSelected("E:\\"), kImmunizeSelectedDone);
}

TEST_F(ImmunizerTest, SelectedTextIsUsedVerbatim) {
    platform.addDrive('D', kDriveRemovable);
    Immunizer immunizer = Make();
    EXPECT_EQ(immunizer.ImmunizeSelected("D:"), kImmunizeSelectedDone);
    EXPECT_EQ(platform.commandLines(),
              (std::vector<std::string>{"C:\\WINDOWS\\system32\\cmd.exe /c md D:autorun.inf\\mirvatol...\\"}));
}

TEST_F(ImmunizerTest, EmptySelectionImmunizesNothingButCancelRunsRelative) {
    Immunizer immunizer = Make();
    EXPECT_EQ(immunizer.ImmunizeSelected(""), std::nullopt);
    EXPECT_TRUE(platform.started.empty());

    EXPECT_EQ(immunizer.CancelSelected(""), kCancelSelectedDone);
    EXPECT_EQ(platform.commandLines(),
              (std::vector<std::string>{"C:\\WINDOWS\\system32\\cmd.exe /c rd autorun.inf\\mirvatol...\\"}));
}

TEST_F(ImmunizerTest, EmptyTableImmunizesSilentlyAndCancelStillReports) {
    platform.drives.clear();
    Immunizer immunizer = Make();
    EXPECT_EQ(immunizer.ImmunizeAll(), std::nullopt);
    EXPECT_EQ(immunizer.CancelAll(), kCancelAllDone);
    EXPECT_TRUE(platform.started.empty());
}

// Every way a root can fail, for the single-root and the all-drives action.
struct FailureCase {
    const char* name;
    void (*arrange)(FakePlatform&);
};

const FailureCase kFailureCases[] = {
    {"write-protected drive", [](FakePlatform& p) { p.drives['E'].readOnly = true; }},
    {"command not started", [](FakePlatform& p) { p.hiddenStartCode = 2; }},
    {"command never ends", [](FakePlatform& p) { p.hangAll = true; }},
    {"selected drive absent", [](FakePlatform& p) { p.drives.erase('E'); }},
};

TEST_F(ImmunizerTest, AFailedRootIsNamedInsteadOfTheSuccessText) {
    for (const FailureCase& failure : kFailureCases) {
        SCOPED_TRACE(failure.name);
        FakePlatform fresh;
        platform = fresh;
        platform.addDrive('C', kDriveFixed);
        platform.addDrive('E', kDriveRemovable);
        Immunizer immunizer = Make();
        failure.arrange(platform);
        EXPECT_EQ(immunizer.ImmunizeSelected("E:\\"), std::string(kImmunizeFailed) + "E:\\");
    }
}

TEST_F(ImmunizerTest, AFailedRootAmongGoodOnesIsTheOnlyOneNamed) {
    platform.addDrive('F', kDriveRemovable);
    Immunizer immunizer = Make();
    platform.drives['E'].readOnly = true;
    EXPECT_EQ(immunizer.ImmunizeAll(), std::string(kImmunizeFailed) + "E:\\");
    EXPECT_TRUE(platform.isFolder("C:\\autorun.inf\\mirvatol..."));
    EXPECT_TRUE(platform.isFolder("F:\\autorun.inf\\mirvatol..."));
}

TEST_F(ImmunizerTest, LastRootStartFailureIsReportedForThatRootAlone) {
    Immunizer immunizer = Make();
    platform.hangingCommands.insert(MakeCommandLine("C:\\WINDOWS", "E:\\"));
    EXPECT_EQ(immunizer.ImmunizeAll(), std::string(kImmunizeFailed) + "E:\\");
}

TEST_F(ImmunizerTest, ARemovableSlotWithNoMediumIsSkippedNotFailed) {
    platform.addDrive('F', kDriveRemovable);
    Immunizer immunizer = Make();
    platform.drives['F'].mediumPresent = false;

    EXPECT_EQ(immunizer.ImmunizeAll(),
              std::string(kImmunizeAllDone) + "\n" + kSkippedNoMedium + "F:\\");
    EXPECT_EQ(platform.started.size(), 2u);  // nothing started for F:

    platform.entries.clear();
    platform.drives['E'].readOnly = true;
    EXPECT_EQ(immunizer.ImmunizeAll(), std::string(kImmunizeFailed) + "E:\\" + "\n" +
                                           kSkippedNoMedium + "F:\\");
}

TEST_F(ImmunizerTest, TheSelectedDriveWithNoMediumFails) {
    Immunizer immunizer = Make();
    platform.drives['E'].mediumPresent = false;
    EXPECT_EQ(immunizer.ImmunizeSelected("E:\\"), std::string(kImmunizeFailed) + "E:\\");
}

// A root counts as guarded only when the inner folder is there after the
// command ended, whatever the command did.
TEST_F(ImmunizerTest, TheInnerFolderDecidesWhetherARootIsGuarded) {
    const struct {
        const char* name;
        const char* text;
        void (*arrange)(FakePlatform&);
        bool guarded;
    } cases[] = {
        {"autorun.inf folder that cannot be written into", "E:\\",
         [](FakePlatform& p) {
             p.addFolder("E:\\autorun.inf");
             p.lockedFolders.insert("E:\\autorun.inf");
         },
         false},
        {"a path the interpreter refuses", "E:/", [](FakePlatform&) {}, false},
        {"inner folder as Wine's interpreter names it, kept", "E:\\",
         [](FakePlatform& p) {
             p.addFolder("E:\\autorun.inf");
             p.addFolder("E:\\autorun.inf\\MIRVATOL");
             p.lockedFolders.insert("E:\\autorun.inf");
         },
         true},
        {"a file of the inner folder's name is no guard", "E:\\",
         [](FakePlatform& p) {
             p.addFolder("E:\\autorun.inf");
             p.addFile("E:\\autorun.inf\\mirvatol...");
             p.lockedFolders.insert("E:\\autorun.inf");
         },
         false},
        {"another folder is no guard", "E:\\",
         [](FakePlatform& p) {
             p.addFolder("E:\\autorun.inf");
             p.addFolder("E:\\autorun.inf\\mirvatol.x");
             p.lockedFolders.insert("E:\\autorun.inf");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform fresh;
        platform = fresh;
        platform.addDrive('C', kDriveFixed);
        platform.addDrive('E', kDriveRemovable);
        c.arrange(platform);
        Immunizer immunizer = Make();
        EXPECT_EQ(immunizer.ImmunizeSelected(c.text),
                  c.guarded ? std::string(kImmunizeSelectedDone) : std::string(kImmunizeFailed) + c.text);
        EXPECT_EQ(platform.started.size(), 1u);
    }
}

TEST_F(ImmunizerTest, NothingIsDoneThroughALinkNamedAutorunInf) {
    const std::uint32_t linkToFile = kFileAttributeReparsePoint | kFileAttributeHidden |
                                     kFileAttributeReadOnly | kFileAttributeSystem;
    const std::uint32_t junction = kFileAttributeReparsePoint | kFileAttributeDirectory;
    const std::string failedE = std::string(kImmunizeFailed) + "E:\\\n" + kLinkNotFollowed + "E:\\";
    for (const std::uint32_t link : {linkToFile, junction}) {
        SCOPED_TRACE(link);
        FakePlatform fresh;
        platform = fresh;
        platform.addDrive('C', kDriveFixed);
        platform.addDrive('E', kDriveRemovable);
        platform.entries["E:\\autorun.inf"] = link;
        Immunizer immunizer = Make();

        EXPECT_EQ(immunizer.ImmunizeSelected("E:\\"), failedE);
        EXPECT_EQ(immunizer.ImmunizeAll(), failedE);
        EXPECT_EQ(immunizer.CancelSelected("E:\\"),
                  std::string(kCancelFailed) + "E:\\\n" + kLinkNotFollowed + "E:\\");
        // C: alone was treated; the link kept its marks and stays.
        EXPECT_EQ(platform.commandLines(),
                  (std::vector<std::string>{MakeCommandLine("C:\\WINDOWS", "C:\\")}));
        EXPECT_EQ(platform.entries.at("E:\\autorun.inf"), link);
        EXPECT_FALSE(platform.isFolder("E:\\autorun.inf\\mirvatol..."));
    }
}

TEST_F(ImmunizerTest, CancelRemovesTheGuardAfterTheCommandEnded) {
    Immunizer immunizer = Make();
    ASSERT_EQ(immunizer.ImmunizeAll(), kImmunizeAllDone);
    platform.started.clear();

    EXPECT_EQ(immunizer.CancelAll(), kCancelAllDone);
    EXPECT_FALSE(platform.isFolder("C:\\autorun.inf"));
    EXPECT_FALSE(platform.isFolder("E:\\autorun.inf"));
    EXPECT_EQ(platform.commandLines(),
              (std::vector<std::string>{RemoveCommandLine("C:\\WINDOWS", "C:\\"),
                                        RemoveCommandLine("C:\\WINDOWS", "E:\\")}));
}

TEST_F(ImmunizerTest, CancelKeepsTheUsersFilesAndNamesTheRoot) {
    Immunizer immunizer = Make();
    ASSERT_EQ(immunizer.ImmunizeSelected("E:\\"), kImmunizeSelectedDone);
    platform.addFile("E:\\autorun.inf\\notes.txt");

    EXPECT_EQ(immunizer.CancelSelected("E:\\"), std::string(kCancelFailed) + "E:\\");
    EXPECT_TRUE(platform.isFile("E:\\autorun.inf\\notes.txt"));
    EXPECT_FALSE(platform.isFolder("E:\\autorun.inf\\mirvatol..."));
}

TEST_F(ImmunizerTest, CancelWhoseCommandNeverEndsFailsAndLeavesTheFolder) {
    Immunizer immunizer = Make();
    ASSERT_EQ(immunizer.ImmunizeSelected("E:\\"), kImmunizeSelectedDone);
    platform.hangingCommands.insert(RemoveCommandLine("C:\\WINDOWS", "E:\\"));
    EXPECT_EQ(immunizer.CancelAll(), std::string(kCancelFailed) + "E:\\");
    EXPECT_TRUE(platform.isFolder("E:\\autorun.inf\\mirvatol..."));
}

TEST_F(ImmunizerTest, CancelOfAnUnguardedRootSucceeds) {
    Immunizer immunizer = Make();
    EXPECT_EQ(immunizer.CancelSelected("E:\\"), kCancelSelectedDone);
}

TEST_F(ImmunizerTest, TextsTheInterpreterTreatsSpeciallyAreRefusedAndNothingHappens) {
    const std::string refused[] = {
        "E:\\ & echo x > C:\\pwned.txt & ", "E:\\|x", "E:\\<x", "E:\\>x", "E:^", "%PATH%",
        "\"E:\\\"", std::string("E:\\\nx"), std::string("E:\\\tx"), std::string("E:\x7F"),
        "E:\\!TEMP!\\", "E:\\my dir\\", "E:\\a,b\\", "E:\\a;b\\", "E:\\a=b\\", " E:\\", "E:\\ ",
    };
    platform.addFile("E:\\autorun.inf");
    Immunizer immunizer = Make();
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        const Message immunized = immunizer.ImmunizeSelected(text);
        const Message cancelled = immunizer.CancelSelected(text);
        ASSERT_TRUE(immunized.has_value());
        EXPECT_EQ(immunized, cancelled);
        EXPECT_EQ(immunized->rfind(kRefusedBefore, 0), 0u);
        EXPECT_NE(immunized->find(kRefusedAfter), std::string::npos);
    }
    EXPECT_TRUE(platform.started.empty());
    EXPECT_TRUE(platform.isFile("E:\\autorun.inf"));
    EXPECT_FALSE(platform.isFolder("E:\\autorun.inf"));
    EXPECT_FALSE(platform.isFolder("E:\\my"));
}

TEST_F(ImmunizerTest, AcceptedTextsReachTheCommandLineByteForByte) {
    platform.addDrive('D', kDriveRemovable);
    platform.addFolder("E:\\folder(1)");
    platform.addFolder("E:\\中文");
    for (const char* text : {"E:\\", "e:\\", "D:", "E:\\folder(1)\\", "E:\\中文\\"}) {
        SCOPED_TRACE(text);
        platform.started.clear();
        Immunizer immunizer = Make();
        immunizer.ImmunizeSelected(text);
        immunizer.CancelSelected(text);
        EXPECT_EQ(platform.commandLines(),
                  (std::vector<std::string>{"C:\\WINDOWS\\system32\\cmd.exe /c md " + std::string(text) +
                                                "autorun.inf\\mirvatol...\\",
                                            "C:\\WINDOWS\\system32\\cmd.exe /c rd " + std::string(text) +
                                                "autorun.inf\\mirvatol...\\"}));
    }
}

TEST(RefusedText, NamesTheTextWithControlCharactersVisible) {
    FakePlatform platform;
    DriveRootTable roots;
    Immunizer immunizer(platform, roots, "C:\\WINDOWS");
    EXPECT_EQ(immunizer.ImmunizeSelected("E:\\ & x"),
              std::string(kRefusedBefore) + "E:\\ & x" + kRefusedAfter);
    EXPECT_EQ(immunizer.ImmunizeSelected(std::string("E:\n")),
              std::string(kRefusedBefore) + "E:\\x0A" + kRefusedAfter);
}

TEST(RefusedText, OrdinaryTextsPass) {
    for (const char* text : {"E:\\", "D:", "", "E:\\folder(1)\\", "中文\\", "a@b#c$d*e~f"}) {
        EXPECT_FALSE(IsUnsafeRootText(text)) << text;
    }
}

}  // namespace
}  // namespace mirvatol
