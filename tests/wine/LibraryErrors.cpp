// The C++ library's errors as the program throws them (src/app/LibraryErrors.cpp):
// each is caught as std::exception with the library's own text, the memory
// errors as the standard classes. run.sh's case "library-errors" runs
// it; it prints a line per case and ends with the number of cases that failed.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int failed = 0;

void Check(const char* name, bool good, const char* detail) {
    std::printf("%s: %s (%s)\n", good ? "ok" : "FAILED", name, detail);
    if (!good) ++failed;
}

// Runs action, which must throw an exception whose what() is text.
template <typename Action>
void ExpectText(const char* name, const char* text, Action action) {
    try {
        action();
        Check(name, false, "nothing thrown");
    } catch (const std::exception& error) {
        Check(name, std::strcmp(error.what(), text) == 0, error.what());
    }
}

// Runs action, which must throw Expected.
template <typename Expected, typename Action>
void ExpectClass(const char* name, Action action) {
    try {
        action();
        Check(name, false, "nothing thrown");
    } catch (const Expected& error) {
        Check(name, true, error.what());
    } catch (const std::exception& error) {
        Check(name, false, error.what());
    }
}

}  // namespace

int main() {
    // volatile: the compiler must not see through the sizes and drop the calls.
    volatile std::size_t five = 5;
    ExpectText("a string's part past its end",
               "basic_string::substr: __pos (which is 5) > this->size() (which is 3)",
               [&] { (void)std::string("abc").substr(five); });
    ExpectText("a wide string's part past its end",
               "basic_string::substr: __pos (which is 5) > this->size() (which is 3)",
               [&] { (void)std::wstring(L"abc").substr(five); });
    ExpectText("an element past a vector's end",
               "vector::_M_range_check: __n (which is 5) >= this->size() (which is 3)",
               [&] { (void)std::vector<int>(3).at(five); });
    ExpectText("a position past a string's end",
               "basic_string::erase: __pos (which is 5) > this->size() (which is 3)",
               [&] { std::string("abc").erase(five); });
    ExpectText("a vector grown past its largest size", "vector::reserve", [&] {
        std::vector<int> numbers;
        numbers.reserve(numbers.max_size() + five);
    });
    ExpectText("a string grown past its largest size", "basic_string::_M_create", [&] {
        std::string text;
        text.reserve(text.max_size() + five);
    });
    ExpectClass<std::bad_alloc>("memory that is not there", [&] {
        void* block = ::operator new(static_cast<std::size_t>(-1) - five);
        ::operator delete(block);
    });
    ExpectClass<std::bad_function_call>("an empty function called", [&] {
        std::function<void()> nothing;
        if (five) nothing();
    });
    // The library's own classes would mean its copies were linked after all.
    try {
        (void)std::string("abc").substr(five);
    } catch (const std::logic_error&) {
        Check("the program's own error class", false, "the library's std::logic_error");
    } catch (const std::exception& error) {
        Check("the program's own error class", true, error.what());
    }
    std::printf("%d failed\n", failed);
    return failed == 0 ? 0 : 1;
}
