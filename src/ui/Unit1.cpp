#include "ui/Unit1.h"

#include <iterator>
#include <optional>

#include "immunize/DriveTable.h"
#include "immunize/Immunizer.h"
#include "platform/WindowsDirectory.h"
#include "resource.h"
#include "sysinfo/WindowsName.h"
#include "tweaks/ProcessLauncher.h"
#include "tweaks/RegTweak.h"
#include "ui/Unit2.h"
#include "platform/win32/RuntimeImports.h"
#include "ui/Text.h"
#include "ui/Tray.h"
#include "ui/Unit3.h"

#ifndef MIRVATOL_HOME_PAGE
#error "MIRVATOL_HOME_PAGE names the home page; the build sets it"
#endif

namespace mirvatol {

std::unique_ptr<TForm1> Form1;
std::string WinDir;

namespace {

DriveRootTable DriveRoots;
std::u16string WindowsName;
std::unique_ptr<ProcessLauncher> RegProcess;

constexpr char kHomePage[] = MIRVATOL_HOME_PAGE;
constexpr char kAdminNotice[] =
    "使用本扩展功能，您可能需要使用管理员权限运行本程序。如果你不是使用管理员权限运行的程序，"
    "请关闭程序并以管理员身份运行。如果你已经是用管理员身份运行，请忽略本消息";

}  // namespace

const DriveRootTable& RecordedDrives() { return DriveRoots; }

void SetRecordedDrives(const DriveRootTable& roots) { DriveRoots = roots; }

// What the apply and undo buttons do for each choice.
struct TForm1::ChoiceActions {
    Message (Immunizer::*allDrives)();
    Message (Immunizer::*selectedDrive)(const std::string& text);
    const RegTweak& autoRunTweak;
};

const TForm1::ChoiceActions TForm1::kApply = {&Immunizer::ImmunizeAll, &Immunizer::ImmunizeSelected,
                                              kAutoRunOff};
const TForm1::ChoiceActions TForm1::kUndo = {&Immunizer::CancelAll, &Immunizer::CancelSelected,
                                             kAutoRunRestore};

// clang-format off
const Window::ControlLayout TForm1::kControls[] = {
    // control                     kind                       left top width height  text                               tab         font enabled item image         event
    {Field(&TForm1::Image1),       ControlKind::Picture,     {  0,   0, 360, 88}, nullptr,                          kNoTabStop, 0, true,  0, IDR_BANNER_PNG, nullptr},
    {Field(&TForm1::Label2),       ControlKind::Label,       {112,  64, 133, 16}, "您正在使用的操作系统：",         kNoTabStop, 0, true,  0, 0, nullptr},
    {Field(&TForm1::Label3),       ControlKind::Label,       {248,  64,  88, 16}, "检测中...",                      kNoTabStop, 0, true,  0, 0, nullptr},
    {Field(&TForm1::RadioButton1), ControlKind::RadioButton, { 40,  96,  68, 19}, "选择磁盘",                       0,          0, true,  0, 0, On(&TForm1::RadioButton1Change)},
    {Field(&TForm1::ComboBox1),    ControlKind::ComboBox,    {200,  96, 104, 23}, "C:\\",                           4,          0, false, 15, 0, nullptr},
    {Field(&TForm1::RadioButton2), ControlKind::RadioButton, { 40, 128,  68, 19}, "全盘免疫",                       1,          0, true,  0, 0, On(&TForm1::RadioButton2Change)},
    {Field(&TForm1::RadioButton3), ControlKind::RadioButton, { 40, 160, 116, 19}, "禁止电脑自动运行",               5,          0, true,  0, 0, On(&TForm1::RadioButton3Change)},
    {Field(&TForm1::Button1),      ControlKind::Button,      { 40, 192, 112, 25}, "现在免疫",                       2,          0, false, 0, 0, On(&TForm1::Button1Click)},
    {Field(&TForm1::Button2),      ControlKind::Button,      {192, 192, 112, 25}, "取消免疫",                       3,          0, false, 0, 0, On(&TForm1::Button2Click)},
    {Field(&TForm1::Label1),       ControlKind::Label,       { 56, 232, 229, 16}, "MirvatolU盘病毒免疫工具- Build 88 - QV_Mirvatol", kNoTabStop, 0, true, 0, 0, On(&TForm1::Label1Click)},
    {Field(&TForm1::Button3),      ControlKind::Button,      { 40, 264, 112, 25}, "<<--快捷电脑配置",               6,          0, true,  0, 0, On(&TForm1::Button3Click)},
    {Field(&TForm1::Button4),      ControlKind::Button,      {192, 264, 112, 25}, "优盘病毒检测-->>",               7,          0, true,  0, 0, On(&TForm1::Button4Click)},
};
// clang-format on

const Window::FormLayout TForm1::kLayout = {
    "TForm1", "MirvatolU盘病毒免疫工具", {376, 173, 344, 300}, CloseAction::EndProgram,
    kControls, std::size(kControls)};

TForm1::TForm1(Platform& platform) : Window(kLayout), platform_(platform) {}

HWND TForm1::FindOpen() { return FindWindowW(Wide(kLayout.className).c_str(), Wide(kLayout.caption).c_str()); }

void TForm1::FormCreate() {
    DriveRoots = ScanDrives(platform_);
    for (const std::string& root : RecordedRoots(DriveRoots)) ComboBox1.AddItem(root);
    WinDir = ReadWindowsDirectory(platform_);
    WindowsName = GetWindowsName(platform_);
    Label3.SetText(WindowsName);
}

// A volume arrived or went away: the table and the list follow, and the
// all-drives actions treat the drives present now.
// A removable drive that arrived is checked at once, read only, unless the
// program in the notification area checks it.
void TForm1::FormDeviceChange() {
    const DriveRootTable before = DriveRoots;
    const DriveList list = Rescan(platform_, DriveRoots, ComboBox1.Text());
    ComboBox1.SetItems(list.items, list.text);
    if (JianCeForm && JianCeForm->Handle()) JianCeForm->DrivesChanged();
    if (TrayGuards()) return;
    for (const std::string& root : ArrivedRemovable(platform_, before, DriveRoots)) {
        CheckArrivedDrive(platform_, Handle(), root);
    }
}

void TForm1::RadioButton1Change() { SetChoiceStates(ListState::Enabled); }

void TForm1::RadioButton2Change() { SetChoiceStates(ListState::Disabled); }

void TForm1::RadioButton3Change() { SetChoiceStates(ListState::Unchanged); }

void TForm1::SetChoiceStates(ListState driveList) {
    if (driveList != ListState::Unchanged) ComboBox1.SetEnabled(driveList == ListState::Enabled);
    Button1.SetEnabled(true);
    Button2.SetEnabled(true);
}

void TForm1::Button1Click() { RunChoice(kApply); }

void TForm1::Button2Click() { RunChoice(kUndo); }

// The checked choice decides, in this order: all drives, the selected drive,
// AutoRun. With nothing checked nothing happens.
void TForm1::RunChoice(const ChoiceActions& actions) {
    if (RadioButton2.Checked()) {
        ShowMessage(RunAction([&] { return (Immunizer(platform_, DriveRoots, WinDir).*actions.allDrives)(); }));
    } else if (RadioButton1.Checked()) {
        const std::string text = ComboBox1.Text();
        ShowMessage(RunAction(
            [&] { return (Immunizer(platform_, DriveRoots, WinDir).*actions.selectedDrive)(text); }));
    } else if (RadioButton3.Checked()) {
        ShowInformation(
            RunAction([&] { return ApplyRegTweak(platform_, WinDir, actions.autoRunTweak, RegProcess); }));
    }
}

void TForm1::Button3Click() {
    const VersionInfo version = platform_.versionInfo();
    if (version.platformId == kPlatformNt && version.major >= 6) ShowInformation(kAdminNotice);
    CreateForm(kuaijieForm, Handle(), platform_).ShowInFront();
}

void TForm1::Button4Click() { CreateForm(JianCeForm, Handle(), platform_).ShowInFront(); }

void TForm1::Label1Click() {
    // Shell handlers may be COM objects: the thread joins an apartment the
    // first time it opens a page, and leaves it when the program ends.
    static const ComApartment apartment;
    // The shell is large and only the about line needs it: it is loaded the
    // first time the line is clicked.
    if (const auto shellExecute = Runtime<RuntimeImport::ShellExecuteA>()) {
        shellExecute(Handle(), "Open", kHomePage, nullptr, nullptr, SW_SHOWNORMAL);
    }
}

}  // namespace mirvatol
