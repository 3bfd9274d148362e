// Where the command line writes its lines: the console the program was
// started from, a file or pipe, or nowhere. The Win32 side decides.
#pragma once

#include <string>

namespace mirvatol {

class CommandOutput {
public:
    virtual ~CommandOutput() = default;
    // One line, UTF-8, without its line end.
    virtual void Line(const std::string& text) = 0;
};

}  // namespace mirvatol
