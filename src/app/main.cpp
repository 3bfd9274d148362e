// Start-up: names the application, makes and shows the main window and runs
// the event loop until it is closed. The other two windows are made when
// they are first opened. Started with arguments, it runs one command instead
// and shows no window; with /tray alone, it runs in the notification area.
#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/ConsoleOutput.h"
#include "cli/Arguments.h"
#include "cli/CommandRun.h"
#include "platform/win32/Win32Platform.h"
#include "ui/ProcessSettings.h"
#include "ui/Text.h"
#include "ui/Tray.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Window.h"

namespace {

// One command of the command line, for scripts: nothing may wait for a
// person, so neither a window nor a box of the system's (a drive without a
// medium, a crash) comes up.
int RunCommandLine(const std::vector<std::string>& arguments) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    mirvatol::ConsoleOutput console;
    mirvatol::Win32Platform platform;
    try {
        return mirvatol::RunArguments(arguments, platform, console);
    } catch (...) {
        return mirvatol::kExitFailed;
    }
}
// /tray alone: the program in the notification area, not a command.
bool IsTray(const std::vector<std::string>& arguments) {
    const mirvatol::ParsedCommand parsed = mirvatol::ParseArguments(arguments);
    return parsed.error.empty() && parsed.command.action == mirvatol::Action::Tray;
}

int RunInTray() {
    mirvatol::Win32Platform platform;
    return mirvatol::RunTray(platform, []() -> std::unique_ptr<mirvatol::Platform> {
        return std::make_unique<mirvatol::Win32Platform>();
    });
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    using namespace mirvatol;
    // Before anything loads a library by name or touches a drive.
    ApplyProcessSettings();
    const std::vector<std::string> arguments = SplitCommandLine(Utf8(GetCommandLineW()));
    if (!arguments.empty()) return IsTray(arguments) ? RunInTray() : RunCommandLine(arguments);

    SetApplicationTitle(kApplicationTitle);
    InitializeControls();

    Win32Platform platform;
    int exitCode = 1;
    try {
        // The secondary windows are made the first time they are opened.
        CreateForm(Form1, nullptr, platform);
        Form1->Show(showCommand);
        exitCode = RunMessageLoop();
    } catch (const std::exception& error) {
        ShowErrorReport(nullptr, error.what());
    }

    // The windows go before the platform they use.
    JianCeForm.reset();
    kuaijieForm.reset();
    Form1.reset();
    return exitCode;
}
