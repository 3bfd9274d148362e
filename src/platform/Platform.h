// The Windows services the program's logic relies on, as one small interface.
// The Win32 implementation lives in platform/win32; the unit tests use a fake.
// All texts crossing this interface are UTF-8; the Win32 side converts them to
// the system code page for the 8-bit calls and back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirvatol {

// Drive type codes as the system reports them.
enum DriveTypeCode : unsigned {
    kDriveUnknown = 0,
    kDriveNoRootDir = 1,
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveCdRom = 5,
    kDriveRamDisk = 6,
};

constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;
constexpr std::uint32_t kFileAttributeReadOnly = 0x01;
constexpr std::uint32_t kFileAttributeHidden = 0x02;
constexpr std::uint32_t kFileAttributeSystem = 0x04;
constexpr std::uint32_t kFileAttributeDirectory = 0x10;
constexpr std::uint32_t kFileAttributeNormal = 0x80;
constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;  // a symbolic link or junction

// System error numbers the logic tells apart.
constexpr std::uint32_t kErrorNotReady = 21;

// A child process the program started. Destroying it releases the handle;
// it never ends the process.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    // Waits at most timeoutMs for the process to end and says whether it did.
    // While waiting the program's windows keep painting and take no input.
    virtual bool waitForExit(unsigned timeoutMs) = 0;
    // Ends the process if it still runs, and waits a moment for it to be gone.
    virtual void terminate() = 0;
};

// The result of a hidden command start: startCode above 31 means the
// command was started, and then process is set.
struct HiddenStart {
    int startCode = 0;
    std::unique_ptr<ChildProcess> process;
};

// One entry of a folder: its name as stored, and its attributes.
struct FolderEntry {
    std::string name;
    std::uint32_t attributes = 0;
};

// Variables added to a started program's environment, each "NAME=value";
// one of the same name that the program would inherit is replaced.
using EnvironmentChanges = std::vector<std::string>;

struct VersionInfo {
    std::uint32_t platformId = 0;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Drives and the Windows directory.
    virtual unsigned driveType(const std::string& root) = 0;
    virtual std::string windowsDirectory() = 0;

    // Files and folders.
    virtual std::uint32_t fileAttributes(const std::string& path) = 0;
    virtual bool setFileAttributes(const std::string& path, std::uint32_t attributes) = 0;
    virtual bool deleteFile(const std::string& path) = 0;
    // Returns 0 on success, otherwise the system error number.
    virtual std::uint32_t createDirectory(const std::string& path) = 0;
    virtual bool removeDirectory(const std::string& path) = 0;
    // The entries of a folder, "." and ".." left out; empty when it cannot be
    // read. Names come back as stored, whatever a path naming them would
    // make of them.
    virtual std::vector<FolderEntry> listFolder(const std::string& path) = 0;
    // Makes a file of a fresh name, ending in nameTail, in the user's
    // temporary folder and writes the bytes into it; an existing file or a
    // link of that name is never opened. Returns the file's full path. Throws
    // std::runtime_error with a readable text when that fails.
    virtual std::string writeTempFile(const std::string& nameTail, const std::string& bytes) = 0;

    // Processes. Every program starts in the system folder, so that none
    // holds on to, or looks for anything in, the folder the program was
    // started from (often a stick or a CD).
    // Starts program with the given command line in a hidden window. The
    // program is named by full path and never searched for.
    virtual HiddenStart startHidden(const std::string& program, const std::string& commandLine) = 0;
    // Starts program with the given command line, normally shown, with the
    // program's own environment changed as given. Returns the process, or
    // nullptr with the system error number in error.
    virtual std::unique_ptr<ChildProcess> startProcess(const std::string& program,
                                                       const std::string& commandLine,
                                                       const EnvironmentChanges& environment,
                                                       std::uint32_t& error) = 0;

    // Reads a REG_DWORD value under HKEY_CURRENT_USER. Empty when the key or
    // value is missing or is not a DWORD.
    virtual std::optional<std::uint32_t> readUserDword(const std::string& subKey,
                                                       const std::string& valueName) = 0;
    // The same under HKEY_LOCAL_MACHINE, from the system's own view of it (the
    // 64-bit one on 64-bit Windows, which Explorer reads); a REG_BINARY of
    // four bytes counts as well, as Explorer reads it (see DwordOf). Only
    // ever read.
    virtual std::optional<std::uint32_t> readMachineDword(const std::string& subKey,
                                                          const std::string& valueName) = 0;

    // Milliseconds since the system started, as a 32-bit counter that wraps
    // after 49.7 days; unlike the clock, it never moves when the time is set.
    virtual std::uint32_t tickCount() = 0;

    // The running system's version, as the version query reports it.
    virtual VersionInfo versionInfo() = 0;
};

}  // namespace mirvatol
