// Times the stick check over a root of 10,000 entries against the plain
// calls that any check of that root has to make.
//
//   check_bench.exe ROOT WARMUPS RUNS [LONG_ROOT]
//
// LONG_ROOT, an empty drive root too, gets 1,000 shortcuts whose command
// lines are 100 KiB each ("cmd /c" and "a\b " over and over), and each round
// times two more: "long", the check of that root, and "longfloor", its root
// listed and every shortcut read with the plain calls. A command line names
// a bounded number of paths, and each is looked up once per check.
//
// ROOT is an empty drive root ("E:\"). The program lays out a USB stick there
// once (see BuildStick): 10,000 root entries, of them 1,000 shortcuts, 995 the
// user's own to documents on the stick and 5 a worm's, which hid four of the
// user's folders and left three hidden payloads. It then runs WARMUPS untimed
// and RUNS timed rounds. Each round, in an order that turns from round to
// round:
//   check     CheckStick on ROOT through the Win32 platform layer, default
//             bounds; its findings are held to what the stick holds, path by
//             path and kind by kind;
//   floor     the root listed with FindFirstFileW/FindNextFileW on its "\\?\"
//             path, and every shortcut in it opened with CreateFileW, read
//             with one ReadFile and closed: no check can do less;
//   platform  the same listing and reads through the platform layer's
//             listStickFolder and readStickFile: the layer's own cost;
//   counted   the check again, through a Win32 platform that counts and
//             times its stick calls: where the check's time goes.
// Prints, before the rounds:
//   fixture ROOT entries N shortcuts N findings N files N
// then one line per timed measurement, and after each "counted" one the
// milliseconds of its calls ("missing": the attribute queries of names that
// are not there, counted in "attributes" too; "rest": the check's own work in
// memory, shortcuts parsed, command lines split, rules, the report):
//   KIND RUN MILLISECONDS
//   split RUN list MS read MS attributes MS missing MS rest MS
// and at the end the stick calls of one check:
//   calls list N read N attributes N missing N
// Exits non-zero when a check failed. The stick stays on the drive: under
// Wine every name made or removed in a folder this full costs milliseconds
// (a name not there yet costs a scan of the whole folder), so laying it out
// takes 15-30 s and removing it again 15 s, for nothing; bench/run.sh gives
// every run fresh drive folders.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "inspect/ShellLink.h"
#include "inspect/StickCheck.h"
#include "inspect/StickNames.h"
#include "platform/win32/Win32Platform.h"
#include "Timing.h"

namespace {

using bench::NowMs;

// ---- what the stick holds ----------------------------------------------------

constexpr int kRootEntries = 10000;
constexpr int kShortcuts = 1000;
constexpr int kWormShortcuts = 5;
constexpr int kUserShortcuts = kShortcuts - kWormShortcuts;
constexpr int kUserShortcutsIntoFolders = 95;  // the rest point at root documents
constexpr int kVisibleFolders = 36;
constexpr int kFilesPerVisibleFolder = 8;
constexpr std::size_t kReadBuffer = 256u << 10;  // the check's bound for one shortcut

// 2023-05-12 14:30:22 (UTC) as a FILETIME and as a DOS date and time.
constexpr std::uint64_t kFileTime = 133283754220000000ull;
constexpr std::uint32_t kDosTime = (((2023 - 1980) << 9 | 5 << 5 | 12) << 16) | (14 << 11 | 30 << 5 | 11);

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring Number(int value, int digits) {
    std::wstring text = std::to_wstring(value);
    if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<std::size_t>(digits) - text.size(), L'0');
    return text;
}

// ---- shortcut bytes, as Explorer and the worms write them ----------------------

std::string Le16(std::uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Le64(std::uint64_t v) {
    return Le32(static_cast<std::uint32_t>(v)) + Le32(static_cast<std::uint32_t>(v >> 32));
}

std::string Utf16(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text) out += Le16(static_cast<std::uint16_t>(c));
    return out;
}

