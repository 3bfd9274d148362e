// How the program reads a registry value as a number, as plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mirvatol {

// Registry value types as the system reports them.
constexpr std::uint32_t kRegNone = 0;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

// The number a value holds: a REG_DWORD of four bytes; where binaryCounts, also
// a REG_BINARY of four bytes, little-endian, as tools of Windows 95 and NT 4
// stored NoDriveTypeAutoRun and as Explorer still reads it. Anything else
// counts as missing.
std::optional<std::uint32_t> DwordOf(std::uint32_t type, const std::string& data, bool binaryCounts);

}  // namespace mirvatol
