// Times the start-up of window programs and reads their peak working set.
//
//   launcher.exe WARMUPS RUNS NAME=PROGRAM [NAME=PROGRAM ...]
//
// Starts the programs in turn, interleaved and in alternating order (ABBA),
// so that a drift of the machine or an after-effect of one start hits all of
// them alike: WARMUPS untimed rounds first, then RUNS timed rounds. One run: the time from just before CreateProcess until the child
// has shown a top-level window and is idle (WaitForInputIdle), then the
// child's peak working set; then the window is closed and the child's end
// awaited. Prints one line per timed run:
//   startup NAME RUN MILLISECONDS PEAK_WORKING_SET_BYTES WINDOW_CLASS
// and exits non-zero when a run failed.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher_rounds.h"

namespace {

using launcher::Program;

constexpr DWORD kStartTimeoutMs = 30000;
constexpr DWORD kCloseTimeoutMs = 10000;

struct Sample {
    double milliseconds = 0;
    SIZE_T peakWorkingSet = 0;
    std::string windowClass;
};

struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK TakeShownWindow(HWND window, LPARAM param) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND ShownWindowOf(DWORD processId) {
    WindowSearch search = {processId, nullptr};
    EnumWindows(TakeShownWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool Fail(const Program& program, const char* what) { return launcher::Fail("launcher", program, what); }

// Ends the child: closes its window, and terminates it only when it does not
// go by itself in time.
void EndChild(const PROCESS_INFORMATION& child, HWND window) {
    if (window) PostMessageA(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(child.hProcess, kCloseTimeoutMs) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "launcher: the child did not end after WM_CLOSE; terminated\n");
        TerminateProcess(child.hProcess, 1);
        WaitForSingleObject(child.hProcess, kCloseTimeoutMs);
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

bool RunOnce(const Program& program, Sample& sample) {
    std::string commandLine = launcher::CommandLineOf(program);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};

    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(program.path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &child)) {
        return Fail(program, "CreateProcess failed");
    }
    const DWORD deadline = GetTickCount() + kStartTimeoutMs;
    HWND window = nullptr;
    bool ok = true;
    // Idle first; a program that idles before its window is shown is
    // waited for until the window shows and it is idle again.
    for (;;) {
        const DWORD idle = WaitForInputIdle(child.hProcess, kStartTimeoutMs);
        if (idle != 0) {
            ok = Fail(program, "never became idle");
            break;
        }
        window = ShownWindowOf(child.dwProcessId);
        if (window) break;
        if (WaitForSingleObject(child.hProcess, 1) == WAIT_OBJECT_0) {
            ok = Fail(program, "ended before showing a window");
            break;
        }
        if (static_cast<LONG>(GetTickCount() - deadline) > 0) {
            ok = Fail(program, "showed no window in time");
            break;
        }
    }
    LARGE_INTEGER shown;
    QueryPerformanceCounter(&shown);

    if (ok) {
        sample.milliseconds = launcher::Milliseconds(start, shown);
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof counters;
        if (GetProcessMemoryInfo(child.hProcess, &counters, sizeof counters)) {
            sample.peakWorkingSet = counters.PeakWorkingSetSize;
        } else {
            ok = Fail(program, "GetProcessMemoryInfo failed");
        }
        char className[256] = "";
        GetClassNameA(window, className, sizeof className);
        sample.windowClass = className;
    }
    EndChild(child, window);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: launcher.exe WARMUPS RUNS NAME=PROGRAM...\n");
        return 2;
    }
    const int warmups = std::atoi(argv[1]);
    const int runs = std::atoi(argv[2]);
    std::vector<Program> programs;
    if (!launcher::ParsePrograms("launcher", 3, argc, argv, programs)) return 2;

    const bool allOk = launcher::RunRounds(warmups, runs, programs, [](const Program& program, int run) {
        Sample sample;
        if (!RunOnce(program, sample)) return false;
        if (run == 0) return true;
        std::printf("startup %s %d %.3f %llu %s\n", program.name.c_str(), run, sample.milliseconds,
                    static_cast<unsigned long long>(sample.peakWorkingSet), sample.windowClass.c_str());
        std::fflush(stdout);
        return true;
    });
    return allOk ? 0 : 1;
}
