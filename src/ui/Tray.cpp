#include "ui/Tray.h"

#include <windows.h>
#include <dbt.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "guard/Arrival.h"
#include "guard/TraySettings.h"
#include "immunize/DriveTable.h"
#include "immunize/Immunizer.h"
#include "inspect/StickCheck.h"
#include "platform/WindowsDirectory.h"
#include "ui/BusyScope.h"
#include "ui/Handles.h"
#include "platform/win32/RuntimeImports.h"
#include "ui/Text.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"
#include "ui/Window.h"

namespace mirvatol {

namespace {

// The session's named objects ("Local\": this logon session's, not another
// user's on the same computer). The first says the program runs in the
// notification area; the second that it checks arriving sticks, not paused.
constexpr wchar_t kInstanceName[] = L"Local\\Mirvatol.Tray";
constexpr wchar_t kGuardingName[] = L"Local\\Mirvatol.Guarding";

constexpr UINT kIconMessage = WM_APP + 2;   // the icon's clicks and keys, from the shell
constexpr UINT kStickChecked = WM_APP + 3;  // a check in the background has ended
constexpr UINT kIconId = 1;
// The shell may be too busy to take the icon at logon; a few more tries,
// then only the taskbar's announcement that it was made anew.
constexpr UINT_PTR kAddIconTimer = 1;
constexpr UINT kAddIconRetryMs = 2000;
constexpr int kAddIconTries = 5;
// At the end, how long the checks still running get to stop.
constexpr DWORD kChecksEndMs = 3000;
// Vista's ChangeWindowMessageFilter: let the message through.
constexpr DWORD kMessageFilterAdd = 1;
constexpr UINT kBalloonTimeoutMs = 10000;

constexpr char kGuardingTip[] = "U盘病毒免疫器：正在后台守护U盘";
constexpr char kPausedTip[] = "U盘病毒免疫器：已暂停守护";
constexpr char kPausedBalloon[] = "已暂停守护：插入的U盘不会被检测，直到您选择“继续守护”。";
constexpr char kResumedBalloon[] = "已继续守护：每个插入的U盘都会在后台检测。";
constexpr char kCannotOpenBefore[] = "无法打开主窗口（错误 ";
constexpr char kCannotOpenAfter[] = "）。";

enum MenuItem : UINT { kSeparator, kOpen, kCheckPc, kAutoGuard, kPause, kResume, kExit };
struct MenuRow {
    MenuItem item;
    const char* text;
};
// The icon's menu, top to bottom; 暂停守护 and 继续守护 take turns.
constexpr MenuRow kMenu[] = {
    {kOpen, "打开(&O)"},
    {kCheckPc, "检测本机(&C)"},
    {kSeparator, nullptr},
    {kAutoGuard, "自动免疫新插入的U盘(&A)"},
    {kPause, "暂停守护(&P)"},
    {kResume, "继续守护(&R)"},
    {kSeparator, nullptr},
    {kExit, "退出(&X)"},
};

using UniqueHandle = Owned<HANDLE, CloseHandle>;
using UniqueMenu = Owned<HMENU, DestroyMenu>;

// Whether a named object of the session is there: one made by a program
// with more rights than this one cannot be opened, but is there.
bool SessionObjectThere(HANDLE opened) {
    if (opened) {
        CloseHandle(opened);
        return true;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

// Copies a text into a fixed field of the icon's record, cut to fit.
template <std::size_t N>
void CopyInto(wchar_t (&field)[N], const std::string& utf8) {
    const std::wstring text = Wide(utf8);
    const std::size_t length = std::min(text.size(), N - 1);
    std::wmemcpy(field, text.data(), length);
    field[length] = L'\0';
}

// The common controls the detection window needs, registered the first time
// it comes up: the program in the notification area starts without them.
void PrepareControls() {
    static bool prepared = false;
    if (!prepared) InitializeControls();
    prepared = true;
}

// One check of an arriving stick, on a thread of its own.
struct Check {
    // Set before the thread starts; stop is set later from the window's
    // thread, when the stick goes or the program ends.
    std::string root;
    unsigned number = 0;
    HWND window = nullptr;
    DriveRootTable drives{};
    std::string winDir;
    PlatformMaker makePlatform = nullptr;
    std::atomic<bool> stop{false};
    // Written by the thread, and read by the window's thread once the check
    // has been posted, the thread's last act.
    StickReport report;
    Arrival arrival = Arrival::Drop;
    Immunizer::Outcome outcome = Immunizer::Outcome::Done;
    // The window's thread's own.
    UniqueHandle thread;
};

// Checks the stick, read only, with a platform of its own, decides what it
// gets, gives it the guard when that is what it gets, and posts the check to
// the window. It touches no window.
DWORD WINAPI CheckAside(void* parameter) {
    Check& check = *static_cast<Check*>(parameter);
    try {
        const std::unique_ptr<Platform> platform = check.makePlatform();
        CheckProgress progress;
        progress.stop = &check.stop;
        check.report = CheckStick(*platform, check.root, CheckLimits{}, progress);
        // Asked after the check: a stick pulled out meanwhile, or another one
        // in its place, is no longer the stick checked.
        const VolumeState volume = platform->stickVolume(check.root);
        Immunizer immunizer(*platform, check.drives, check.winDir);
        // Read at each arrival: the quick-configuration window, or another
        // program's, may have changed it.
        const GuardChoices choices{AutoGuardOn(*platform)};
        const bool clean = check.report.error == 0 && ProblemCount(check.report) == 0;
        const bool guarded = choices.autoGuard && clean && immunizer.Guarded(check.root);
        check.arrival = WhatArrivalGets(
            StateAfterCheck(check.report, volume.error, volume.serial, volume.readOnly, guarded), choices);
        if (check.arrival == Arrival::Guard) {
            if (check.stop) {
                check.arrival = Arrival::Drop;
            } else {
                immunizer.ImmunizeSelected(check.root);
                check.outcome = immunizer.Results().empty() ? Immunizer::Outcome::Failed
                                                            : immunizer.Results().front().outcome;
            }
        }
    } catch (...) {
        // Out of memory, most likely: said as a stick that could not be read.
        check.report.root = check.root;
        check.report.error = ERROR_NOT_ENOUGH_MEMORY;
        check.arrival = Arrival::Unreadable;
    }
    PostMessageW(check.window, kStickChecked, 0, reinterpret_cast<LPARAM>(&check));
    return 0;
}

// The hidden top-level window that holds the icon. A message-only window
// would not do: the broadcasts of arriving drives, of the taskbar made anew
// and of the session's end reach top-level windows only.
class TTrayForm : public Window {
public:
    TTrayForm(Platform& platform, PlatformMaker makePlatform)
        : Window(kLayout),
          platform_(platform),
          makePlatform_(makePlatform),
          taskbarCreated_(RegisterWindowMessageW(L"TaskbarCreated")) {}
    ~TTrayForm() override { Stop(); }

protected:
    void FormCreate() override;
    void FormDeviceChange() override;
    bool FormMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    NOTIFYICONDATAW IconData(UINT flags) const;
    bool Notify(DWORD action, NOTIFYICONDATAW& data) const;
    void AddIcon();
    void UpdateTip();
    void ShowBalloon(const Balloon& balloon);
    void OnIcon(UINT event);
    void ShowMenu();
    void Open();
    void CheckThisComputer();
    void SetPaused(bool paused);
    void ToggleAutoGuard();
    void NoteDevices(WPARAM event, LPARAM data);
    void StartCheck(const std::string& root);
    void StopCheck(const std::string& root);
    void CheckEnded(Check* check);
    void ShowFindings(const StickReport& report);
    void ShowAgain();
    bool Busy() const;
    void Stop();

    Platform& platform_;
    const PlatformMaker makePlatform_;
    const UINT taskbarCreated_;
    HICON icon_ = nullptr;  // shared: the system frees it
    bool iconAdded_ = false;
    bool versionSet_ = false;  // the shell sends NIN_SELECT and WM_CONTEXTMENU
    int addTries_ = 0;
    bool paused_ = false;
    bool stopped_ = false;
    UniqueHandle guarding_;
    DriveRootTable drives_{};
    // Letters announced since the drives were last scanned.
    std::uint32_t arrived_ = 0;
    std::uint32_t removed_ = 0;
    ArrivalChecks numbers_;
    std::vector<std::unique_ptr<Check>> checks_;
    // Findings the check window could not take when they came: it was busy.
    std::optional<StickReport> pending_;
    std::unique_ptr<ProcessLauncher> editor_;

    static const FormLayout kLayout;
};

const Window::FormLayout TTrayForm::kLayout = {"TMirvatolTray", kApplicationTitle, {0, 0, 120, 40},
                                               CloseAction::EndProgram, nullptr, 0};

void TTrayForm::FormCreate() {
    // The icon first: everything else can come a moment later.
    AddIcon();
    if (const auto allow = Runtime<RuntimeImport::ChangeWindowMessageFilter>()) {
        // A program with more rights than Explorer hears of a new taskbar
        // only when it lets the announcement through.
        allow(taskbarCreated_, kMessageFilterAdd);
    }
    guarding_.reset(CreateEventW(nullptr, TRUE, FALSE, kGuardingName));
    WinDir = ReadWindowsDirectory(platform_);
    drives_ = ScanDrives(platform_);
    SetRecordedDrives(drives_);
    // The sticks already there when the user logs on are checked too.
    for (const std::string& root : ArrivedRemovable(platform_, DriveRootTable{}, drives_)) StartCheck(root);
}

NOTIFYICONDATAW TTrayForm::IconData(UINT flags) const {
    NOTIFYICONDATAW data{};
    // The size Windows XP reads, balloons included; every later version
    // takes it too.
    data.cbSize = NOTIFYICONDATAW_V2_SIZE;
    data.hWnd = Handle();
    data.uID = kIconId;
    data.uFlags = flags;
    data.uCallbackMessage = kIconMessage;
    data.hIcon = icon_;
    CopyInto(data.szTip, paused_ ? kPausedTip : kGuardingTip);
    return data;
}

bool TTrayForm::Notify(DWORD action, NOTIFYICONDATAW& data) const {
    const auto notify = Runtime<RuntimeImport::Shell_NotifyIconW>();
    return notify && notify(action, &data);
}

// Adds the icon, or adds it again after the taskbar was made anew.
void TTrayForm::AddIcon() {
    KillTimer(Handle(), kAddIconTimer);
    if (!icon_) {
        icon_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                              LR_SHARED));
    }
    NOTIFYICONDATAW data = IconData(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    // A taskbar made anew has none of the old icons; one that only says so
    // may still have it.
    if (iconAdded_) Notify(NIM_DELETE, data);
    iconAdded_ = Notify(NIM_ADD, data);
    if (!iconAdded_) {
        if (++addTries_ < kAddIconTries) SetTimer(Handle(), kAddIconTimer, kAddIconRetryMs, nullptr);
        return;
    }
    addTries_ = 0;
    data.uVersion = NOTIFYICON_VERSION;
    versionSet_ = Notify(NIM_SETVERSION, data);
}

void TTrayForm::UpdateTip() {
    NOTIFYICONDATAW data = IconData(NIF_TIP);
    if (iconAdded_) Notify(NIM_MODIFY, data);
}

void TTrayForm::ShowBalloon(const Balloon& balloon) {
    NOTIFYICONDATAW data = IconData(NIF_INFO);
    CopyInto(data.szInfo, balloon.text);
    CopyInto(data.szInfoTitle, kApplicationTitle);
    data.uTimeout = kBalloonTimeoutMs;
    data.dwInfoFlags = balloon.warning ? NIIF_WARNING : NIIF_INFO;
    if (iconAdded_) Notify(NIM_MODIFY, data);
}

bool TTrayForm::FormMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == taskbarCreated_ && message != 0) {
        addTries_ = 0;
        AddIcon();  // the icon it had is deleted first, should the shell still show it
        result = 0;
        return true;
    }
    switch (message) {
        case kIconMessage:
            // NOTIFYICON_VERSION: the event alone, in lParam.
            OnIcon(static_cast<UINT>(LOWORD(lParam)));
            result = 0;
            return true;
        case kStickChecked:
            CheckEnded(reinterpret_cast<Check*>(lParam));
            result = 0;
            return true;
        case WM_TIMER:
            if (wParam != kAddIconTimer) return false;
            AddIcon();
            result = 0;
            return true;
        case WM_DEVICECHANGE:
            NoteDevices(wParam, lParam);
            return false;  // the window layer runs FormDeviceChange, or puts it off
        case kBusyEnded:
            if (pending_ && !Busy()) ShowFindings(*pending_);
            return false;
        case WM_QUERYENDSESSION:
            result = TRUE;
            return true;
        case WM_ENDSESSION:
            // The session ends: nothing may be left half done, and Windows
            // may end the process once this returns.
            if (wParam) {
                Stop();
                PostQuitMessage(0);
            }
            result = 0;
            return true;
        case WM_DESTROY:
            Stop();
            return false;
        default:
            return false;
    }
}

// Which letters a volume arrived at or left, for the scan that follows: a
// card put into a reader arrives at a letter that was there before.
void TTrayForm::NoteDevices(WPARAM event, LPARAM data) {
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (!header || header->dbch_devicetype != DBT_DEVTYP_VOLUME) return;
    const DWORD letters = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(data)->dbcv_unitmask;
    if (event == DBT_DEVICEARRIVAL) arrived_ |= letters;
    if (event == DBT_DEVICEREMOVECOMPLETE) removed_ |= letters;
}

// The drives anew: checks of sticks that went stop and count no more; each
// removable drive that arrived gets a check, unless the guard is paused.
void TTrayForm::FormDeviceChange() {
    const DriveRootTable before = drives_;
    drives_ = ScanDrives(platform_);
    SetRecordedDrives(drives_);
    if (JianCeForm && JianCeForm->Handle()) JianCeForm->DrivesChanged();
    for (int slot = 0; slot < kDriveSlots; ++slot) {
        if (!before[slot].empty() && (before[slot] != drives_[slot] || (removed_ >> slot & 1))) StopCheck(before[slot]);
    }
    std::vector<std::string> arrived = ArrivedRemovable(platform_, before, drives_);
    for (int slot = 0; slot < kDriveSlots; ++slot) {
        const std::string& root = drives_[slot];
        if ((arrived_ >> slot & 1) && !root.empty() && std::find(arrived.begin(), arrived.end(), root) == arrived.end() &&
            platform_.driveType(root) == kDriveRemovable) {
            arrived.push_back(root);
        }
    }
    arrived_ = removed_ = 0;
    if (paused_) return;
    for (const std::string& root : arrived) StartCheck(root);
}

void TTrayForm::StartCheck(const std::string& root) {
    StopCheck(root);
    auto check = std::make_unique<Check>();
    check->root = root;
    check->number = numbers_.Started(root);
    check->window = Handle();
    check->drives = drives_;
    check->winDir = WinDir;
    check->makePlatform = makePlatform_;
    check->thread.reset(CreateThread(nullptr, 0, CheckAside, check.get(), 0, nullptr));
    if (!check->thread) {
        numbers_.Finished(root, check->number);
        return;
    }
    checks_.push_back(std::move(check));
}

// The stick at root went, or another check takes over: the one under way
// stops at its next step, and its report is dropped when it comes.
void TTrayForm::StopCheck(const std::string& root) {
    numbers_.Removed(root);
    for (const std::unique_ptr<Check>& check : checks_) {
        if (check->root == root) check->stop = true;
    }
    if (pending_ && pending_->root == root) pending_.reset();
}

void TTrayForm::CheckEnded(Check* check) {
    const auto found = std::find_if(checks_.begin(), checks_.end(),
                                    [check](const std::unique_ptr<Check>& one) { return one.get() == check; });
    if (found == checks_.end()) return;
    const std::unique_ptr<Check> ended = std::move(*found);
    checks_.erase(found);
    // Posting was the thread's last act on the check.
    WaitForSingleObject(ended->thread.get(), kChecksEndMs);
    if (!numbers_.Finished(ended->root, ended->number) || ended->stop || stopped_) return;
    if (ended->arrival == Arrival::ShowFindings) ShowFindings(ended->report);
    if (const std::optional<Balloon> balloon = ArrivalBalloon(ended->arrival, ended->report, ended->outcome)) {
        ShowBalloon(*balloon);
    }
}

// The detection window with the findings, ready for 清除并免疫. While it is
// at work (a check or a cleaning of its own) the findings wait, so that the
// user's own report is not replaced under their eyes: the balloon tells of
// them, and they come up with a click on the icon or the balloon, or when an
// action of the program's (a cleaning, an undo) has ended.
void TTrayForm::ShowFindings(const StickReport& report) {
    if (Busy()) {
        pending_ = report;
        return;
    }
    const StickReport shown = report;  // report may be pending_ itself
    pending_.reset();
    PrepareControls();
    ShowCheckWindow(platform_, nullptr, shown);
}

bool TTrayForm::Busy() const { return BusyScope::Active() || (JianCeForm && JianCeForm->Checking()); }

// A click on the icon or its balloon: the findings waiting, else the
// detection window as it was left, else the main window.
void TTrayForm::ShowAgain() {
    if (pending_) {
        ShowFindings(*pending_);
    } else if (JianCeForm && JianCeForm->Handle()) {
        JianCeForm->ShowInFront();
    } else {
        Open();
    }
}

// The shell of Windows 2000 and later sends NIN_SELECT and WM_CONTEXTMENU
// after the mouse's own messages once it speaks NOTIFYICON_VERSION; an older
// one sends those alone.
void TTrayForm::OnIcon(UINT event) {
    // No menu and no window in the middle of an action of the program's.
    if (Busy()) return;
    const bool menu = versionSet_ ? event == WM_CONTEXTMENU : event == WM_RBUTTONUP;
    const bool select = versionSet_ ? event == NIN_SELECT || event == NIN_KEYSELECT : event == WM_LBUTTONUP;
    if (menu) {
        ShowMenu();
    } else if (select || event == NIN_BALLOONUSERCLICK) {
        ShowAgain();
    }
}

void TTrayForm::ShowMenu() {
    const UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    const bool autoGuard = AutoGuardOn(platform_);
    for (const MenuRow& row : kMenu) {
        if ((row.item == kPause && paused_) || (row.item == kResume && !paused_)) continue;
        if (!row.text) {
            AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const UINT checked = row.item == kAutoGuard && autoGuard ? MF_CHECKED : MF_UNCHECKED;
        AppendMenuW(menu.get(), MF_STRING | checked, row.item, Wide(row.text).c_str());
    }
    SetMenuDefaultItem(menu.get(), kOpen, FALSE);
    POINT at{};
    GetCursorPos(&at);
    // The menu closes when the user clicks elsewhere only when its window is
    // in front, and the message after it lets it close at once (the shell's
    // documented way for a notification icon's menu).
    SetForegroundWindow(Handle());
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, Handle(), nullptr));
    PostMessageW(Handle(), WM_NULL, 0, 0);
    switch (chosen) {
        case kOpen:
            Open();
            break;
        case kCheckPc:
            CheckThisComputer();
            break;
        case kAutoGuard:
            ToggleAutoGuard();
            break;
        case kPause:
            SetPaused(true);
            break;
        case kResume:
            SetPaused(false);
            break;
        case kExit:
            // Ends the program once the menu's own messages are through.
            PostMessageW(Handle(), WM_CLOSE, 0, 0);
            break;
        default:
            break;
    }
}

