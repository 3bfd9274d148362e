// The quick-configuration window: four buttons that show or hide file name
// extensions and hidden files for the current user, and why that helps.
#pragma once

#include <memory>

#include "platform/Platform.h"
#include "tweaks/RegTweak.h"
#include "ui/Window.h"

namespace mirvatol {

class TkuaijieForm : public Window {
public:
    explicit TkuaijieForm(Platform& platform);

private:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Apply(const RegTweak& tweak);

    Platform& platform_;
    Control Button1;
    Control Button2;
    Control Button3;
    Control Button4;
    Control Label1;
    Control Label2;

    static const ControlLayout kControls[];
    static const FormLayout kLayout;
};

extern std::unique_ptr<TkuaijieForm> kuaijieForm;

}  // namespace mirvatol
