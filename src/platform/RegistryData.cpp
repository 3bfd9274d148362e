#include "platform/RegistryData.h"

namespace mirvatol {

std::optional<std::uint32_t> DwordOf(std::uint32_t type, const std::string& data, bool binaryCounts) {
    if (data.size() != 4 || !(type == kRegDword || (binaryCounts && type == kRegBinary))) return std::nullopt;
    std::uint32_t value = 0;
    for (size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(data[i]);
    return value;
}

}  // namespace mirvatol
