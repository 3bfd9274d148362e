// Times 检测本机 against the plain calls that reading the same keys and
// folders takes.
//
//   pc_bench.exe WARMUPS RUNS
//
// The program first lays out a computer with 200 start-up values in the
// user's Run key (programs of Program Files, five of them a worm's wscript
// on a hidden script in %APPDATA%) and 200 shortcuts in the user's Startup
// folder, then runs WARMUPS untimed and RUNS timed rounds, in an order that
// turns from round to round:
//   check  CheckComputer through the Win32 platform layer, default bounds;
//          its worm rows are held to the five planted;
//   floor  every key the check reads opened and its values read with
//          RegEnumValueW (the single values with RegQueryValueExW), both
//          Startup folders listed with FindFirstFileW/FindNextFileW and each
//          file read whole with one ReadFile, the task folders listed and
//          their files read, and the process list taken with a Toolhelp
//          snapshot: no check of them can do less.
// Prints "fixture values N files N findings N", then "KIND RUN MILLISECONDS"
// per timed measurement. The values and files stay: the prefix is the
// benchmark's own. Exits non-zero when a check failed.
#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Timing.h"
#include "fake/LinkBytes.h"
#include "pccheck/PcCheck.h"
#include "platform/win32/Win32Platform.h"

namespace {

using bench::NowMs;

constexpr int kValues = 200;
constexpr int kFiles = 200;
constexpr int kWorms = 5;

const wchar_t kRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The keys and values the check reads, for the floor.
struct Key {
    HKEY root;
    const wchar_t* subKey;
    const wchar_t* value;  // null: every value
};
const Key kKeys[] = {
    {HKEY_CURRENT_USER, kRun, nullptr},
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", nullptr},
    {HKEY_LOCAL_MACHINE, kRun, nullptr},
    {HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", nullptr},
    {HKEY_CURRENT_USER, L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", nullptr},
    {HKEY_CURRENT_USER, L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce", nullptr},
    {HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", nullptr},
    {HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce", nullptr},
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run", nullptr},
    {HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run", nullptr},
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", L"Load"},
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", L"Run"},
    {HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", L"Shell"},
    {HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", L"Userinit"},
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", L"Shell"},
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", L"Hidden"},
    {HKEY_LOCAL_MACHINE,
     L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\Hidden\\SHOWALL", L"CheckedValue"},
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", L"NoFolderOptions"},
    {HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", L"NoFolderOptions"},
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", L"DisableTaskMgr"},
    {HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", L"DisableTaskMgr"},
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", L"DisableRegistryTools"},
    {HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", L"DisableRegistryTools"},
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", L"NoDriveTypeAutoRun"},
    {HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", L"NoDriveTypeAutoRun"},
};

std::wstring Folder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, 0, path);
    return path;
}

void WriteFile(const std::wstring& path, const std::string& bytes, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

void LayOut() {
    const std::wstring appData = Folder(CSIDL_APPDATA);
    const std::wstring startup = Folder(CSIDL_STARTUP);
    CreateDirectoryW(startup.c_str(), nullptr);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kRun, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    for (int i = 0; i < kValues; ++i) {
        std::wstring data;
        if (i < kWorms) {
            const std::wstring script = appData + L"\\w" + std::to_wstring(i) + L".vbs";
            WriteFile(script, "WScript.Quit", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
            data = L"wscript.exe //B \"" + script + L"\"";
        } else {
            data = L"\"C:\\Program Files\\App" + std::to_wstring(i) + L"\\app.exe\" /tray";
        }
        RegSetValueExW(key, (L"value" + std::to_wstring(i)).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>((data.size() + 1) * 2));
    }
    RegCloseKey(key);
    for (int i = 0; i < kFiles; ++i) {
        mirvatol::testing::LinkSpec link;
        link.target = "C:\\Program Files\\Tool" + std::to_string(i) + "\\tool.exe";
        link.arguments = "/background";
        WriteFile(startup + L"\\Tool " + std::to_wstring(i) + L".lnk", mirvatol::testing::ShortcutBytes(link));
    }
}

std::size_t ReadKey(const Key& key) {
    HKEY open = nullptr;
    if (RegOpenKeyExW(key.root, key.subKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &open) != ERROR_SUCCESS) return 0;
    std::size_t bytes = 0;
    std::vector<BYTE> data(64 << 10);
    if (key.value) {
        DWORD size = static_cast<DWORD>(data.size()), type = 0;
        if (RegQueryValueExW(open, key.value, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) bytes += size;
    } else {
        wchar_t name[16384];
        for (DWORD i = 0;; ++i) {
            DWORD nameLength = 16384, size = static_cast<DWORD>(data.size()), type = 0;
            if (RegEnumValueW(open, i, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
            bytes += size;
        }
    }
    RegCloseKey(open);
    return bytes;
}

std::size_t ReadFolder(const std::wstring& folder, int depth) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((L"\\\\?\\" + folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    std::size_t bytes = 0;
    std::vector<char> buffer(1 << 20);
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (depth > 0) bytes += ReadFolder(path, depth - 1);
            continue;
        }
        HANDLE file = CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        DWORD got = 0;
        ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr);
        bytes += got;
        CloseHandle(file);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return bytes;
}

std::size_t Floor() {
    std::size_t bytes = 0;
    for (const Key& key : kKeys) bytes += ReadKey(key);
    bytes += ReadFolder(Folder(CSIDL_STARTUP), 0);
    bytes += ReadFolder(Folder(CSIDL_COMMON_STARTUP), 0);
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    bytes += ReadFolder(std::wstring(windows) + L"\\System32\\Tasks", 6);
    bytes += ReadFolder(std::wstring(windows) + L"\\Tasks", 0);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W process{};
    process.dwSize = sizeof process;
    for (BOOL more = Process32FirstW(snapshot, &process); more; more = Process32NextW(snapshot, &process)) ++bytes;
    CloseHandle(snapshot);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pc_bench.exe WARMUPS RUNS\n");
        return 2;
    }
    const int warmups = std::atoi(argv[1]);
    const int runs = std::atoi(argv[2]);
    LayOut();
    mirvatol::Win32Platform platform;
    bool ok = true;
    std::size_t findings = 0;
    const std::function<void()> check = [&] {
        const mirvatol::PcReport report = mirvatol::CheckComputer(platform);
        std::size_t worms = 0;
        for (const mirvatol::PcFinding& finding : report.findings) {
            worms += finding.kind == mirvatol::PcFindingKind::WormStartup;
        }
        findings = report.findings.size();
        if (worms != kWorms) {
            std::fprintf(stderr, "check: %zu worm rows, expected %d\n", worms, kWorms);
            ok = false;
        }
    };
    const std::function<void()> floor = [] { Floor(); };
    for (int i = 0; i < warmups; ++i) {
        check();
        floor();
    }
    std::printf("fixture values %d files %d findings %zu\n", kValues, kFiles, findings);
    for (int run = 0; run < runs; ++run) {
        const std::pair<const char*, const std::function<void()>*> order[2] = {{"check", &check}, {"floor", &floor}};
        for (int k = 0; k < 2; ++k) {
            const auto& [kind, work] = order[(k + run) % 2];
            const double start = NowMs();
            (*work)();
            std::printf("%s %d %.3f\n", kind, run, NowMs() - start);
        }
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
