#include <gtest/gtest.h>

#include "fake/FakePlatform.h"
#include "immunize/DriveTable.h"

namespace mirvatol {
namespace {

using testing::FakePlatform;

TEST(DriveTable, RecordsRemovableAndFixedDrivesAToPInLetterOrder) {
    FakePlatform platform;
    platform.addDrive('E', kDriveRemovable);
    platform.addDrive('C', kDriveFixed);
    platform.addDrive('D', kDriveCdRom);
    platform.addDrive('F', kDriveRemote);
    platform.addDrive('G', kDriveRamDisk);
    platform.addDrive('H', kDriveUnknown);
    platform.addDrive('P', kDriveRemovable);
    platform.addDrive('Q', kDriveRemovable);
    platform.addDrive('Z', kDriveFixed);

    const DriveRootTable roots = ScanDrives(platform);

    EXPECT_EQ(roots[2], "C:\\");
    EXPECT_EQ(roots[4], "E:\\");
    EXPECT_EQ(roots[15], "P:\\");
    EXPECT_EQ(RecordedRoots(roots), (std::vector<std::string>{"C:\\", "E:\\", "P:\\"}));
    // Every letter is probed, Q to Z included, in ascending order.
    ASSERT_EQ(platform.driveTypeQueries.size(), 26u);
    EXPECT_EQ(platform.driveTypeQueries.front(), "A:\\");
    EXPECT_EQ(platform.driveTypeQueries[16], "Q:\\");
    EXPECT_EQ(platform.driveTypeQueries.back(), "Z:\\");
}

TEST(DriveTable, NoDrivesLeavesEverySlotEmpty) {
    FakePlatform platform;
    const DriveRootTable roots = ScanDrives(platform);
    for (const std::string& root : roots) EXPECT_TRUE(root.empty());
    EXPECT_TRUE(RecordedRoots(roots).empty());
}

TEST(DriveTable, WindowsDirectoryIsTakenUpToTheFirstNul) {
    FakePlatform platform;
    platform.windowsDir = std::string("C:\\WINDOWS\0junk", 16);
    EXPECT_EQ(ReadWindowsDirectory(platform), "C:\\WINDOWS");
}

}  // namespace
}  // namespace mirvatol
