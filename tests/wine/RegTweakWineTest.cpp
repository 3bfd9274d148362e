// The registry tweaks through the real Win32 layer and the system's own
// registry editor, under Wine. tests/wine/run.sh maps W: to a temporary
// folder, plants a stand-in regedit.exe in the working folders and beside
// this program, and reads the values back with "reg query" between the runs.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "WineSupport.h"
#include "immunize/DriveTable.h"
#include "platform/win32/Win32Platform.h"
#include "tweaks/RegTweak.h"

namespace mirvatol {
namespace {

using namespace wine;

const std::string kPlantedMarker = std::string(kMarkerFolder) + "regedit.txt";

struct TweakCase {
    const RegTweak* tweak;
    const char* name;
    size_t fileSize;
};

void PrintTo(const TweakCase& c, std::ostream* out) { *out << c.name; }

// Case "tweaks": the working folder is W:\cwd. run.sh runs one record at a
// time, in the order listed, and queries the registry after each.
class TweakImport : public ::testing::TestWithParam<TweakCase> {};

TEST_P(TweakImport, RegistryEditorImportsTheFileAndTheValueReadsBack) {
    const RegTweak& tweak = *GetParam().tweak;
    CurrentDirectory workFolder("W:\\cwd");
    ASSERT_TRUE(workFolder.changed());
    ASSERT_TRUE(IsFile("W:\\cwd\\regedit.exe")) << "the planted program is missing";
    Win32Platform platform;
    std::unique_ptr<ProcessLauncher> slot;

    EXPECT_EQ(ApplyRegTweak(platform, ReadWindowsDirectory(platform), tweak, slot),
              tweak.SuccessMessage);
    EXPECT_TRUE(slot);
    const std::string bytes = ReadBytes(std::string("W:\\cwd\\") + tweak.FileName);
    EXPECT_EQ(bytes.size(), GetParam().fileSize);
    EXPECT_EQ(bytes, TweakFileBytes(tweak));
    EXPECT_FALSE(Exists(kPlantedMarker)) << ReadBytes(kPlantedMarker);
}

INSTANTIATE_TEST_SUITE_P(Records, TweakImport,
                         ::testing::Values(TweakCase{&kAutoRunOff, "upan", 158},
                                           TweakCase{&kAutoRunRestore, "unupan", 145},
                                           TweakCase{&kShowExtensions, "kuozhan", 151},
                                           TweakCase{&kHideExtensions, "unkuozhan", 151},
                                           TweakCase{&kShowHidden, "NoHide", 146},
                                           TweakCase{&kHideHidden, "YesHide", 146}),
                         [](const ::testing::TestParamInfo<TweakCase>& info) {
                             return std::string(info.param.name);
                         });

constexpr char kPoliciesKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";

// Case "tweak-failures": W:\ro is write-protected and holds a planted
// regedit.exe; W:\rw is writable.
TEST(TweakFailure, WriteProtectedFolderRaisesAndStartsNothingThenAWritableOneWorks) {
    Win32Platform platform;
    const std::string winDir = ReadWindowsDirectory(platform);
    std::unique_ptr<ProcessLauncher> slot;
    ASSERT_FALSE(platform.readUserDword(kPoliciesKey, "NoDriveTypeAutoRun"));
    {
        CurrentDirectory workFolder("W:\\ro");
        ASSERT_TRUE(workFolder.changed());
        try {
            ApplyRegTweak(platform, winDir, kAutoRunOff, slot);
            ADD_FAILURE() << "no error for a write-protected working folder";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "无法写入文件“upan.reg”（系统错误 5）");
        }
        // The launcher is made only after the file was written.
        EXPECT_FALSE(slot);
        EXPECT_FALSE(Exists("W:\\ro\\upan.reg"));
        EXPECT_FALSE(platform.readUserDword(kPoliciesKey, "NoDriveTypeAutoRun"));
    }
    {
        CurrentDirectory workFolder("W:\\rw");
        ASSERT_TRUE(workFolder.changed());
        EXPECT_EQ(ApplyRegTweak(platform, winDir, kAutoRunOff, slot),
                  std::string(kAutoRunOff.SuccessMessage));
        EXPECT_EQ(ReadBytes("W:\\rw\\upan.reg").size(), 158u);
        EXPECT_EQ(platform.readUserDword(kPoliciesKey, "NoDriveTypeAutoRun"), 0xB5u);
    }
    EXPECT_FALSE(Exists(kPlantedMarker)) << ReadBytes(kPlantedMarker);
}

TEST(TweakFailure, EditorThatCannotBeStartedRaisesTheLauncherError) {
    CurrentDirectory workFolder("W:\\rw");
    ASSERT_TRUE(workFolder.changed());
    Win32Platform platform;
    std::unique_ptr<ProcessLauncher> slot;
    try {
        ApplyRegTweak(platform, "C:\\no-such-windows", kShowExtensions, slot);
        ADD_FAILURE() << "no error for a missing registry editor";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Failed to execute regedit.exe /s kuozhan.reg : 3");
    }
    EXPECT_EQ(ReadBytes("W:\\rw\\kuozhan.reg"), TweakFileBytes(kShowExtensions));
    EXPECT_FALSE(Exists(kPlantedMarker)) << ReadBytes(kPlantedMarker);
}

// Case "machine-policy": the working folder is W:\cwd; run.sh sets the
// machine-wide NoDriveTypeAutoRun with "reg add" before each test, as an
// administrator's policy would, and reads the user's value afterwards.
class MachinePolicy : public ::testing::Test {
protected:
    std::string Apply(const RegTweak& tweak) {
        CurrentDirectory workFolder("W:\\cwd");
        EXPECT_TRUE(workFolder.changed());
        std::unique_ptr<ProcessLauncher> slot;
        return ApplyRegTweak(platform, ReadWindowsDirectory(platform), tweak, slot);
    }
    Win32Platform platform;
};

// Machine value 0x91: removable drives run AutoRun whatever the user sets.
TEST_F(MachinePolicy, AutoRunOffIsOverruledByAMachineValueThatLeavesRemovableDrivesOn) {
    EXPECT_EQ(platform.readMachineDword(kPoliciesKey, "NoDriveTypeAutoRun"), 0x91u);
    EXPECT_EQ(Apply(kAutoRunOff), std::string(kMachineLeavesAutoRunOn));
}

// Machine value 0xFF: nothing runs, whatever the user sets.
TEST_F(MachinePolicy, UndoIsOverruledByAMachineValueThatKeepsRemovableDrivesOff) {
    EXPECT_EQ(platform.readMachineDword(kPoliciesKey, "NoDriveTypeAutoRun"), 0xFFu);
    EXPECT_EQ(Apply(kAutoRunRestore), std::string(kMachineKeepsAutoRunOff));
}

// Machine value 0x95: removable drives off, as the user's setting asks.
TEST_F(MachinePolicy, AMachineValueThatAgreesLeavesTheSuccessMessage) {
    EXPECT_EQ(platform.readMachineDword(kPoliciesKey, "NoDriveTypeAutoRun"), 0x95u);
    EXPECT_EQ(Apply(kAutoRunOff), std::string(kAutoRunOff.SuccessMessage));
}

}  // namespace
}  // namespace mirvatol
