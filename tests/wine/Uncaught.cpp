// A window program that lets an exception escape, linked with the program's
// own handler for that: run.sh's case "uncaught" holds it to ending at once
// with exit code 1.
#include <windows.h>

#include <stdexcept>

namespace {
[[noreturn]] void Fail() { throw std::runtime_error("nobody catches this"); }
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    Fail();
}
