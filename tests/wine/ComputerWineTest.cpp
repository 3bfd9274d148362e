// The computer check's calls of the Win32 platform layer against the real
// system under Wine (tests/wine/run.sh, case "computer"): registry values of
// any type and size within bounds, the processes with their programs and
// command lines, ending one that is still the one listed, the user's folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WineSupport.h"
#include "platform/RegistryData.h"
#include "platform/win32/Win32Platform.h"

namespace mirvatol {
namespace {

using namespace wine;

constexpr char kKey[] = "Software\\MirvatolComputerTest";

void SetValue(HKEY key, const std::wstring& name, DWORD type, const std::string& data) {
    ASSERT_EQ(RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, type,
                             reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
}

std::string Utf16(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

TEST(ComputerCalls, RegistryValuesOfAnyTypeAndSizeWithinBounds) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Wide(kKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    for (int i = 0; i < 3000; ++i) SetValue(key, L"v" + std::to_wstring(i), REG_SZ, Utf16(L"x"));
    SetValue(key, L"启动项", REG_EXPAND_SZ, Utf16(L"%APPDATA%\\中.vbs"));
    SetValue(key, L"", REG_SZ, Utf16(L"default"));
    SetValue(key, L"big", REG_BINARY, std::string(200000, 'b'));
    SetValue(key, L"odd", 0x1234, "abc");
    RegCloseKey(key);

    Win32Platform platform;
    const RegistryListing all = platform.listRegistryValues(RegistryRoot::CurrentUser, kKey, 10000, 64 << 10);
    ASSERT_EQ(all.error, 0u);
    EXPECT_TRUE(all.complete);
    ASSERT_EQ(all.values.size(), 3004u);
    int seen = 0;
    for (const RegistryValue& value : all.values) {
        if (value.name == "启动项") {
            ++seen;
            EXPECT_EQ(value.type, kRegExpandSz);
            EXPECT_EQ(value.data, Utf16(L"%APPDATA%\\中.vbs"));
        } else if (value.name == "big") {
            ++seen;
            EXPECT_EQ(value.error, 234u);  // larger than asked: no data
            EXPECT_EQ(value.size, 200000u);
            EXPECT_TRUE(value.data.empty());
        } else if (value.name == "odd") {
            ++seen;
            EXPECT_EQ(value.type, 0x1234u);
            EXPECT_EQ(value.data, "abc");
        } else if (value.name.empty()) {
            ++seen;
            EXPECT_EQ(value.data, Utf16(L"default"));
        }
    }
    EXPECT_EQ(seen, 4);

    const RegistryListing some = platform.listRegistryValues(RegistryRoot::CurrentUser, kKey, 100, 64 << 10);
    EXPECT_EQ(some.values.size(), 100u);
    EXPECT_FALSE(some.complete);

    EXPECT_EQ(platform.readRegistryValue(RegistryRoot::CurrentUser, kKey, "启动项", 1024).type, kRegExpandSz);
    EXPECT_EQ(platform.readRegistryValue(RegistryRoot::CurrentUser, kKey, "big", 1 << 20).data.size(), 200000u);
    EXPECT_EQ(platform.readRegistryValue(RegistryRoot::CurrentUser, kKey, "none", 1024).error, 2u);
    EXPECT_EQ(platform.readRegistryValue(RegistryRoot::CurrentUser, "Software\\NoSuchKeyHere", "x", 1024).error, 2u);
    EXPECT_EQ(platform.listRegistryValues(RegistryRoot::LocalMachine, "Software\\NoSuchKeyHere", 10, 10).error, 2u);
    RegDeleteTreeW(HKEY_CURRENT_USER, Wide(kKey).c_str());
}

std::string OwnFolder() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return Utf8(path.substr(0, path.find_last_of(L'\\') + 1));
}

TEST(ComputerCalls, ProcessesTheirProgramsAndCommandLinesAndEndingOne) {
    const std::string program = OwnFolder() + "stand_in.exe";
    const std::wstring line = L"stand_in.exe --sleep 30000 \"C:\\x y\\中文.vbs\"";
    std::vector<wchar_t> writable(line.begin(), line.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(Wide(program).c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &info));
    CloseHandle(info.hThread);
    Sleep(500);

    Win32Platform platform;
    ProcessEntry found;
    bool self = false;
    for (const ProcessEntry& process : platform.listProcesses()) {
        if (process.id == info.dwProcessId) found = process;
        self |= process.id == GetCurrentProcessId() && !process.imagePath.empty();
    }
    EXPECT_FALSE(self) << "the program's own process is listed by name only";
    ASSERT_EQ(found.id, info.dwProcessId);
    EXPECT_EQ(found.name, "stand_in.exe");
    EXPECT_EQ(found.imagePath, program);
    EXPECT_TRUE(found.commandLineRead);
    EXPECT_EQ(found.commandLine, Utf8(line));
    EXPECT_NE(found.started, 0u);

    // Another creation time: another process that got the id.
    ProcessEntry other = found;
    other.started += 1;
    EXPECT_EQ(platform.endProcess(other), kErrorProcessReplaced);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(platform.endProcess(found), 0u);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(info.hProcess);
}

TEST(ComputerCalls, TheUsersFoldersAndEnvironment) {
    Win32Platform platform;
    EXPECT_EQ(platform.knownFolder(KnownFolder::AppData), platform.expandEnvironment("%APPDATA%"));
    EXPECT_EQ(platform.knownFolder(KnownFolder::Profile), platform.expandEnvironment("%USERPROFILE%"));
    for (const KnownFolder folder : {KnownFolder::LocalAppData, KnownFolder::Temp, KnownFolder::ProgramData,
                                     KnownFolder::Startup, KnownFolder::CommonStartup}) {
        const std::string path = platform.knownFolder(folder);
        EXPECT_EQ(path.substr(1, 2), ":\\") << path;
        EXPECT_NE(path.back(), '\\') << path;
    }
    EXPECT_EQ(platform.expandEnvironment("%NO_SUCH_NAME_HERE%\\中"), "%NO_SUCH_NAME_HERE%\\中");
    // Wine runs every program with the administrators' group in force.
    EXPECT_TRUE(platform.runsAsAdministrator());
}

}  // namespace
}  // namespace mirvatol
