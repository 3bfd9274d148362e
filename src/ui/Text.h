// The program keeps its texts in UTF-8; the wide ("W") Windows calls get
// UTF-16. The windows convert through these, over base/Utf.h.
#pragma once

#include <string>

namespace mirvatol {

std::wstring Wide(const std::string& utf8);
std::wstring Wide(const std::u16string& text);
std::string Utf8(const std::wstring& text);

}  // namespace mirvatol
