// The drive table: the roots of the removable and fixed drives A to P,
// recorded once at start-up, and the Windows directory.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace mirvatol {

constexpr int kDriveSlots = 16;  // letters A to P

using DriveRootTable = std::array<std::string, kDriveSlots>;

// Probes every letter A to Z and records removable and fixed drives in the
// slot of their letter; letters after P have no slot.
DriveRootTable ScanDrives(Platform& platform);

// The recorded roots in letter order, as the drive list shows them.
std::vector<std::string> RecordedRoots(const DriveRootTable& roots);

// The Windows directory, taken up to the first NUL.
std::string ReadWindowsDirectory(Platform& platform);

}  // namespace mirvatol
