// Times programs of the notification area from their start to their icon,
// and reads their memory once they are idle.
//
//   tray_launcher.exe WARMUPS RUNS SETTLE_MS NAME=PROGRAM[|ARGUMENTS] ...
//   tray_launcher.exe close CLASS    (WM_CLOSE to the window of that class)
//   tray_launcher.exe drive LETTERS removable|none [UNIXFOLDER]
//                                    (each letter made a removable drive of
//                                    UNIXFOLDER/letter, or taken away,
//                                    through Wine's mount manager)
//
// The programs take turns in alternating order (ABBA), WARMUPS untimed rounds
// first, then RUNS timed rounds. One run: the time from just before
// CreateProcess until the notification area shows one icon more than it
// did, looked at every millisecond; SETTLE_MS later the child's memory
// counters; then WM_CLOSE to every top-level window of the child, hidden ones
// included, its end awaited, and its icon's going. Prints one line per timed
// run:
//   tray NAME RUN MILLISECONDS PRIVATE_BYTES PEAK_WORKING_SET WORKING_SET
// and exits non-zero when a run failed.
//
// The icons are counted where Wine shows them when no desktop environment
// takes them (Xvfb has none): the child windows of class __winex11_tray_icon
// of its "Wine System Tray" window. On Windows, Explorer draws the icons
// itself; this count is Wine's only.
//
// PRIVATE_BYTES is PROCESS_MEMORY_COUNTERS.PagefileUsage, which Windows
// counts as the process's private committed memory; Wine 8 fills it with the
// resident anonymous memory of the Unix process (RssAnon of
// /proc/PID/status), which is the private working set: private pages that
// are in memory now, without the shared pages of DLLs and files.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/WineMountManager.h"
#include "launcher_rounds.h"

namespace {

using launcher::Program;

constexpr DWORD kIconTimeoutMs = 30000;
constexpr DWORD kCloseTimeoutMs = 10000;

struct Sample {
    double milliseconds = 0;
    PROCESS_MEMORY_COUNTERS counters = {};
};

BOOL CALLBACK CountIcons(HWND tray, LPARAM param) {
    char name[64] = "";
    GetClassNameA(tray, name, sizeof name);
    if (lstrcmpA(name, "__winex11_standalone_tray") != 0) return TRUE;
    for (HWND icon = FindWindowExA(tray, nullptr, "__winex11_tray_icon", nullptr); icon;
         icon = FindWindowExA(tray, icon, "__winex11_tray_icon", nullptr)) {
        if (IsWindowVisible(icon)) ++*reinterpret_cast<int*>(param);
    }
    return TRUE;
}

int Icons() {
    int count = 0;
    EnumWindows(CountIcons, reinterpret_cast<LPARAM>(&count));
    return count;
}

bool WaitForIcons(int count, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (Icons() != count) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(1);
    }
    return true;
}

struct Closing {
    DWORD processId;
    int posted;
};

BOOL CALLBACK CloseWindowsOf(HWND window, LPARAM param) {
    Closing* closing = reinterpret_cast<Closing*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == closing->processId) {
        PostMessageA(window, WM_CLOSE, 0, 0);
        ++closing->posted;
    }
    return TRUE;
}

bool Fail(const Program& program, const char* what) { return launcher::Fail("tray_launcher", program, what); }

// Ends the child as a user's logoff or taskkill would: WM_CLOSE to its
// windows; terminated only when it does not go in time.
void EndChild(const PROCESS_INFORMATION& child) {
    Closing closing = {child.dwProcessId, 0};
    EnumWindows(CloseWindowsOf, reinterpret_cast<LPARAM>(&closing));
    if (WaitForSingleObject(child.hProcess, kCloseTimeoutMs) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "tray_launcher: the child did not end after WM_CLOSE; terminated\n");
        TerminateProcess(child.hProcess, 1);
        WaitForSingleObject(child.hProcess, kCloseTimeoutMs);
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

bool RunOnce(const Program& program, DWORD settleMs, Sample& sample) {
    if (!WaitForIcons(0, kCloseTimeoutMs)) return Fail(program, "an icon of an earlier run is still there");
    std::string commandLine = launcher::CommandLineOf(program);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};

    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(program.path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child)) {
        return Fail(program, "CreateProcess failed");
    }
    bool ok = WaitForIcons(1, kIconTimeoutMs);
    LARGE_INTEGER shown;
    QueryPerformanceCounter(&shown);
    if (!ok) {
        Fail(program, "showed no icon in time");
    } else {
        sample.milliseconds = launcher::Milliseconds(start, shown);
        Sleep(settleMs);
        sample.counters.cb = sizeof sample.counters;
        if (!GetProcessMemoryInfo(child.hProcess, &sample.counters, sizeof sample.counters)) {
            ok = Fail(program, "GetProcessMemoryInfo failed");
        }
    }
    EndChild(child);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && lstrcmpA(argv[1], "close") == 0) {
        const HWND window = FindWindowA(argv[2], nullptr);
        return window && PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    if (argc >= 4 && lstrcmpA(argv[1], "drive") == 0) {
        const bool removable = lstrcmpA(argv[3], "removable") == 0;
        for (const char* letter = argv[2]; *letter; ++letter) {
            const std::string folder = removable && argc > 4 ? std::string(argv[4]) + "/" + *letter : std::string();
            const std::wstring refused = wine_mount::DefineUnixDrive(static_cast<wchar_t>(*letter),
                                                                     removable ? DRIVE_REMOVABLE : DRIVE_NO_ROOT_DIR,
                                                                     folder);
            if (!refused.empty()) {
                std::fprintf(stderr, "tray_launcher: %c: %ls\n", *letter, refused.c_str());
                return 1;
            }
        }
        return 0;
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: tray_launcher.exe WARMUPS RUNS SETTLE_MS NAME=PROGRAM[|ARGUMENTS]...\n");
        return 2;
    }
    const int warmups = std::atoi(argv[1]);
    const int runs = std::atoi(argv[2]);
    const DWORD settleMs = static_cast<DWORD>(std::atoi(argv[3]));
    std::vector<Program> programs;
    if (!launcher::ParsePrograms("tray_launcher", 4, argc, argv, programs)) return 2;

    const bool allOk = launcher::RunRounds(warmups, runs, programs, [settleMs](const Program& program, int run) {
        Sample sample;
        if (!RunOnce(program, settleMs, sample)) return false;
        if (run == 0) return true;
        std::printf("tray %s %d %.3f %llu %llu %llu\n", program.name.c_str(), run, sample.milliseconds,
                    static_cast<unsigned long long>(sample.counters.PagefileUsage),
                    static_cast<unsigned long long>(sample.counters.PeakWorkingSetSize),
                    static_cast<unsigned long long>(sample.counters.WorkingSetSize));
        std::fflush(stdout);
        return true;
    });
    return allOk ? 0 : 1;
}
