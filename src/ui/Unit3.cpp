#include "ui/Unit3.h"

#include <iterator>

namespace mirvatol {

std::unique_ptr<TJianCeForm> JianCeForm;

// clang-format off
const Window::ControlLayout TJianCeForm::kControls[] = {
    // control                    kind                left top  width height  text                        tab         font enabled item image event
    {Field(&TJianCeForm::Label1), ControlKind::Label, {8, 240, 205, 23}, "暂不开放本功能，敬请期待", kNoTabStop, -17, true, 0, 0, nullptr},
};
// clang-format on

const Window::FormLayout TJianCeForm::kLayout = {
    "TJianCeForm", "预先检测您的U盘", {737, 175, 229, 301}, CloseAction::Hide,
    kControls, std::size(kControls)};

TJianCeForm::TJianCeForm() : Window(kLayout) {}

}  // namespace mirvatol
