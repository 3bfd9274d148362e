#include "guard/TraySettings.h"

#include <optional>
#include <vector>

#include "base/Utf.h"
#include "inspect/StickNames.h"
#include "pccheck/RegFile.h"
#include "platform/RegistryData.h"

namespace mirvatol {

namespace {

constexpr char kSettingsKeyLine[] = "[HKEY_CURRENT_USER\\Software\\Mirvatol]";
// A Run value is a command line; one longer than this is no value the
// program wrote, and is read without its data.
constexpr std::size_t kRunValueBytes = 64u << 10;
constexpr std::uint32_t kErrorFileNotFound = 2;

}  // namespace

const RegTweak kAutoGuardOn = {"autoguard.reg", kSettingsKeyLine, "\"AutoImmunize\"=dword:00000001",
                               "已经设置：新插入的U盘没有发现问题时，自动为它免疫。"};
const RegTweak kAutoGuardOff = {"unautoguard.reg", kSettingsKeyLine, "\"AutoImmunize\"=-",
                                "已经取消：新插入的U盘不再自动免疫。"};

std::string TrayCommand(const std::string& programPath) {
    return "\"" + programPath + "\" " + kTraySwitch;
}

ProgramPlace PlaceOf(Platform& platform, const std::string& programPath) {
    if (programPath.size() >= 2 && programPath[0] == '\\' && programPath[1] == '\\') return ProgramPlace::Network;
    if (programPath.size() < 3 || programPath[1] != ':' || programPath[2] != '\\') return ProgramPlace::Unknown;
    switch (platform.driveType(NormalizeRoot(programPath.substr(0, 1)))) {
        case kDriveFixed:
            return ProgramPlace::Local;
        case kDriveRemovable:
            return ProgramPlace::Removable;
        case kDriveCdRom:
            return ProgramPlace::CdRom;
        case kDriveRemote:
            return ProgramPlace::Network;
        case kDriveRamDisk:
            return ProgramPlace::RamDisk;
        default:
            return ProgramPlace::Unknown;
    }
}

const char* PlaceName(ProgramPlace place) {
    switch (place) {
        case ProgramPlace::Local:
            return "本机的磁盘";
        case ProgramPlace::Removable:
            return "可移动磁盘（U盘）";
        case ProgramPlace::CdRom:
            return "光盘";
        case ProgramPlace::Network:
            return "网络位置";
        case ProgramPlace::RamDisk:
            return "内存盘";
        case ProgramPlace::Unknown:
            break;
    }
    return "无法确定类型的位置";
}

namespace {

// The Run value, and what it starts when it could be read.
struct LogonReading {
    LogonValue kind;
    std::optional<StartCommand> command;
};

LogonReading ReadLogon(Platform& platform) {
    const RegistryValue value = platform.readRegistryValue(RegistryRoot::CurrentUser, kRunKey, kRunValueName,
                                                           kRunValueBytes);
    if (value.error == kErrorFileNotFound) return {LogonValue::None, std::nullopt};
    const std::optional<StartCommand> command = value.error == 0 ? StartCommandOf(platform, value) : std::nullopt;
    if (!command) return {LogonValue::Foreign, std::nullopt};
    if (SameStartCommand(*command, SplitStartCommand(TrayCommand(platform.programPath())))) {
        return {LogonValue::Own, command};
    }
    return {AsciiLower(command->arguments) == kTraySwitch ? LogonValue::Tray : LogonValue::Foreign, command};
}

}  // namespace

LogonValue ReadLogonValue(Platform& platform) { return ReadLogon(platform).kind; }

bool AutoGuardOn(Platform& platform) {
    const TweakValue value = ParseTweakValue(kAutoGuardOn);
    return platform.readUserDword(value.subKey, value.name) == value.data;
}

SettingResult SetStartAtLogon(Platform& platform, const std::string& winDir, bool on,
                              std::unique_ptr<ProcessLauncher>& slot) {
    const std::string program = platform.programPath();
    const char* fileName = on ? kLogonOnFile : kLogonOffFile;
    RegistryEdit edit{RegistryRoot::CurrentUser, kRunKey, kRunValueName, std::nullopt};
    if (on) {
        const ProgramPlace place = PlaceOf(platform, program);
        if (place != ProgramPlace::Local) {
            return {false, std::string(kLogonRefusedBefore) + PlaceName(place) + kLogonRefusedMiddle + program +
                               kLogonRefusedAfter};
        }
        const std::string data = Utf16LeOf(TrayCommand(program)) + std::string(2, '\0');
        edit.value = RegistryValue{kRunValueName, kRegSz, data, static_cast<std::uint32_t>(data.size()), 0};
    } else {
        const LogonReading reading = ReadLogon(platform);
        switch (reading.kind) {
            case LogonValue::None:
                return {true, kLogonOffDone};
            case LogonValue::Foreign: {
                const std::optional<StartCommand>& command = reading.command;
                const std::string shown = command ? (command->arguments.empty() ? command->program
                                                                                : command->program + " " +
                                                                                      command->arguments)
                                                  : std::string();
                return {false, std::string(kLogonForeignBefore) + shown + kLogonForeignAfter};
            }
            case LogonValue::Own:
            case LogonValue::Tray:
                break;
        }
    }
    if (!ImportRegistryFile(platform, winDir, fileName, RegistryImportBytes({edit}), slot)) {
        return {false, std::string(kTweakTimeoutBefore) + fileName + kTweakTimeoutAfter};
    }
    const LogonValue now = ReadLogonValue(platform);
    if (on ? now != LogonValue::Own : now != LogonValue::None) {
        return {false, std::string(kTweakNotSetBefore) + fileName + kTweakNotSetAfter};
    }
    return {true, on ? kLogonOnDone : kLogonOffDone};
}

SettingResult SetAutoGuard(Platform& platform, const std::string& winDir, bool on,
                           std::unique_ptr<ProcessLauncher>& slot) {
    const RegTweak& tweak = on ? kAutoGuardOn : kAutoGuardOff;
    const std::string message = ApplyRegTweak(platform, winDir, tweak, slot);
    return {message == tweak.SuccessMessage, message};
}

PcCheckInput WithOwnStartup(Platform& platform, PcCheckInput input) {
    const std::string program = platform.programPath();
    if (!program.empty()) {
        input.ownRunValue = kRunValueName;
        input.ownRunCommand = TrayCommand(program);
    }
    return input;
}

}  // namespace mirvatol
