#include <gtest/gtest.h>

#include "fake/FakePlatform.h"
#include "sysinfo/WindowsName.h"

namespace mirvatol {
namespace {

struct NameCase {
    std::uint32_t platformId, major, minor;
    const char16_t* name;
};

const NameCase kNameCases[] = {
    {0, 3, 10, u"Windows 32"},
    {0, 0, 0, u"Windows 32"},
    {1, 4, 0, u"Windows 95"},
    {1, 4, 10, u"Windows 98"},
    {1, 4, 1, u"Windows 98"},
    {1, 4, 90, u"Windows Me"},
    {1, 4, 3, u"Windows 9x"},
    {2, 3, 51, u"Windows NT 3.51"},
    {2, 3, 50, u"Windows"},
    {2, 4, 0, u"Windows NT 4.0"},
    {2, 5, 0, u"Windows 2000"},
    {2, 5, 1, u"Windows Xp"},
    {2, 5, 2, u"Windows 2003"},
    {2, 6, 0, u"Windows vista"},
    {2, 6, 1, u"Windows"},
    {2, 6, 2, u"Windows 8"},
    {2, 6, 20, u"Windows 8"},
    {2, 6, 3, u"Windows"},
    {2, 10, 0, u"Windows"},
    {2, 5, 10, u"Windows Xp"},
    {3, 10, 0, u""},
    {7, 6, 1, u""},
};

TEST(WindowsName, FollowsTheNameTable) {
    for (const NameCase& c : kNameCases) {
        EXPECT_EQ(WindowsNameFor(c.platformId, c.major, c.minor), c.name)
            << c.platformId << " " << c.major << "." << c.minor;
    }
}

TEST(WindowsName, VersionIsReadBackAsADecimalNumber) {
    EXPECT_EQ(VersionNumberText(4, 10), "4.1");
    EXPECT_EQ(VersionNumberText(3, 51), "3.51");
    EXPECT_EQ(VersionNumberText(6, 0), "6");
    EXPECT_EQ(VersionNumberText(10, 100), "10.1");
}

TEST(WindowsName, IsReadOnceThroughThePlatform) {
    testing::FakePlatform platform;
    platform.version = {2, 6, 2};
    EXPECT_EQ(GetWindowsName(platform), u"Windows 8");
}

}  // namespace
}  // namespace mirvatol
