// Where the C++ library raises its own errors: a string or vector asked to
// grow past what it can hold, a position past the end. The library's copies
// of these functions throw its error classes (std::length_error and the
// like), which keep their text in a reference-counted string of their own:
// linking them brings that whole second string implementation, and what it
// pulls after it, into the exe, about a seventh of the program. Defined here,
// they are taken instead of the library's and throw classes that need no
// string: the memory errors stay the standard ones, the others become an
// exception with the library's text, as before. Every handler of ours catches
// std::exception, so each of them is caught as it was; the program never
// catches a library error by its own class.
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

namespace {

// The text lives in the exception itself: what() must never need memory.
class LibraryError : public std::exception {
public:
    explicit LibraryError(const char* text) { Put(text, std::strlen(text)); }
    const char* what() const noexcept override { return text_; }

    // Adds to the text, cut short where it would not fit.
    void Put(const char* part, std::size_t length) {
        const std::size_t room = sizeof text_ - 1 - used_;
        if (length > room) length = room;
        std::memcpy(text_ + used_, part, length);
        used_ += length;
        text_[used_] = '\0';
    }

private:
    char text_[160] = {};
    std::size_t used_ = 0;
};

}  // namespace

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_bad_exception() { throw bad_exception(); }

void __throw_logic_error(const char* text) { throw LibraryError(text); }
void __throw_domain_error(const char* text) { throw LibraryError(text); }
void __throw_invalid_argument(const char* text) { throw LibraryError(text); }
void __throw_length_error(const char* text) { throw LibraryError(text); }
void __throw_out_of_range(const char* text) { throw LibraryError(text); }
void __throw_runtime_error(const char* text) { throw LibraryError(text); }
void __throw_range_error(const char* text) { throw LibraryError(text); }
void __throw_overflow_error(const char* text) { throw LibraryError(text); }
void __throw_underflow_error(const char* text) { throw LibraryError(text); }

// The library formats these texts with %s, %zu and %% only, as in
// "%s: __pos (which is %zu) > this->size() (which is %zu)".
void __throw_out_of_range_fmt(const char* format, ...) {
    LibraryError error("");
    va_list arguments;
    va_start(arguments, format);
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') {
            error.Put(at, 1);
        } else if (at[1] == 's') {
            const char* text = va_arg(arguments, const char*);
            error.Put(text, std::strlen(text));
            ++at;
        } else if (at[1] == 'z' && at[2] == 'u') {
            char digits[24];
            std::size_t value = va_arg(arguments, std::size_t);
            std::size_t count = 0;
            do {
                digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
                value /= 10;
            } while (value != 0);
            error.Put(digits + sizeof digits - count, count);
            at += 2;
        } else if (at[1] == '%') {
            error.Put(at, 1);
            ++at;
        } else {
            error.Put(at, 1);
        }
    }
    va_end(arguments);
    throw error;
}

}  // namespace std