// The system code page of a Chinese Windows (GBK); '?' for what it lacks.
std::string Gbk(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    if (n <= 0) {
        std::string ascii;
        for (const wchar_t c : text) ascii += c < 0x80 ? static_cast<char>(c) : '?';
        return ascii;
    }
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::string CountedString(const std::wstring& text) {
    return Le16(static_cast<std::uint32_t>(text.size())) + Utf16(text);
}

constexpr std::uint32_t kHasIdList = 0x1, kHasLinkInfo = 0x2, kHasRelativePath = 0x8, kHasWorkingDir = 0x10,
                        kHasArguments = 0x20, kHasIconLocation = 0x40, kIsUnicode = 0x80,
                        kHasExpString = 0x200;

// An 8.3 name as the file system would make it up: "REPORT~1.DOC".
std::string ShortName(const std::wstring& name) {
    const std::size_t dot = name.find_last_of(L'.');
    std::string stem, extension;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const wchar_t c = name[i];
        if (c >= 0x80 || !iswalnum(c)) continue;
        const char upper = static_cast<char>(towupper(c));
        if (dot != std::wstring::npos && i > dot) {
            if (extension.size() < 3) extension += upper;
        } else if (stem.size() < 6) {
            stem += upper;
        }
    }
    if (stem.empty()) stem = "FILE";
    return stem + "~1" + (extension.empty() ? "" : "." + extension);
}

// A file-system item of an ID list: type, size, time, attributes, short name,
// and the 0xBEEF0004 block with the long name (version 9, Windows 8 and
// later).
std::string FileItem(const std::wstring& name, bool folder, std::uint32_t size, std::uint64_t reference) {
    std::string body;
    body += static_cast<char>(folder ? 0x31 : 0x32);
    body += '\0';
    body += Le32(folder ? 0 : size);
    body += Le32(kDosTime);
    body += Le16(folder ? 0x10 : 0x20);
    body += ShortName(name);
    body += '\0';
    if ((2 + body.size()) % 2 != 0) body += '\0';
    const std::uint32_t extensionAt = static_cast<std::uint32_t>(2 + body.size());
    std::string extension = Le16(9) + Le32(0xBEEF0004) + Le32(kDosTime) + Le32(kDosTime) + Le16(0x2E) +
                            Le16(0) + Le64(reference) + Le64(0) + Le16(0) + Le32(0) + Le32(0) + Utf16(name) +
                            Le16(0) + Le16(extensionAt);
    extension = Le16(static_cast<std::uint32_t>(2 + extension.size())) + extension;
    body += extension;
    return Le16(static_cast<std::uint32_t>(2 + body.size())) + body;
}

// My Computer, the drive, then one item per folder and the file.
std::string IdList(const std::wstring& path, bool targetIsFolder, std::uint32_t size) {
    static const unsigned char kMyComputer[] = {0x14, 0x00, 0x1F, 0x50, 0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A,
                                                0x69, 0x10, 0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};
    std::string items(reinterpret_cast<const char*>(kMyComputer), sizeof kMyComputer);
    std::string drive = Le16(0x19) + std::string(1, '\x2F') + std::string(1, static_cast<char>(path[0])) + ":\\";
    drive.resize(0x19, '\0');
    items += drive;
    std::size_t start = 3;
    std::uint64_t reference = 0x0001000000000100ull + size;
    while (start < path.size()) {
        std::size_t stop = path.find(L'\\', start);
        const bool last = stop == std::wstring::npos;
        if (last) stop = path.size();
        items += FileItem(path.substr(start, stop - start), !last || targetIsFolder, size, reference++);
        start = stop + 1;
    }
    items += Le16(0);
    return Le16(static_cast<std::uint32_t>(items.size())) + items;
}

// The LinkInfo of a local target: the volume, and the base path in ANSI and
// in Unicode.
std::string LinkInfo(const std::wstring& path, std::uint32_t driveType, std::uint32_t serial,
                     const std::string& label) {
    const std::string volume = Le32(static_cast<std::uint32_t>(0x10 + label.size() + 1)) + Le32(driveType) +
                               Le32(serial) + Le32(0x10) + label + std::string(1, '\0');
    const std::uint32_t header = 0x24;
    const std::uint32_t volumeAt = header;
    const std::uint32_t baseAt = volumeAt + static_cast<std::uint32_t>(volume.size());
    const std::string ansi = Gbk(path) + std::string(1, '\0');
    const std::uint32_t suffixAt = baseAt + static_cast<std::uint32_t>(ansi.size());
    std::uint32_t wideAt = suffixAt + 1;
    const std::string pad = wideAt % 2 != 0 ? std::string(1, '\0') : std::string();
    wideAt += static_cast<std::uint32_t>(pad.size());
    const std::string wide = Utf16(path) + Le16(0);
    const std::uint32_t wideSuffixAt = wideAt + static_cast<std::uint32_t>(wide.size());
    const std::uint32_t size = wideSuffixAt + 2;
    return Le32(size) + Le32(header) + Le32(1) + Le32(volumeAt) + Le32(baseAt) + Le32(0) + Le32(suffixAt) +
           Le32(wideAt) + Le32(wideSuffixAt) + volume + ansi + std::string(1, '\0') + pad + wide + Le16(0);
}

