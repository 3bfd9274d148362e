// The restore list: one file in each cleaning's quarantine folder that names
// every change the cleaning makes, written to the stick before the first of
// them, so that each can be undone, also after the stick was pulled out half
// way. UTF-8 with a byte-order mark, CR LF line ends: Notepad on XP reads it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace mirvatol {

constexpr char kRestoreListName[] = "恢复清单.txt";

enum class ChangeKind {
    Move,        // into quarantine: from the original path to the new one
    Attributes,  // hidden and system cleared; from and to are the same path
    Rename,      // hidden and system cleared, then a name that can be seen
};

struct Change {
    ChangeKind kind;
    std::string from;               // where it was
    std::string to;                 // where it is after the change
    std::uint32_t attributes = 0;   // its attributes before the change
    bool operator==(const Change&) const = default;
};

// A time as "2026-12-14 15:30:05", or as "20261214-153005" for a folder name.
std::string TimeText(const LocalTime& time, bool forName = false);

// The list's first lines: what it is, the drive, the time of the cleaning.
std::string RestoreListHeader(const std::string& root, const LocalTime& time);
std::string RestoreListLine(const Change& change);
// The line that marks the cleaning as undone.
std::string UndoneLine(const LocalTime& time);
// The line that marks a cleaning that could make none of its changes.
std::string UnchangedLine(const LocalTime& time);

struct RestoreList {
    std::vector<Change> changes;
    bool undone = false;
    bool unchanged = false;  // none of the changes could be made
    bool valid = false;  // the bytes were a restore list
};

RestoreList ParseRestoreList(std::string_view bytes);

}  // namespace mirvatol
