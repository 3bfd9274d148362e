// The busy state: while an action runs, the program takes no input and shows
// that it is at work.
#pragma once

#include <windows.h>

#include <vector>

namespace mirvatol {

// Posted to each of the program's windows when an action has ended.
constexpr UINT kBusyEnded = WM_APP + 1;

// While an action runs, the program takes no input, as a modal box does:
// every top-level window is disabled, and commands arriving meanwhile are
// dropped. The windows keep painting and show the wait cursor. Leaving the
// scope re-enables them, gives the focus back, and lets each window catch up
// with what it put off meanwhile.
class BusyScope {
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    static bool Active();

private:
    bool outermost_ = false;
    std::vector<HWND> disabled_;
    HWND focus_ = nullptr;
};

template <class Action>
auto RunAction(Action&& action) {
    BusyScope busy;
    return action();
}

}  // namespace mirvatol
