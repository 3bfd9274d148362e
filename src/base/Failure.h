// What the program throws when an action cannot go on: the text says what
// failed, for the user to read. Every handler catches std::exception, so this
// is one too; it does without the standard library's error classes, whose
// reference-counted strings would bring a second string implementation into
// the exe.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace mirvatol {

class Failure : public std::exception {
public:
    explicit Failure(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

}  // namespace mirvatol
