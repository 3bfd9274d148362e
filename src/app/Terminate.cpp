// What happens to an exception nobody caught. The C++ library's default
// handler prints the exception's demangled type name, which links in the
// demangler and a printf engine (about a fifth of the program), and then
// aborts: the C runtime's abort puts up a box in a window program and ends
// with exit code 3. A script or a Group Policy run would wait on that box
// for ever. Every handler of ours reports its own errors, so the program
// ends at once, quietly, with the exit code of a failure.
#include <windows.h>

namespace __gnu_cxx {
void __verbose_terminate_handler() { TerminateProcess(GetCurrentProcess(), 1); }
}  // namespace __gnu_cxx
