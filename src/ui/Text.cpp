#include "ui/Text.h"

#include "base/Utf.h"

namespace mirvatol {

// wchar_t is a UTF-16 unit on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Wide(const std::string& utf8) { return Wide(Utf8ToUtf16(utf8)); }

std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

std::string Utf8(const std::wstring& text) {
    return Utf16ToUtf8(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

}  // namespace mirvatol
