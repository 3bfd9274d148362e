#include "immunize/DriveTable.h"

#include <algorithm>
#include <cctype>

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

namespace {

bool SameRoot(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool Lists(const DriveRootTable& roots, const std::string& text) {
    return std::any_of(roots.begin(), roots.end(), [&text](const std::string& root) {
        return !root.empty() && SameRoot(root, text);
    });
}

}  // namespace

DriveList Rescan(Platform& platform, DriveRootTable& roots, const std::string& text) {
    const DriveRootTable before = roots;
    roots = ScanDrives(platform);
    DriveList list;
    list.items = RecordedRoots(roots);
    const bool gone = Lists(before, text) && !Lists(roots, text);
    list.text = gone ? std::string() : text;
    return list;
}

std::string ReadWindowsDirectory(Platform& platform) {
    std::string dir = platform.windowsDirectory();
    const size_t nul = dir.find('\0');
    if (nul != std::string::npos) dir.resize(nul);
    return dir;
}

}  // namespace mirvatol
