// The display name of the running Windows version.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace mirvatol {

constexpr std::uint32_t kPlatformWin32s = 0;
constexpr std::uint32_t kPlatformWindows = 1;
constexpr std::uint32_t kPlatformNt = 2;

// The version as "major.minor" read back as a decimal number, in hundredths
// where two fraction digits are needed: 4.10 reads as 4.1, 3.51 stays 3.51.
// Returned as the decimal text without trailing zeros ("4.1", "3.51", "6").
std::string VersionNumberText(std::uint32_t major, std::uint32_t minor);

// The name for a platform and version; empty for an unknown platform.
std::u16string WindowsNameFor(std::uint32_t platformId, std::uint32_t major, std::uint32_t minor);

// Reads the version once through the platform and names it.
std::u16string GetWindowsName(Platform& platform);

}  // namespace mirvatol
