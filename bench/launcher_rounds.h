// What the two launchers share: the programs named on the command line, the
// timer, the failure line and the rounds in alternating order (ABBA), so that
// a drift of the machine or an after-effect of one start hits every program
// alike.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace launcher {

struct Program {
    std::string name;
    std::string path;
    std::string arguments;  // after a '|', which no Windows path holds
};

inline double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Says what failed, with the system's last error; always false.
inline bool Fail(const char* tool, const Program& program, const char* what) {
    std::fprintf(stderr, "%s: %s: %s (error %lu)\n", tool, program.name.c_str(), what, GetLastError());
    return false;
}

// NAME=PROGRAM[|ARGUMENTS] from each of the arguments; false after saying
// which one is not of that form.
inline bool ParsePrograms(const char* tool, int first, int argc, char** argv, std::vector<Program>& programs) {
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t equals = arg.find('=');
        if (equals == std::string::npos) {
            std::fprintf(stderr, "%s: expected NAME=PROGRAM, got %s\n", tool, argv[i]);
            return false;
        }
        const size_t bar = arg.find('|', equals);
        programs.push_back({arg.substr(0, equals), arg.substr(equals + 1, bar - equals - 1),
                            bar == std::string::npos ? std::string() : arg.substr(bar + 1)});
    }
    return true;
}

// The program's command line: its path quoted, then its arguments.
inline std::string CommandLineOf(const Program& program) {
    std::string line = "\"" + program.path + "\"";
    if (!program.arguments.empty()) line += " " + program.arguments;
    return line;
}

// WARMUPS untimed rounds, then RUNS timed ones, the programs in turn and in
// reverse order every other round. runOne(program, run) takes one start; run
// counts from 1 in the timed rounds and is 0 in the warm-up. False when any
// start failed.
template <typename RunOne>
bool RunRounds(int warmups, int runs, const std::vector<Program>& programs, RunOne runOne) {
    bool allOk = true;
    for (int round = -warmups; round < runs; ++round) {
        for (size_t i = 0; i < programs.size(); ++i) {
            const bool reversed = (round + warmups) % 2 == 1;
            const Program& program = programs[reversed ? programs.size() - 1 - i : i];
            if (!runOne(program, round < 0 ? 0 : round + 1)) allOk = false;
        }
    }
    return allOk;
}

}  // namespace launcher
