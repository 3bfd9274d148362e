// The restore list of a cleaning of the computer: one file in the
// cleaning's quarantine folder that names every change, each written there
// before it is made: the processes ended (for the record: they are not
// started again), the registry values removed or set, with the key, name,
// type and data they had, and the files moved. UTF-8 with a byte-order mark
// and CR LF line ends, as the sticks' lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace mirvatol {

enum class PcChangeKind {
    EndProcess,  // from: the program; id: the process
    Registry,    // root, subKey, name: the value; old: what it held (none: there was none)
    Move,        // from the original path to the quarantined one
};

struct PcChange {
    PcChangeKind kind = PcChangeKind::Move;
    std::string from;
    std::string to;
    std::uint32_t attributes = 0;  // Move: the file's attributes before
    std::uint32_t id = 0;
    RegistryRoot root = RegistryRoot::CurrentUser;
    std::string subKey;
    std::string name;
    std::optional<RegistryValue> old;
    bool operator==(const PcChange&) const = default;
};

std::string PcRestoreListHeader(const LocalTime& time);
std::string PcRestoreListLine(const PcChange& change);

struct PcRestoreList {
    std::vector<PcChange> changes;
    bool undone = false;
    bool unchanged = false;  // none of the changes could be made
    bool valid = false;      // the bytes were a computer's restore list
};

PcRestoreList ParsePcRestoreList(std::string_view bytes);

}  // namespace mirvatol