// The distributed link tracker's block: the machine's name and two pairs of
// object identifiers.
std::string TrackerBlock(std::uint32_t seed) {
    std::string machine = "desktop-7h2kq4m";
    machine.resize(16, '\0');
    std::string ids;
    for (int i = 0; i < 8; ++i) ids += Le32(seed * 2654435761u + static_cast<std::uint32_t>(i) * 40503u);
    return Le32(0x60) + Le32(0xA0000003) + Le32(0x58) + Le32(0) + machine + ids + ids;
}

std::string Header(std::uint32_t flags, std::uint32_t attributes, std::uint32_t size, std::uint32_t icon,
                   std::uint32_t show) {
    static const unsigned char kClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    return Le32(0x4C) + std::string(reinterpret_cast<const char*>(kClsid), sizeof kClsid) + Le32(flags) +
           Le32(attributes) + Le64(kFileTime) + Le64(kFileTime) + Le64(kFileTime) + Le32(size) + Le32(icon) +
           Le32(show) + Le16(0) + Le16(0) + Le32(0) + Le32(0);
}

// The user's shortcut to a document on the stick, as Explorer makes it:
// ID list, LinkInfo, relative path, working folder, tracker block.
std::string UserShortcut(const std::wstring& target, std::uint32_t size, std::uint32_t seed) {
    const std::size_t slash = target.find_last_of(L'\\');
    const std::wstring folder = slash <= 2 ? target.substr(0, 3) : target.substr(0, slash);
    return Header(kHasIdList | kHasLinkInfo | kHasRelativePath | kHasWorkingDir | kIsUnicode, 0x20, size, 0, 1) +
           IdList(target, false, size) + LinkInfo(target, DRIVE_REMOVABLE, 0x5A3C19E2, "") +
           CountedString(L"." + target.substr(2)) + CountedString(folder) + TrackerBlock(seed) + Le32(0);
}

// A worm's shortcut to the command interpreter, wearing the folder icon and
// started minimised.
std::string CmdWorm(const std::wstring& arguments) {
    const std::wstring cmd = L"C:\\WINDOWS\\system32\\cmd.exe";
    return Header(kHasIdList | kHasLinkInfo | kHasArguments | kHasIconLocation | kIsUnicode, 0x20, 289792, 3, 7) +
           IdList(cmd, false, 289792) + LinkInfo(cmd, DRIVE_FIXED, 0x8C21F07A, "") + CountedString(arguments) +
           CountedString(L"%SystemRoot%\\system32\\SHELL32.dll") + Le32(0);
}

// A worm's shortcut that has the loader start a hidden file, its target only
// in the environment block, wearing the drive icon.
std::string LoaderWorm(const std::wstring& arguments) {
    const std::wstring loader = L"%windir%\\system32\\rundll32.exe";
    std::string ansi(loader.begin(), loader.end());
    ansi.resize(260, '\0');
    std::string wide = Utf16(loader);
    wide.resize(520, '\0');
    return Header(kHasIdList | kHasArguments | kHasIconLocation | kIsUnicode | kHasExpString, 0x20, 71168, 7, 7) +
           IdList(L"C:\\Windows\\system32\\rundll32.exe", false, 71168) + CountedString(arguments) +
           CountedString(L"%SystemRoot%\\system32\\SHELL32.dll") + Le32(0x314) + Le32(0xA0000001) + ansi + wide +
           Le32(0);
}

// 100 KiB of command line: the interpreter, then "a\\b " over and over, which
// names a path of the stick with every word.
std::wstring LongArguments(int seed) {
    std::wstring arguments = L"/c " + std::to_wstring(seed);
    while (arguments.size() * 2 < (100u << 10)) arguments += L" a\\b";
    return arguments.substr(0, (100u << 10) / 2);
}

// ---- laying the stick out ------------------------------------------------------

std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