// 打开: the main window of this session to the front, or the program started
// anew without arguments, as from its shortcut.
void TTrayForm::Open() {
    if (const HWND main = TForm1::FindOpen()) {
        if (IsIconic(main)) ShowWindow(main, SW_RESTORE);
        SetForegroundWindow(main);
        return;
    }
    const std::string program = platform_.programPath();
    std::uint32_t error = 0;
    if (!platform_.startProcess(program, "\"" + program + "\"", {}, error, ProgramView::Own)) {
        ShowBalloon({kCannotOpenBefore + std::to_string(error) + kCannotOpenAfter, true});
    }
}

void TTrayForm::CheckThisComputer() {
    PrepareControls();
    TJianCeForm& form = CreateForm(JianCeForm, nullptr, platform_);
    form.ShowInFront();
    form.CheckThisComputer();
}

void TTrayForm::SetPaused(bool paused) {
    paused_ = paused;
    if (paused) {
        guarding_.reset();
    } else {
        guarding_.reset(CreateEventW(nullptr, TRUE, FALSE, kGuardingName));
    }
    UpdateTip();
    ShowBalloon({paused ? kPausedBalloon : kResumedBalloon, false});
}

// The choice goes through the registry editor and is read back, as in the
// quick-configuration window, which reads the same value.
void TTrayForm::ToggleAutoGuard() {
    const bool on = !AutoGuardOn(platform_);
    const SettingResult result = RunAction([&] { return SetAutoGuard(platform_, WinDir, on, editor_); });
    ShowBalloon({result.message, !result.done});
}

