// The command line's output on Windows. The program is a window program, so
// Windows gives it no console of its own: a file or pipe the starter handed
// over as standard output gets UTF-8; otherwise the program joins the console
// of the program that started it (a cmd window, or the hidden console of a
// script) and writes there through the console's own UTF-16 calls, so that
// Chinese shows whatever the console's code page. Without either, the lines
// go nowhere.
#pragma once

#include <windows.h>

#include <string>

#include "cli/CommandOutput.h"

namespace mirvatol {

class ConsoleOutput : public CommandOutput {
public:
    ConsoleOutput();
    void Line(const std::string& text) override;

private:
    enum class Sink { Nowhere, Console, Bytes };
    Sink sink_ = Sink::Nowhere;
    HANDLE handle_ = nullptr;
};

}  // namespace mirvatol
