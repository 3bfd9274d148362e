#include "sysinfo/WindowsName.h"

namespace mirvatol {

namespace {

struct NameRow {
    std::uint32_t platformId;
    const char* version;  // as VersionNumberText gives it; nullptr matches any
    const char16_t* name;
};

// Tried from top to bottom; the first row of the platform that matches wins.
constexpr NameRow kNames[] = {
    {kPlatformWin32s, nullptr, u"Windows 32"},
    {kPlatformWindows, "4", u"Windows 95"},
    {kPlatformWindows, "4.1", u"Windows 98"},
    {kPlatformWindows, "4.9", u"Windows Me"},
    {kPlatformWindows, nullptr, u"Windows 9x"},
    {kPlatformNt, "3.51", u"Windows NT 3.51"},
    {kPlatformNt, "4", u"Windows NT 4.0"},
    {kPlatformNt, "5", u"Windows 2000"},
    {kPlatformNt, "5.1", u"Windows Xp"},
    {kPlatformNt, "5.2", u"Windows 2003"},
    {kPlatformNt, "6", u"Windows vista"},
    {kPlatformNt, "6.2", u"Windows 8"},
    {kPlatformNt, nullptr, u"Windows"},
};

}  // namespace

std::string VersionNumberText(std::uint32_t major, std::uint32_t minor) {
    std::string fraction = std::to_string(minor);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string text = std::to_string(major);
    if (!fraction.empty()) text += "." + fraction;
    return text;
}

std::u16string WindowsNameFor(std::uint32_t platformId, std::uint32_t major, std::uint32_t minor) {
    const std::string version = VersionNumberText(major, minor);
    for (const NameRow& row : kNames) {
        if (row.platformId == platformId && (!row.version || version == row.version)) {
            return row.name;
        }
    }
    return std::u16string();
}

std::u16string GetWindowsName(Platform& platform) {
    const VersionInfo info = platform.versionInfo();
    return WindowsNameFor(info.platformId, info.major, info.minor);
}

}  // namespace mirvatol
