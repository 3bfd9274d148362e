// UTF-8 and UTF-16: the program's one place for both. Texts are UTF-8 in the
// program and UTF-16 at the wide Windows calls. Names and texts from a disk
// need not be valid: a lone surrogate is kept where a name must come back to
// the same entry (WTF-8) and replaced where a text is only read. And numbers
// written with leading zeros.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirvatol {

// Appends c in UTF-8; a surrogate code point gets its own three bytes.
void AppendUtf8(std::string& out, char32_t c);
// UTF-16LE bytes to UTF-8; a surrogate without its partner becomes U+FFFD and
// an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view bytes);
// UTF-16 units to WTF-8: as UTF-8, but a lone surrogate is written as its own
// three bytes, so that the text converts back to the same units.
std::string Utf16ToUtf8(const char16_t* units, std::size_t length);
inline std::string Utf16ToUtf8(const std::u16string& units) { return Utf16ToUtf8(units.data(), units.size()); }
// UTF-8 (or WTF-8) to UTF-16 units; a byte that starts no sequence becomes
// the unit of its own value.
std::u16string Utf8ToUtf16(std::string_view text);
// The code point at at, which moves past it; a byte that starts no sequence
// counts as itself.
char32_t NextCodePoint(std::string_view text, std::size_t& at);

// A number in at least width digits, zeros in front: Digits(7, 2) is "07",
// Hex(0x2A, 4) is "002A". (printf's engine would double the program's code.)
std::string Digits(unsigned value, int width);
std::string Hex(unsigned value, int width);

}  // namespace mirvatol