struct Stick {
    std::wstring root;                                  // "E:\"
    std::map<std::string, mirvatol::FindingKind> expected;  // UTF-8 path -> kind
    int rootEntries = 0;
    int shortcuts = 0;
    int files = 0;  // every file written, in folders too
    std::uint64_t shortcutBytes = 0;
    std::set<std::wstring> rootNames;  // upper-cased, to keep names unique
    bool ok = true;
};

void Fail(Stick& stick, const std::wstring& what) {
    std::fprintf(stderr, "check_bench: %s\n", Utf8(what).c_str());
    stick.ok = false;
}

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towupper(c));
    return text;
}

void NoteRootName(Stick& stick, const std::wstring& path) {
    if (path.find(L'\\', stick.root.size()) != std::wstring::npos) return;  // not in the root
    ++stick.rootEntries;
    if (!stick.rootNames.insert(Upper(path.substr(stick.root.size()))).second) Fail(stick, L"two entries " + path);
}

void SetAttributes(Stick& stick, const std::wstring& path, DWORD attributes) {
    if (attributes == 0) return;
    if (!SetFileAttributesW(Long(path).c_str(), attributes) ||
        (GetFileAttributesW(Long(path).c_str()) & attributes) != attributes) {
        Fail(stick, L"attributes did not stick on " + path);
    }
}

void MakeFolder(Stick& stick, const std::wstring& path, DWORD attributes = 0) {
    NoteRootName(stick, path);
    if (!CreateDirectoryW(Long(path).c_str(), nullptr)) Fail(stick, L"cannot make " + path);
    SetAttributes(stick, path, attributes);
}

void MakeFile(Stick& stick, const std::wstring& path, const std::string& bytes, DWORD attributes = 0) {
    NoteRootName(stick, path);
    const HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE ||
        !WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        Fail(stick, L"cannot write " + path);
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    SetAttributes(stick, path, attributes);
    ++stick.files;
}

void MakeShortcut(Stick& stick, const std::wstring& path, const std::string& bytes) {
    MakeFile(stick, path, bytes);
    ++stick.shortcuts;
    stick.shortcutBytes += bytes.size();
}

void Expect(Stick& stick, const std::wstring& path, mirvatol::FindingKind kind) {
    stick.expected[Utf8(path)] = kind;
}

// A few bytes that start the way such a file starts.
std::string ContentOf(const std::wstring& name, int i) {
    const std::wstring extension = Upper(name.substr(name.find_last_of(L'.') + 1));
    std::string magic;
    if (extension == L"JPG" || extension == L"JPEG") magic = "\xFF\xD8\xFF\xE0";
    else if (extension == L"PNG") magic = "\x89PNG";
    else if (extension == L"PDF") magic = "%PDF-1.7";
    else if (extension == L"DOC" || extension == L"XLS" || extension == L"PPT" || extension == L"WPS") magic = "\xD0\xCF\x11\xE0";
    else if (extension == L"TXT") magic = "notes ";
    else magic = "PK\x03\x04";
    return magic + std::to_string(i);
}