// Ends what runs aside and takes the icon away; once only.
void TTrayForm::Stop() {
    if (stopped_) return;
    stopped_ = true;
    KillTimer(Handle(), kAddIconTimer);
    for (const std::unique_ptr<Check>& check : checks_) check->stop = true;
    const DWORD start = GetTickCount();
    for (std::unique_ptr<Check>& check : checks_) {
        const DWORD elapsed = GetTickCount() - start;
        const DWORD left = elapsed >= kChecksEndMs ? 0 : kChecksEndMs - elapsed;
        // A check that does not stop in time keeps its record for as long as
        // the process lasts: its thread still writes there.
        if (WaitForSingleObject(check->thread.get(), left) != WAIT_OBJECT_0) static_cast<void>(check.release());
    }
    checks_.clear();
    NOTIFYICONDATAW data = IconData(0);
    if (iconAdded_) Notify(NIM_DELETE, data);
    iconAdded_ = false;
    guarding_.reset();
}

}  // namespace

bool TrayRuns() { return SessionObjectThere(OpenMutexW(SYNCHRONIZE, FALSE, kInstanceName)); }

bool TrayGuards() { return SessionObjectThere(OpenEventW(SYNCHRONIZE, FALSE, kGuardingName)); }

int RunTray(Platform& platform, PlatformMaker makePlatform) {
    // One in each session: a second start ends at once.
    const UniqueHandle instance(CreateMutexW(nullptr, FALSE, kInstanceName));
    if (!instance || GetLastError() == ERROR_ALREADY_EXISTS) return 0;
    SetApplicationTitle(kApplicationTitle);
    int exitCode = 1;
    {
        TTrayForm tray(platform, makePlatform);
        try {
            tray.Create(nullptr);
            exitCode = RunMessageLoop();
        } catch (const std::exception& error) {
            ShowErrorReport(nullptr, error.what());
        }
        // The detection window goes before the platform it uses.
        JianCeForm.reset();
    }
    return exitCode;
}

}  // namespace mirvatol
