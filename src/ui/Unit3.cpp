#include "ui/Unit3.h"

#include <iterator>

#include "immunize/DriveTable.h"
#include "ui/Unit1.h"

namespace mirvatol {

std::unique_ptr<TJianCeForm> JianCeForm;

namespace {

constexpr char kChooseDrive[] = "请先选择或输入要检测的磁盘，例如 E:\\";

const std::vector<ListColumn> kReportColumns = {
    {"问题", 200},
    {"位置", 190},
    {"建议", 100},
};

}  // namespace

// clang-format off
const Window::ControlLayout TJianCeForm::kControls[] = {
    // control                       kind                    left top width height  text          tab         font enabled item image event
    {Field(&TJianCeForm::Label2),    ControlKind::Label,    {  8,  13,  76, 16}, "检测的磁盘：", kNoTabStop, 0, true,  0, 0, nullptr},
    {Field(&TJianCeForm::ComboBox1), ControlKind::ComboBox, { 88,  9, 104, 23}, "",              0,          0, true, 15, 0, nullptr},
    {Field(&TJianCeForm::Button1),   ControlKind::Button,   {204,  8, 100, 25}, "开始检测",      1,          0, true,  0, 0, On(&TJianCeForm::Button1Click)},
    {Field(&TJianCeForm::ListView1), ControlKind::ListView, {  8, 42, 504, 246}, nullptr,        2,          0, true,  0, 0, nullptr},
    {Field(&TJianCeForm::Label1),    ControlKind::Label,    {  8, 296, 504, 16}, "",             kNoTabStop, 0, true,  0, 0, nullptr},
};
// clang-format on

const Window::FormLayout TJianCeForm::kLayout = {
    "TJianCeForm", "预先检测您的U盘", {737, 175, 520, 320}, CloseAction::Hide,
    kControls, std::size(kControls)};

TJianCeForm::TJianCeForm(Platform& platform) : Window(kLayout), platform_(platform) {}

void TJianCeForm::FormCreate() {
    ListView1.SetColumns(kReportColumns);
    DrivesChanged();
}

void TJianCeForm::DrivesChanged() {
    const DriveList list = CheckDriveList(platform_, RecordedDrives(), ComboBox1.Text());
    ComboBox1.SetItems(list.items, list.text);
}

void TJianCeForm::ShowReport(const StickReport& report) {
    ComboBox1.SetItems(CheckDriveList(platform_, RecordedDrives(), report.root).items, report.root);
    ListView1.SetRows(ReportRows(report));
    Label1.SetText(SummaryOf(report));
}

void TJianCeForm::Button1Click() {
    const std::string root = CheckRootOf(ComboBox1.Text());
    if (root.empty()) {
        ShowInformation(kChooseDrive);
        return;
    }
    ShowReport(RunCheck(platform_, root));
}

StickReport RunCheck(Platform& platform, const std::string& root) {
    return RunAction([&] {
        StickReport report;
        platform.runWhilePainting([&] { report = CheckStick(platform, root); });
        return report;
    });
}

void CheckArrivedDrive(Platform& platform, HWND owner, const std::string& root) {
    const StickReport report = RunCheck(platform, root);
    if (ProblemCount(report) == 0) return;
    TJianCeForm& form = CreateForm(JianCeForm, owner, platform);
    form.ShowReport(report);
    form.ShowInFront();
}

}  // namespace mirvatol
