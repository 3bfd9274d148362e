// UTF-8 and UTF-16 as the stick check meets them: names and texts from a
// disk, which need not be valid. A lone surrogate is kept where a name must
// come back to the same entry (WTF-8) and replaced where a text is only read.
// And numbers written with leading zeros.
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
// The code point at at, which moves past it; a byte that starts no sequence
// counts as itself.
char32_t NextCodePoint(std::string_view text, std::size_t& at);

// A number in at least width digits, zeros in front: Digits(7, 2) is "07",
// Hex(0x2A, 4) is "002A". (printf's engine would double the program's code.)
std::string Digits(unsigned value, int width);
std::string Hex(unsigned value, int width);

}  // namespace mirvatol
