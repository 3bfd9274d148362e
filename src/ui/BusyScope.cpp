#include "ui/BusyScope.h"

#include "ui/Window.h"

namespace mirvatol {

namespace {

bool busy = false;

// The program's window under the mouse, or null.
HWND ProgramWindowUnderMouse(POINT& at) {
    if (!GetCursorPos(&at)) return nullptr;
    const HWND under = WindowFromPoint(at);
    return under && Window::IsProgramWindow(GetAncestor(under, GA_ROOT)) ? under : nullptr;
}

// Shows the cursor that the program's window under the mouse asks for now,
// without waiting for the mouse to move.
void RefreshCursor() {
    POINT at{};
    if (const HWND under = ProgramWindowUnderMouse(at)) {
        const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
        SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                     MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
    }
}

}  // namespace

BusyScope::BusyScope() {
    if (busy) return;  // the outer scope does the work
    busy = true;
    outermost_ = true;
    focus_ = GetFocus();
    POINT at{};
    if (ProgramWindowUnderMouse(at)) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    for (const HWND window : Window::ProgramWindows()) {
        if (IsWindowEnabled(window)) {
            EnableWindow(window, FALSE);
            disabled_.push_back(window);
        }
    }
}

BusyScope::~BusyScope() {
    if (!outermost_) return;
    for (const HWND window : disabled_) {
        if (IsWindow(window)) EnableWindow(window, TRUE);
    }
    busy = false;
    if (focus_ && IsWindow(focus_) && GetAncestor(focus_, GA_ROOT) == GetActiveWindow()) {
        SetFocus(focus_);
    }
    RefreshCursor();
    for (const HWND window : Window::ProgramWindows()) PostMessageW(window, kBusyEnded, 0, 0);
}

bool BusyScope::Active() { return busy; }

}  // namespace mirvatol