// The stick: the user's documents and photos in the root, folders, the
// user's shortcuts to documents, what Windows keeps there, and a shortcut
// worm's work: four of the user's folders hidden (hidden and system) behind
// shortcuts of the same name that start a hidden script first, a loader
// shortcut named like the drive, and the hidden payloads, one of them in a
// hidden folder of its own.
Stick BuildStick(const std::wstring& root) {
    using mirvatol::FindingKind;
    Stick stick;
    stick.root = root;
    const DWORD HS = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

    // Folders the user can see, each with a few files.
    static const wchar_t* const kFolders[kVisibleFolders] = {
        L"2023春季学期", L"2023秋季学期", L"Camera", L"DCIM", L"工作资料", L"新建文件夹", L"新建文件夹 (2)",
        L"Music", L"课件PPT", L"毕业设计", L"考研资料", L"英语四级", L"财务报表", L"合同扫描件", L"简历",
        L"Downloads", L"备份", L"旅游照片", L"家庭照片", L"证件照", L"软件安装包说明", L"会议记录",
        L"项目文档", L"Project Alpha", L"Scans", L"电子书", L"论文参考文献", L"班级活动", L"实习材料",
        L"个人资料", L"报销单据", L"设计稿", L"Old Files", L"临时", L"视频截图", L"打印"};
    static const wchar_t* const kFolderFiles[] = {L"说明.txt",   L"清单.xlsx", L"总结.docx", L"P1.jpg",
                                                  L"P2.jpg",     L"目录.pdf",  L"汇报.pptx", L"备注.txt"};
    std::vector<std::wstring> folderFiles;
    for (const wchar_t* folder : kFolders) {
        MakeFolder(stick, root + folder);
        for (int k = 0; k < kFilesPerVisibleFolder; ++k) {
            const std::wstring path = root + folder + L"\\" + Number(k + 1, 2) + L"_" + kFolderFiles[k];
            MakeFile(stick, path, ContentOf(path, k));
            folderFiles.push_back(path);
        }
    }

    // What Windows keeps on a stick, and the owner files Office leaves
    // (hidden only: the user's).
    MakeFolder(stick, root + L"System Volume Information", HS);
    MakeFile(stick, root + L"System Volume Information\\IndexerVolumeGuid", "{9C1D7E2A}", HS);
    MakeFile(stick, root + L"System Volume Information\\WPSettings.dat", "\x0c\0\0\0", HS);
    MakeFile(stick, root + L"Thumbs.db", "\xD0\xCF\x11\xE0", HS);
    for (const wchar_t* owner : {L"~$年终总结.docx", L"~$预算表.xlsx", L"~$答辩.pptx"}) {
        MakeFile(stick, root + owner, "owner", FILE_ATTRIBUTE_HIDDEN);
    }

    // The worm's work.
    MakeFile(stick, root + L"iTunesHelper.vbe", "#@~^XQAAAA==", HS);
    Expect(stick, root + L"iTunesHelper.vbe", FindingKind::ShortcutPayload);
    MakeFile(stick, root + L"~$WQ.ini", "MZ\x90", HS);
    Expect(stick, root + L"~$WQ.ini", FindingKind::ShortcutPayload);
    MakeFolder(stick, root + L"_", HS);
    Expect(stick, root + L"_", FindingKind::HiddenByWorm);
    MakeFile(stick, root + L"_\\DeviceConfigManager.vbs", "On Error Resume Next", HS);
    Expect(stick, root + L"_\\DeviceConfigManager.vbs", FindingKind::ShortcutPayload);
    struct Hidden {
        const wchar_t* folder;
        const wchar_t* payload;
        const wchar_t* content;
        int files;
    };
    for (const Hidden& hidden : {Hidden{L"照片", L"iTunesHelper.vbe", L"IMG_0", 20},
                                 Hidden{L"作业", L"iTunesHelper.vbe", L"作业", 10},
                                 Hidden{L"课件", L"iTunesHelper.vbe", L"第", 10},
                                 Hidden{L"资料", L"_\\DeviceConfigManager.vbs", L"资料", 10}}) {
        const std::wstring folder = root + hidden.folder;
        MakeFolder(stick, folder, HS);
        Expect(stick, folder, FindingKind::HiddenByWorm);
        for (int k = 0; k < hidden.files; ++k) {
            const std::wstring path = folder + L"\\" + hidden.content + Number(k + 1, 3) +
                                      (k % 2 ? L".jpg" : L".docx");
            MakeFile(stick, path, ContentOf(path, k));
        }
        MakeShortcut(stick, folder + L".lnk",
                     CmdWorm(std::wstring(L"/c start ") + hidden.payload + L"&start " + hidden.folder + L"&exit"));
        Expect(stick, folder + L".lnk", FindingKind::ShortcutWorm);
    }
    MakeShortcut(stick, root + L"U盘 (16GB).lnk", LoaderWorm(L"~$WQ.ini,_ldr"));
    Expect(stick, root + L"U盘 (16GB).lnk", FindingKind::ShortcutWorm);

    // Documents and photos: the rest of the root, less the user's shortcuts.
    static const wchar_t* const kStems[] = {
        L"实验报告", L"期末复习资料", L"会议纪要", L"课程设计", L"工作总结", L"项目计划书", L"报价单",
        L"合同", L"读书笔记", L"Report", L"Budget", L"Meeting Notes", L"Invoice", L"毕业论文", L"开题报告",
        L"周报", L"申请表", L"成绩单", L"通知", L"值班表", L"Resume", L"Proposal", L"培训材料", L"述职报告"};
    static const wchar_t* const kDocExtensions[] = {L".docx", L".doc", L".xlsx", L".pdf", L".pptx",
                                                    L".docx", L".txt", L".xls", L".wps", L".ppt"};
    const int plain = kRootEntries - stick.rootEntries - kUserShortcuts;
    const int photos = plain * 4 / 9;
    const int documents = plain - photos;
    std::vector<std::wstring> rootDocuments;
    std::uint32_t seed = 12345;
    for (int i = 0; i < documents; ++i) {
        const int stems = static_cast<int>(sizeof kStems / sizeof *kStems);
        const std::wstring stem = kStems[i % stems];
        const int n = i / stems + 1;
        const std::wstring name = i % 7 == 3 ? stem + L" " + Number(2000 + n, 4) + L" (终稿)"
                                : i % 5 == 1 ? stem + L"-" + Number(n, 3)
                                             : stem + L"_" + Number(n, 3);
        const std::wstring path = root + name + kDocExtensions[(i / stems + i) % 10];
        MakeFile(stick, path, ContentOf(path, i));
        rootDocuments.push_back(path);
    }
    for (int i = 0; i < photos; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int second = static_cast<int>(seed >> 16) % 60;
        std::wstring name;
        switch (i % 4) {
            case 0: name = L"IMG_2023" + Number(101 + i % 1100, 4) + L"_" + Number(100000 + i, 6) + L".jpg"; break;
            case 1: name = L"DSC" + Number(i, 5) + L".JPG"; break;
            case 2: name = L"微信图片_2023" + Number(i, 6) + Number(second, 2) + L".jpg"; break;
            default: name = L"Screenshot_2023-" + Number(i, 5) + L"-" + Number(second, 2) + L".png"; break;
        }
        const std::wstring path = root + name;
        MakeFile(stick, path, ContentOf(path, i));
    }

    // The user's shortcuts: most to root documents, some into folders.
    // Named the way Explorer names them; every one must read back to its
    // target, or the check would pass over it and look faster than it is.
    for (int i = 0; i < kUserShortcuts; ++i) {
        const bool intoFolder = i < kUserShortcutsIntoFolders;
        const std::wstring target = intoFolder ? folderFiles[static_cast<std::size_t>(i) * 3 % folderFiles.size()]
                                               : rootDocuments[static_cast<std::size_t>(i) * 5 % rootDocuments.size()];
        std::wstring name = target.substr(target.find_last_of(L'\\') + 1);
        if (intoFolder) {
            const std::wstring folder = target.substr(root.size(), target.find_last_of(L'\\') - root.size());
            name = folder + L" " + name;
        }
        const std::wstring path = root + (i % 3 == 2 ? L"快捷方式 到 " + name : name + L" - 快捷方式") + L".lnk";
        const std::string bytes = UserShortcut(target, 12 + static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i));
        const mirvatol::ParsedLink parsed = mirvatol::ParseShellLink(bytes);
        if (parsed.status != mirvatol::LinkStatus::Ok || parsed.link.target != Utf8(target)) {
            Fail(stick, L"the shortcut " + path + L" does not read back");
        }
        MakeShortcut(stick, path, bytes);
    }

    if (stick.rootEntries != kRootEntries || stick.shortcuts != kShortcuts) {
        Fail(stick, L"the root holds " + std::to_wstring(stick.rootEntries) + L" entries and " +
                        std::to_wstring(stick.shortcuts) + L" shortcuts");
    }
    return stick;
}

