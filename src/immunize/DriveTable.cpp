#include "immunize/DriveTable.h"

namespace mirvatol {

DriveRootTable ScanDrives(Platform& platform) {
    DriveRootTable roots;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string root = std::string(1, letter) + ":\\";
        const unsigned type = platform.driveType(root);
        const int slot = letter - 'A';
        if ((type == kDriveRemovable || type == kDriveFixed) && slot < kDriveSlots) {
            roots[static_cast<size_t>(slot)] = root;
        }
    }
    return roots;
}

std::vector<std::string> RecordedRoots(const DriveRootTable& roots) {
    std::vector<std::string> listed;
    for (const std::string& root : roots) {
        if (!root.empty()) listed.push_back(root);
    }
    return listed;
}

std::string ReadWindowsDirectory(Platform& platform) {
    std::string dir = platform.windowsDirectory();
    const size_t nul = dir.find('\0');
    if (nul != std::string::npos) dir.resize(nul);
    return dir;
}

}  // namespace mirvatol
