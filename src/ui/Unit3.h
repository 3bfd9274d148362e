// The detection window: a placeholder for a USB-drive check that is not
// offered yet.
#pragma once

#include <memory>

#include "ui/Window.h"

namespace mirvatol {

class TJianCeForm : public Window {
public:
    TJianCeForm();

private:
    Control Label1;

    static const ControlLayout kControls[];
    static const FormLayout kLayout;
};

extern std::unique_ptr<TJianCeForm> JianCeForm;

}  // namespace mirvatol