bool IsEmpty(const std::wstring& root) {
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW(Long(root + L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool empty = true;
    do {
        if (wcscmp(entry.cFileName, L".") != 0 && wcscmp(entry.cFileName, L"..") != 0) empty = false;
    } while (empty && FindNextFileW(find, &entry));
    FindClose(find);
    return empty;
}

// ---- the floor ---------------------------------------------------------------

bool EndsInLnk(const wchar_t* name) {
    const std::size_t length = wcslen(name);
    return length >= 4 && _wcsicmp(name + length - 4, L".lnk") == 0;
}

struct FloorCount {
    int shortcuts = 0;
    std::uint64_t bytes = 0;
    bool ok = true;
};

// The root listed, and every shortcut in it read: the plain calls, nothing
// else.
FloorCount Floor(const std::wstring& longRoot, std::vector<char>& buffer) {
    FloorCount count;
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW((longRoot + L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        count.ok = false;
        return count;
    }
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !EndsInLnk(entry.cFileName)) continue;
        const HANDLE file = CreateFileW((longRoot + entry.cFileName).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            count.ok = false;
            continue;
        }
        DWORD got = 0;
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) count.ok = false;
        CloseHandle(file);
        ++count.shortcuts;
        count.bytes += got;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return count;
}

// ---- counting the check's calls ------------------------------------------------

// The Win32 platform, counting the stick calls that reach it and the time
// they take.
class CountingPlatform : public mirvatol::Win32Platform {
public:
    int lists = 0, reads = 0, attributes = 0, missing = 0;
    double listMs = 0, readMs = 0, attributeMs = 0, missingMs = 0;

    mirvatol::FolderListing listStickFolder(const std::string& path, std::size_t limit) override {
        ++lists;
        const double start = NowMs();
        mirvatol::FolderListing listing = Win32Platform::listStickFolder(path, limit);
        listMs += NowMs() - start;
        return listing;
    }
    std::uint32_t stickAttributes(const std::string& path) override {
        ++attributes;
        const double start = NowMs();
        const std::uint32_t value = Win32Platform::stickAttributes(path);
        const double elapsed = NowMs() - start;
        attributeMs += elapsed;
        if (value == mirvatol::kInvalidFileAttributes) {
            ++missing;
            missingMs += elapsed;
        }
        return value;
    }
    mirvatol::FileRead readStickFile(const std::string& path, std::size_t limit) override {
        ++reads;
        const double start = NowMs();
        mirvatol::FileRead read = Win32Platform::readStickFile(path, limit);
        readMs += NowMs() - start;
        return read;
    }
};

}  // namespace

