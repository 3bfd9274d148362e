// An in-memory stand-in for the Windows services: drive letters with types,
// a file tree with attributes, a per-user registry, and the commands started.
// The hidden command interpreter and the registry editor act on this model
// the way the real programs would for the commands the program gives them.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace mirvatol::testing {

struct FakeDrive {
    unsigned type = kDriveFixed;
    bool mediumPresent = true;
    bool readOnly = false;
};

struct StartedCommand {
    std::string program;
    std::string commandLine;
    bool hidden = false;
    EnvironmentChanges environment;
};

class FakePlatform : public Platform {
public:
    // The model.
    std::map<char, FakeDrive> drives;
    std::string windowsDir = "C:\\WINDOWS";
    std::map<std::string, std::uint32_t> entries;  // path -> attributes
    std::set<std::string> lockedFolders;  // nothing can be made or removed inside these
    std::set<std::string> inUse;  // files another program holds open: they cannot be deleted
    std::map<std::string, std::string> fileBytes;  // written files still there
    std::string tempDir = "C:\\Documents and Settings\\用户\\Local Settings\\Temp\\";
    std::map<std::string, std::uint32_t> userDwords;  // "subkey|name" -> data
    std::map<std::string, std::uint32_t> machineDwords;  // the same, HKEY_LOCAL_MACHINE
    VersionInfo version;
    bool tempDirReadOnly = false;

    // How started programs behave.
    int hiddenStartCode = 33;              // what every hidden start returns
    std::set<std::string> hangingCommands; // command lines that never end
    bool hangAll = false;
    std::map<std::string, unsigned> commandRunMs;  // how long a hidden command runs; 0 if not listed
    std::uint32_t ticks = 0;               // the tick count; waits move it on
    std::uint32_t startProcessError = 0;   // nonzero: startProcess fails with it
    bool registryEditorImports = true;     // false: the editor ends, changing nothing
    bool registryEditorHangs = false;

    // What happened.
    std::vector<StartedCommand> started;
    std::vector<std::string> driveTypeQueries;
    std::vector<unsigned> waitBounds;      // the bound of each wait for a started program
    std::vector<std::string> terminated;   // command lines of the programs ended
    std::vector<std::pair<std::string, std::string>> tempWrites;  // path and bytes of each temporary file

    void addDrive(char letter, unsigned type) { drives[letter].type = type; }
    void addFile(const std::string& path, std::uint32_t attributes = kFileAttributeNormal) {
        entries[path] = attributes;
    }
    void addFolder(const std::string& path) { entries[path] = kFileAttributeDirectory; }
    bool isFolder(const std::string& path) const;
    bool isFile(const std::string& path) const;
    std::vector<std::string> commandLines() const;
    static std::string RegistryKey(const std::string& subKey, const std::string& name);

    // Platform
    unsigned driveType(const std::string& root) override;
    std::string windowsDirectory() override { return windowsDir; }
    std::uint32_t fileAttributes(const std::string& path) override;
    bool setFileAttributes(const std::string& path, std::uint32_t attributes) override;
    bool deleteFile(const std::string& path) override;
    std::uint32_t createDirectory(const std::string& path) override;
    bool removeDirectory(const std::string& path) override;
    std::vector<FolderEntry> listFolder(const std::string& path) override;
    std::string writeTempFile(const std::string& nameTail, const std::string& bytes) override;
    HiddenStart startHidden(const std::string& program, const std::string& commandLine) override;
    std::unique_ptr<ChildProcess> startProcess(const std::string& program,
                                               const std::string& commandLine,
                                               const EnvironmentChanges& environment,
                                               std::uint32_t& error) override;
    std::optional<std::uint32_t> readUserDword(const std::string& subKey,
                                               const std::string& valueName) override;
    std::optional<std::uint32_t> readMachineDword(const std::string& subKey,
                                                  const std::string& valueName) override;
    std::uint32_t tickCount() override { return ticks; }
    VersionInfo versionInfo() override { return version; }

private:
    const FakeDrive* driveOf(const std::string& path) const;
    bool hasChildren(const std::string& path) const;
    void runCommandInterpreter(const std::string& commandLine);
    void runRegistryEditor(const std::string& commandLine);
};

}  // namespace mirvatol::testing
