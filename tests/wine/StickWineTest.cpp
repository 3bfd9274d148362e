// The stick calls of the Win32 platform layer and the stick check through
// them, under Wine. tests/wine/run.sh (case "stick") maps S: and T: to empty
// folders as removable drives, and puts on S: from Linux what Windows' own
// calls cannot make: a symbolic link to a folder outside the stick.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "WineSupport.h"
#include "fake/LinkBytes.h"
#include "inspect/StickCheck.h"
#include "platform/win32/Win32Platform.h"

namespace mirvatol {
namespace {

using namespace wine;

constexpr char kRoot[] = "S:\\";

std::wstring Long(const std::string& path) { return L"\\\\?\\" + Wide(path); }

// Makes path through the wide calls with "\\?\", as only they can make some
// names, with the given attributes.
void MakeFile(const std::string& path, const std::string& bytes, DWORD attributes = 0) {
    const HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    if (attributes) {
        ASSERT_TRUE(SetFileAttributesW(Long(path).c_str(), attributes)) << path;
    }
}

void MakeFolder(const std::string& path, DWORD attributes = 0) {
    ASSERT_TRUE(CreateDirectoryW(Long(path).c_str(), nullptr)) << path;
    if (attributes) {
        ASSERT_TRUE(SetFileAttributesW(Long(path).c_str(), attributes)) << path;
    }
}

// Every entry under a folder, with its attributes, size and write time,
// read through the wide calls: what a check must leave as it found it.
std::map<std::wstring, std::wstring> Tree(const std::wstring& folder) {
    std::map<std::wstring, std::wstring> tree;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return tree;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        tree[path] = std::to_wstring(found.dwFileAttributes) + L" " + std::to_wstring(found.nFileSizeLow) +
                     L" " + std::to_wstring(found.ftLastWriteTime.dwLowDateTime);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            for (auto& entry : Tree(path)) tree.insert(entry);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return tree;
}

const FolderEntry* Named(const FolderListing& listing, const std::string& name) {
    const auto found = std::find_if(listing.entries.begin(), listing.entries.end(),
                                    [&](const FolderEntry& entry) { return entry.name == name; });
    return found == listing.entries.end() ? nullptr : &*found;
}

TEST(StickCalls, NamesThatPlainPathsCannotReachAreListedAndRead) {
    Win32Platform platform;
    const std::string dir = "S:\\names";
    MakeFolder(dir);
    // A trailing dot and space, a no-break space, Chinese, and a character
    // outside the Basic Plane (a surrogate pair in UTF-16).
    const std::vector<std::string> names = {"notes. ", "\xC2\xA0", "学习资料.txt", "\xF0\x9F\x98\x80.txt"};
    for (const std::string& name : names) MakeFile(dir + "\\" + name, "bytes of " + name, FILE_ATTRIBUTE_HIDDEN);

    const FolderListing listing = platform.listStickFolder(dir, 100);
    EXPECT_EQ(listing.error, 0u);
    EXPECT_TRUE(listing.complete);
    EXPECT_EQ(listing.entries.size(), names.size());
    for (const std::string& name : names) {
        const FolderEntry* entry = Named(listing, name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->size, ("bytes of " + name).size()) << name;
        EXPECT_NE(entry->attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << name;
        const std::string path = dir + "\\" + name;
        EXPECT_EQ(platform.stickAttributes(path), entry->attributes) << name;
        const FileRead read = platform.readStickFile(path, 1000);
        EXPECT_EQ(read.error, 0u) << name;
        EXPECT_EQ(read.bytes, "bytes of " + name) << name;
    }
}

TEST(StickCalls, ReadsAndListsStayWithinTheirBounds) {
    Win32Platform platform;
    MakeFile("S:\\big.inf", std::string(3u << 20, 'j'));
    const FileRead read = platform.readStickFile("S:\\big.inf", 1000);
    EXPECT_EQ(read.error, 0u);
    EXPECT_EQ(read.size, 3u << 20);
    EXPECT_EQ(read.bytes, std::string(1000, 'j'));

    MakeFolder("S:\\many");
    for (int i = 0; i < 30; ++i) MakeFile("S:\\many\\" + std::to_string(i), "");
    const FolderListing cut = platform.listStickFolder("S:\\many", 10);
    EXPECT_EQ(cut.entries.size(), 10u);
    EXPECT_FALSE(cut.complete);
    EXPECT_TRUE(platform.listStickFolder("S:\\many", 30).complete);

    EXPECT_EQ(platform.listStickFolder("S:\\missing", 10).error, static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
    EXPECT_NE(platform.readStickFile("S:\\missing.inf", 10).error, 0u);
    EXPECT_EQ(platform.stickAttributes("S:\\missing.inf"), kInvalidFileAttributes);
}

TEST(StickCalls, PathsLongerThanMaxPathWork) {
    Win32Platform platform;
    std::string path = "S:\\deep";
    MakeFolder(path);
    while (path.size() < 300) {
        path += "\\" + std::string(40, 'd');
        MakeFolder(path);
    }
    MakeFile(path + "\\far.txt", "far");
    const FolderListing listing = platform.listStickFolder(path, 10);
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(platform.readStickFile(path + "\\far.txt", 10).bytes, "far");
}

// A folder link on a stick can lead anywhere, C: included. What Wine makes of
// a Linux symbolic link decides what this test can show: where it reports the
// link as a reparse point, the check must report it and never enter it.
TEST(StickCalls, ALinkIsNeverEntered) {
    Win32Platform platform;
    const DWORD attributes = platform.stickAttributes("S:\\outside");
    ASSERT_NE(attributes, kInvalidFileAttributes) << "run.sh puts the link S:\\outside there";
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        GTEST_SKIP() << "this Wine shows a Linux symbolic link as a plain folder, not as a reparse "
                        "point; the check's handling of links is covered against the fake";
    }
    const StickReport report = CheckStick(platform, kRoot);
    bool reported = false;
    for (const Finding& finding : report.findings) {
        EXPECT_EQ(finding.path.find("S:\\outside\\"), std::string::npos) << finding.path;
        reported = reported || (finding.path == "S:\\outside" && finding.kind == FindingKind::ReparsePoint);
    }
    EXPECT_TRUE(reported);
}

// A worm's stick through the real calls: the findings, and nothing changed.
TEST(StickCheckOnWine, FindsTheWormAndChangesNothing) {
    using testing::LinkSpec;
    using testing::ShortcutBytes;
    Win32Platform platform;
    const DWORD hs = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const std::string nbsp = "T:\\\xC2\xA0";
    MakeFolder("T:\\Photos", hs);
    MakeFile("T:\\Photos\\a.jpg", "jpeg");
    MakeFile("T:\\Photos.lnk",
             ShortcutBytes({"C:\\WINDOWS\\system32\\cmd.exe", "/c start iTunesHelper.vbe&start Photos&exit", "", ""}));
    MakeFile("T:\\iTunesHelper.vbe", "script", hs);
    MakeFolder(nbsp, hs);
    MakeFile(nbsp + "\\notes.txt", "mine");
    MakeFile("T:\\desktop.ini", "[.ShellClassInfo]", hs);
    MakeFile("T:\\私人.txt", "mine", FILE_ATTRIBUTE_HIDDEN);
    MakeFile("T:\\autorun.inf", "[autorun]\r\nopen=RECYCLER\\S-1-5-21-7-500\\x.exe\r\n", hs);
    MakeFolder("T:\\RECYCLER", hs);
    MakeFolder("T:\\RECYCLER\\S-1-5-21-7-500", hs);
    MakeFile("T:\\RECYCLER\\S-1-5-21-7-500\\x.exe", "MZ", hs);

    const auto before = Tree(L"\\\\?\\T:");
    StickReport report;
    platform.runWhilePainting([&] { report = CheckStick(platform, "T:\\"); });
    EXPECT_EQ(Tree(L"\\\\?\\T:"), before) << "the check changed the stick";

    EXPECT_EQ(report.error, 0u);
    std::map<std::string, FindingKind> found;
    for (const Finding& finding : report.findings) found[finding.path] = finding.kind;
    const std::map<std::string, FindingKind> expected = {
        {"T:\\autorun.inf", FindingKind::AutorunCommand},
        {"T:\\RECYCLER\\S-1-5-21-7-500\\x.exe", FindingKind::AutorunProgram},
        {"T:\\Photos.lnk", FindingKind::ShortcutWorm},
        {"T:\\iTunesHelper.vbe", FindingKind::ShortcutPayload},
        {"T:\\Photos", FindingKind::HiddenByWorm},
        {nbsp, FindingKind::InvisibleFolder},
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(SummaryOf(report), "在 T:\\ 上发现 6 个问题。");
}

TEST(StickCalls, WorkOnItsOwnThreadAndItsErrorComesBack) {
    Win32Platform platform;
    DWORD worker = 0;
    platform.runWhilePainting([&] { worker = GetCurrentThreadId(); });
    EXPECT_NE(worker, 0u);
    EXPECT_NE(worker, GetCurrentThreadId());
    EXPECT_THROW(platform.runWhilePainting([] { throw std::runtime_error("stick gone"); }), std::runtime_error);
}

}  // namespace
}  // namespace mirvatol