// The root of long command lines: 1,000 shortcuts to cmd with 100 KiB of
// arguments each, naming nothing that is there.
bool BuildLongStick(const std::wstring& root) {
    Stick stick;
    stick.root = root;
    for (int i = 0; i < 1000; ++i) {
        MakeShortcut(stick, root + L"long" + Number(i, 4) + L".lnk", CmdWorm(LongArguments(i)));
    }
    return stick.ok;
}

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: check_bench.exe ROOT WARMUPS RUNS [LONG_ROOT]\n");
        return 2;
    }
    const std::string root = mirvatol::CheckRootOf(argv[1]);
    const int warmups = std::atoi(argv[2]);
    const int runs = std::atoi(argv[3]);
    if (root.empty()) {
        std::fprintf(stderr, "check_bench: %s names no drive root\n", argv[1]);
        return 2;
    }
    const std::wstring wideRoot(root.begin(), root.end());
    if (!IsEmpty(wideRoot)) {
        std::fprintf(stderr, "check_bench: %s is not empty; the stick is laid out on an empty root\n",
                     root.c_str());
        return 2;
    }

    const double buildStart = NowMs();
    const Stick stick = BuildStick(wideRoot);
    std::fprintf(stderr, "check_bench: stick laid out in %.0f ms\n", NowMs() - buildStart);
    bool allOk = stick.ok;
    std::printf("fixture %s entries %d shortcuts %d findings %zu files %d\n", root.c_str(), stick.rootEntries,
                stick.shortcuts, stick.expected.size(), stick.files);

    std::string longRoot;
    if (argc == 5) {
        longRoot = mirvatol::CheckRootOf(argv[4]);
        const std::wstring wideLong(longRoot.begin(), longRoot.end());
        if (longRoot.empty() || !IsEmpty(wideLong)) {
            std::fprintf(stderr, "check_bench: %s is no empty drive root\n", argv[4]);
            return 2;
        }
        const double longStart = NowMs();
        allOk &= BuildLongStick(wideLong);
        std::fprintf(stderr, "check_bench: long command lines laid out in %.0f ms\n", NowMs() - longStart);
        std::printf("longfixture %s shortcuts 1000 bytes %u\n", longRoot.c_str(), 100u << 10);
    }

    mirvatol::Win32Platform platform;
    int run = 0;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) std::fprintf(stderr, "check_bench: round %d: %s\n", run, what.c_str());
        allOk &= ok;
    };
    auto holdToStick = [&](const mirvatol::StickReport& report) {
        check(report.error == 0, "the root could not be read");
        std::map<std::string, mirvatol::FindingKind> found;
        for (const mirvatol::Finding& finding : report.findings) {
            check(found.emplace(finding.path, finding.kind).second, "two findings for " + finding.path);
        }
        check(found.size() == stick.expected.size(),
              std::to_string(found.size()) + " findings, the stick holds " + std::to_string(stick.expected.size()));
        for (const auto& [path, kind] : stick.expected) {
            const auto it = found.find(path);
            check(it != found.end() && it->second == kind,
                  (it == found.end() ? "missed " : "wrong kind for ") + path);
        }
    };

    const std::wstring longPrefix = Long(wideRoot);
    const std::wstring longLinesPrefix = Long(std::wstring(longRoot.begin(), longRoot.end()));
    std::vector<char> buffer(kReadBuffer);
    CountingPlatform counting;
    struct Measurement {
        const char* kind;
        std::function<void()> timed;
    };
    mirvatol::StickReport report;
    FloorCount floor;
    std::vector<Measurement> measurements = {
        {"check", [&] { report = mirvatol::CheckStick(platform, root); }},
        {"floor", [&] { floor = Floor(longPrefix, buffer); }},
        {"platform",
         [&] {
             floor = FloorCount{};
             const mirvatol::FolderListing listing = platform.listStickFolder(root, 100000);
             for (const mirvatol::FolderEntry& entry : listing.entries) {
                 if ((entry.attributes & mirvatol::kFileAttributeDirectory) || entry.name.size() < 4 ||
                     mirvatol::AsciiLower(entry.name.substr(entry.name.size() - 4)) != ".lnk") {
                     continue;
                 }
                 const mirvatol::FileRead read = platform.readStickFile(root + entry.name, kReadBuffer);
                 floor.ok &= read.error == 0;
                 ++floor.shortcuts;
                 floor.bytes += read.bytes.size();
             }
         }},
        {"counted",
         [&] {
             counting = CountingPlatform{};
             report = mirvatol::CheckStick(counting, root);
         }},
    };

    mirvatol::StickReport longReport;
    FloorCount longFloor;
    if (!longRoot.empty()) {
        measurements.push_back({"long", [&] { longReport = mirvatol::CheckStick(platform, longRoot); }});
        measurements.push_back({"longfloor", [&] { longFloor = Floor(longLinesPrefix, buffer); }});
    }

    // The order turns from round to round, so that no kind always follows the
    // same other one.
    for (int round = -warmups; round < runs; ++round) {
        run = round + 1;
        for (std::size_t i = 0; i < measurements.size(); ++i) {
            const std::size_t turn = static_cast<std::size_t>(round + warmups) % measurements.size();
            const Measurement& measurement = measurements[(i + turn) % measurements.size()];
            const std::string kind = measurement.kind;
            const double start = NowMs();
            measurement.timed();
            const double elapsed = NowMs() - start;
            if (kind == "check" || kind == "counted") {
                holdToStick(report);
            } else if (kind == "long") {
                // Each starts cmd, minimized and with a folder's icon, on files
                // of the stick named by a folder in front that are not there:
                // what a worm leaves when its payload was taken, one row each.
                const bool rows = longReport.error == 0 && longReport.findings.size() == 1000 &&
                                  std::all_of(longReport.findings.begin(), longReport.findings.end(),
                                              [](const mirvatol::Finding& finding) {
                                                  return finding.kind == mirvatol::FindingKind::ShortcutWorm;
                                              });
                check(rows, std::to_string(longReport.findings.size()) + " findings on the root of long command lines");
            } else if (kind == "longfloor") {
                check(longFloor.ok && longFloor.shortcuts == 1000, "longfloor read " +
                                                                       std::to_string(longFloor.shortcuts) +
                                                                       " shortcuts");
            } else {
                check(floor.ok && floor.shortcuts == stick.shortcuts && floor.bytes == stick.shortcutBytes,
                      kind + " read " + std::to_string(floor.shortcuts) + " shortcuts, " +
                          std::to_string(floor.bytes) + " bytes");
            }
            if (round < 0) continue;
            std::printf("%s %d %.3f\n", kind.c_str(), run, elapsed);
            if (kind == "counted") {
                std::printf("split %d list %.3f read %.3f attributes %.3f missing %.3f rest %.3f\n", run,
                            counting.listMs, counting.readMs, counting.attributeMs, counting.missingMs,
                            elapsed - counting.listMs - counting.readMs - counting.attributeMs);
            }
        }
        std::fflush(stdout);
    }
    std::printf("calls list %d read %d attributes %d missing %d\n", counting.lists, counting.reads,
                counting.attributes, counting.missing);
    return allOk ? 0 : 1;
}
