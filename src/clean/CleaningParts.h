// What the stick's cleaning and the computer's share: the attributes rule of
// the moves into quarantine, the limits on what is read back, and the texts
// both messages use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace mirvatol {

// The attributes a program can set; the rest (folder, link) belong to the
// entry.
constexpr std::uint32_t kSettable = 0x3127;
// The marks a quarantined item loses, so that it can be seen and handled.
constexpr std::uint32_t kMarks = kFileAttributeReadOnly | kFileAttributeHidden | kFileAttributeSystem;
// A restore list larger than this is not one of ours.
constexpr std::size_t kRestoreListLimit = 16u << 20;
// The most entries of a quarantine folder read back.
constexpr std::size_t kQuarantineEntries = 10000;

constexpr char kErrorBefore[] = "（系统错误 ";
constexpr char kErrorAfter[] = "）";
constexpr char kQuarantineFailed[] = "无法建立隔离区 ";
constexpr char kListFailed[] = "无法写入恢复清单 ";
constexpr char kNoChangeAfter[] = "）。没有做任何更改。";
constexpr char kMovedBefore[] = "\n· 移入隔离区 ";
constexpr char kItems[] = " 项";
constexpr char kUndoneAfter[] = "）：";
constexpr char kPutBackBefore[] = "\n· 放回原处 ";
constexpr char kNowAt[] = "（在 ";
constexpr char kNotUndone[] = "\n\n以下项目无法改回：";
constexpr char kUndoneNotMarked[] = "\n\n无法在恢复清单里记下这次撤销";

// Attributes as a program can set them back; none at all is "normal".
inline std::uint32_t Settable(std::uint32_t attributes) {
    const std::uint32_t settable = attributes & kSettable;
    return settable == 0 ? kFileAttributeNormal : settable;
}

// "（系统错误 5）"
inline std::string ErrorText(std::uint32_t error) { return kErrorBefore + std::to_string(error) + kErrorAfter; }

// The lines, each after a line end.
inline std::string JoinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) joined += "\n" + line;
    return joined;
}

}  // namespace mirvatol
