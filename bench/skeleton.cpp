// The third baseline: the program's main window and nothing else. The same
// window class and layout table as the program (TForm1's, so that the two
// cannot drift apart), the same controls at the same places in the message
// font with visual styles, the program's manifest; but no banner decoded (its
// place stays plain), no drive scan, no version asked, no secondary window,
// none of the start-up settings. What the program costs beyond it is the
// program's own.
#include <windows.h>

#include "platform/win32/Win32Platform.h"
#include "ui/Unit1.h"
#include "ui/Window.h"

namespace {

class Skeleton : public mirvatol::TForm1 {
public:
    using TForm1::TForm1;

protected:
    void FormCreate() override {}
    void FormDeviceChange() override {}
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    using namespace mirvatol;
    SetApplicationTitle(kApplicationTitle);
    InitializeControls();
    Window::SetPicturesDrawn(false);
    // Never asked anything: the window's handlers do not run here.
    Win32Platform platform;
    Skeleton window(platform);
    window.Create(nullptr);
    window.Show(showCommand);
    return RunMessageLoop();
}
