// A stand-in program for the Wine tests. Every run leaves the marker file
// C:\markers\<own name>.txt with its full path, its command line, how it
// was asked to show its window and two variables of its environment: the
// compatibility layer it was started with, and SystemRoot, which every
// program needs to find. Planted under the name regedit.exe, a marker
// proves it ran. With "--sleep N", or MIRVATOL_STAND_IN_SLEEP=N in its
// environment, it then stays alive for N milliseconds.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include "WineSupport.h"

#include <cstdlib>
#include <cwchar>
#include <string>

using mirvatol::wine::Utf8;

int main() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring name = self;
    name = name.substr(name.find_last_of(L"\\/") + 1);
    name = name.substr(0, name.find_last_of(L'.'));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const std::string show = (startup.dwFlags & STARTF_USESHOWWINDOW)
                                 ? std::to_string(startup.wShowWindow)
                                 : std::string("default");
    const auto variable = [](const wchar_t* name) {
        wchar_t value[1024] = {};
        const DWORD length = GetEnvironmentVariableW(name, value, 1024);
        return length > 0 && length < 1024 ? Utf8(value) : std::string("(none)");
    };
    const std::string text = "path=" + Utf8(self) + "\r\ncommand=" + Utf8(GetCommandLineW()) +
                             "\r\nshow=" + show + "\r\ncompat_layer=" + variable(L"__COMPAT_LAYER") +
                             "\r\nsystemroot=" + variable(L"SystemRoot") + "\r\n";

    CreateDirectoryW(L"C:\\markers", nullptr);
    const std::wstring marker = L"C:\\markers\\" + name + L".txt";
    const HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }

    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; args && i + 1 < count; ++i) {
        if (std::wcscmp(args[i], L"--sleep") == 0) Sleep(static_cast<DWORD>(_wtoi(args[i + 1])));
    }
    LocalFree(args);
    const std::string sleep = variable(L"MIRVATOL_STAND_IN_SLEEP");
    if (sleep != "(none)") Sleep(static_cast<DWORD>(std::strtoul(sleep.c_str(), nullptr, 10)));
    return 0;
}
