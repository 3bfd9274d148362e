#include "ui/Window.h"

#include <commctrl.h>
#include <dbt.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <numeric>
#include <utility>

#include "base/Failure.h"
#include "ui/Picture.h"
#include "platform/win32/RuntimeImports.h"
#include "ui/Text.h"

namespace mirvatol {

namespace {

// Control ids start clear of IDOK and IDCANCEL, which the dialog keys send.
constexpr int kFirstControlId = 100;
// Room for this many entries when a drop-down list opens.
constexpr int kDropDownEntries = 8;
constexpr char kUnknownError[] = "发生了未知错误。";
constexpr char kCannotCreateWindow[] = "无法创建窗口。";

std::wstring& ApplicationTitle() {
    static std::wstring title;
    return title;
}

bool& PicturesDrawn() {
    static bool drawn = true;
    return drawn;
}

std::vector<Window*>& AllWindows() {
    static std::vector<Window*> windows;
    return windows;
}

// The system DPI, read once; the manifest makes the program DPI-aware, so
// this is the real one.
int SystemDpi() {
    static const int dpi = [] {
        const ScreenDc screen;
        const int value = GetDeviceCaps(screen.get(), LOGPIXELSY);
        return value > 0 ? value : 96;
    }();
    return dpi;
}

int Scale(int designed) { return MulDiv(designed, SystemDpi(), 96); }

// The window of that place and size, moved as little as it takes to lie
// inside the work area of the monitor it is on (or nearest to): a place
// designed for one screen may lie partly off a smaller one, or off the same
// screen at a higher DPI. A window larger than the work area keeps its
// top-left corner, and so its caption, inside.
RECT KeptOnMonitor(int left, int top, int width, int height) {
    RECT window{left, top, left + width, top + height};
    // A window wholly inside the primary monitor's work area is on that
    // monitor and stays where it is. That area is a setting the system keeps
    // (under Wine read once, then answered at once); the monitor query goes
    // through the monitors each time, about half a millisecond under Wine.
    RECT primary{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &primary, 0) && window.left >= primary.left &&
        window.top >= primary.top && window.right <= primary.right && window.bottom <= primary.bottom) {
        return window;
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST), &monitor)) return window;
    const RECT& work = monitor.rcWork;
    left = std::max(std::min(left, static_cast<int>(work.right) - width), static_cast<int>(work.left));
    top = std::max(std::min(top, static_cast<int>(work.bottom) - height), static_cast<int>(work.top));
    return RECT{left, top, left + width, top + height};
}

// Built for the oldest target, the record has its size there, which every
// later version accepts too.
LOGFONTW MessageFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    return metrics.lfMessageFont;
}

const wchar_t* ClassOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::Button:
        case ControlKind::RadioButton:
        case ControlKind::CheckBox:
            return L"Button";
        case ControlKind::ComboBox:
            return L"ComboBox";
        case ControlKind::ListView:
            return WC_LISTVIEWW;
        case ControlKind::Field:
            return L"Edit";
        case ControlKind::Label:
        case ControlKind::Picture:
            break;
    }
    return L"Static";
}

DWORD StyleOf(const Window::ControlLayout& row) {
    switch (row.kind) {
        case ControlKind::Button:
            return BS_PUSHBUTTON;
        case ControlKind::RadioButton:
            return BS_AUTORADIOBUTTON;
        case ControlKind::CheckBox:
            return BS_AUTOCHECKBOX;
        case ControlKind::ComboBox:
            return CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL;
        case ControlKind::Label:
            // One line per line of text, as designed; a clickable label
            // reports its clicks.
            return SS_LEFTNOWORDWRAP | SS_NOPREFIX | (row.onClick ? SS_NOTIFY : 0);
        case ControlKind::Picture:
            return SS_OWNERDRAW;
        case ControlKind::ListView:
            return LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;
        case ControlKind::Field:
            return ES_AUTOHSCROLL | ES_READONLY;
    }
    return 0;
}

// Controls are made in this order: the focusable ones in tab order, so that
// Tab follows it, then labels, then pictures, which so lie below anything
// drawn over them.
int CreationRank(const Window::ControlLayout& row) {
    if (row.tabOrder != kNoTabStop) return 0;
    return row.kind == ControlKind::Picture ? 2 : 1;
}

// A drop-down list is created as high as it is when open; closed, it is as
// high as its text field plus a frame that depends on the theme. Sets the
// entries' height, then the field's until the closed list is height high
// (some versions report the field's height other than they take it).
void FitDropDown(HWND combo, int itemHeight, int height) {
    if (itemHeight > 0) SendMessageW(combo, CB_SETITEMHEIGHT, 0, itemHeight);
    const auto closedHeight = [combo] {
        RECT placed{};
        GetWindowRect(combo, &placed);
        return static_cast<int>(placed.bottom - placed.top);
    };
    LRESULT field = SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    for (int attempt = 0; attempt < 3 && field > 0; ++attempt) {
        const int closed = closedHeight();
        if (closed == height) break;
        field += height - closed;
        SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
    }
}

// A label grows to the right until its designed text fits in the font it
// got, which may be wider than the one it was laid out with; it never shrinks,
// and a text set later keeps the size.
void WidenToText(HWND label, const char* text, HFONT font, int width, int height) {
    const ScreenDc screen;
    const Selection selected(screen.get(), font);
    const std::wstring wide = Wide(text);
    RECT needed{0, 0, width, height};
    DrawTextW(screen.get(), wide.c_str(), static_cast<int>(wide.size()), &needed,
              DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    if (needed.right > width) {
        SetWindowPos(label, nullptr, 0, 0, needed.right, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The window's own child that holds hwnd, which may be a part of a control
// (the text field of a drop-down list); null when hwnd is not inside parent.
HWND ChildOf(HWND parent, HWND hwnd) {
    while (hwnd && GetParent(hwnd) != parent) hwnd = GetParent(hwnd);
    return hwnd;
}

}  // namespace

// ---- Control ----

bool Control::Enabled() const { return IsWindowEnabled(handle_) != FALSE; }

void Control::SetEnabled(bool enabled) const { EnableWindow(handle_, enabled ? TRUE : FALSE); }

bool Control::Checked() const { return SendMessageW(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void Control::SetChecked(bool checked) const {
    SendMessageW(handle_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

std::string Control::Text() const {
    const int length = GetWindowTextLengthW(handle_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(handle_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return Utf8(text);
}

void Control::SetText(const std::string& utf8) const { SetWindowTextW(handle_, Wide(utf8).c_str()); }

void Control::SetText(const std::u16string& text) const { SetWindowTextW(handle_, Wide(text).c_str()); }

void Control::AddItem(const std::string& utf8) const {
    SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(utf8).c_str()));
}

void Control::SetColumns(const std::vector<ListColumn>& columns) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::wstring title = Wide(columns[i].title);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = title.data();
        column.cx = Scale(columns[i].width);
        column.iSubItem = static_cast<int>(i);
        SendMessageW(handle_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
}

void Control::SetRows(const std::vector<std::vector<std::string>>& rows, const std::vector<Box>& boxes) const {
    // One repaint for the whole list, not one per row.
    SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(handle_, LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (std::size_t column = 0; column < rows[row].size(); ++column) {
            std::wstring text = Wide(rows[row][column]);
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(row);
            item.iSubItem = static_cast<int>(column);
            item.pszText = text.data();
            SendMessageW(handle_, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, row,
                         reinterpret_cast<LPARAM>(&item));
        }
        // The state image is the box: none, unticked (1) or ticked (2).
        const Box box = row < boxes.size() ? boxes[row] : Box::None;
        LVITEMW state{};
        state.stateMask = LVIS_STATEIMAGEMASK;
        state.state = INDEXTOSTATEIMAGEMASK(static_cast<UINT>(box));
        SendMessageW(handle_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    }
    SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(handle_, nullptr, TRUE);
}

int Control::SelectedRow() const {
    return static_cast<int>(SendMessageW(handle_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::vector<bool> Control::Ticks() const {
    std::vector<bool> ticks;
    const LRESULT count = SendMessageW(handle_, LVM_GETITEMCOUNT, 0, 0);
    for (LRESULT row = 0; row < count; ++row) {
        const LRESULT state = SendMessageW(handle_, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK);
        ticks.push_back((state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(static_cast<UINT>(Box::Ticked)));
    }
    return ticks;
}

void Control::SetItems(const std::vector<std::string>& items, const std::string& text) const {
    SendMessageW(handle_, CB_RESETCONTENT, 0, 0);
    std::size_t chosen = items.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        AddItem(items[i]);
        if (items[i] == text) chosen = i;
    }
    if (chosen < items.size()) {
        SendMessageW(handle_, CB_SETCURSEL, chosen, 0);
    } else {
        SetText(text);
    }
}

// ---- Window ----

Window::Window(const FormLayout& layout) : layout_(layout) { AllWindows().push_back(this); }

Window::~Window() {
    if (hwnd_) DestroyWindow(hwnd_);
    std::vector<Window*>& windows = AllWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

void Window::Create(HWND owner) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const std::wstring className = Wide(layout_.className);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (!GetClassInfoExW(instance, className.c_str(), &windowClass)) {
        windowClass = WNDCLASSEXW{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = instance;
        // Shared icons belong to the system; nothing to free.
        windowClass.hIcon = static_cast<HICON>(
            LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                       GetSystemMetrics(SM_CYICON), LR_SHARED));
        windowClass.hIconSm = static_cast<HICON>(
            LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                       GetSystemMetrics(SM_CYSMICON), LR_SHARED));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = className.c_str();
        RegisterClassExW(&windowClass);
    }

    const bool isMain = layout_.closeAction == CloseAction::EndProgram;
    const DWORD style =
        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | (isMain ? WS_MINIMIZEBOX : 0);
    const DWORD exStyle = 0;
    RECT frame{0, 0, Scale(layout_.bounds.width), Scale(layout_.bounds.height)};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const RECT placed = KeptOnMonitor(Scale(layout_.bounds.left), Scale(layout_.bounds.top),
                                      frame.right - frame.left, frame.bottom - frame.top);
    const HWND created = CreateWindowExW(
        exStyle, className.c_str(), Wide(layout_.caption).c_str(), style, placed.left, placed.top,
        placed.right - placed.left, placed.bottom - placed.top, owner, nullptr, instance, this);
    if (!created) throw Failure(kCannotCreateWindow);
}

void Window::Show(int showCommand) {
    ShowWindow(hwnd_, showCommand);
    UpdateWindow(hwnd_);
}

void Window::ShowInFront() {
    ShowWindow(hwnd_, IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(hwnd_);
}

void Window::ShowInformation(const std::string& text) const {
    MessageBoxW(hwnd_, Wide(text).c_str(), ApplicationTitle().c_str(), MB_OK | MB_ICONINFORMATION);
}

void Window::ShowMessage(const std::optional<std::string>& text) const {
    if (text) ShowInformation(*text);
}

void Window::SetPicturesDrawn(bool drawn) { PicturesDrawn() = drawn; }

bool Window::IsProgramWindow(HWND hwnd) {
    const std::vector<Window*>& windows = AllWindows();
    return hwnd && std::any_of(windows.begin(), windows.end(),
                               [hwnd](const Window* window) { return window->hwnd_ == hwnd; });
}

std::vector<HWND> Window::ProgramWindows() {
    std::vector<HWND> handles;
    for (const Window* window : AllWindows()) {
        if (window->hwnd_) handles.push_back(window->hwnd_);
    }
    return handles;
}

// The one window procedure of all the program's windows, and the one place
// where the handlers' exceptions end: each becomes the error report and the
// program carries on.
LRESULT CALLBACK Window::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<Window*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->lastFocus_ = nullptr;
        self->controls_.clear();
        self->picture_.control = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    try {
        LRESULT result = 0;
        if (self->HandleMessage(message, wParam, lParam, result)) return result;
    } catch (const std::exception& error) {
        ShowErrorReport(hwnd, error.what());
        return 0;
    } catch (...) {
        ShowErrorReport(hwnd, kUnknownError);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (FormMessage(message, wParam, lParam, result)) return true;
    switch (message) {
        case WM_CREATE:
            CreateControls();
            FormCreate();
            result = 0;
            return true;
        case WM_COMMAND:
            OnCommand(wParam, lParam);
            result = 0;
            return true;
        case WM_NOTIFY:
            OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
            return false;
        case WM_CTLCOLORSTATIC:
            return OnControlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), result);
        case WM_DRAWITEM:
            result = TRUE;
            return OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        case WM_SETCURSOR:
            result = TRUE;
            return OnSetCursor(reinterpret_cast<HWND>(wParam));
        case WM_DEVICECHANGE:
            OnDeviceChange(wParam, lParam);
            return false;  // the system's answer stays the default one
        case kBusyEnded:
            if (devicesChanged_) {
                devicesChanged_ = false;
                FormDeviceChange();
            }
            result = 0;
            return true;
        case WM_NEXTDLGCTL:
            OnNextControl(wParam, lParam);
            result = 0;
            return true;
        case WM_ACTIVATE:
            result = 0;
            return OnActivate(wParam);
        case WM_CLOSE:
            // No closing in the middle of an action: it takes no input.
            if (BusyScope::Active()) return true;
            if (layout_.closeAction == CloseAction::Hide) {
                ShowWindow(hwnd_, SW_HIDE);
                return true;
            }
            return false;
        case WM_DESTROY:
            if (layout_.closeAction == CloseAction::EndProgram) PostQuitMessage(0);
            return false;
        default:
            return false;
    }
}

void Window::CreateControls() {
    const std::size_t count = layout_.controlCount;
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        const ControlLayout& first = layout_.controls[a];
        const ControlLayout& second = layout_.controls[b];
        const int firstRank = CreationRank(first);
        const int secondRank = CreationRank(second);
        return firstRank != secondRank ? firstRank < secondRank : first.tabOrder < second.tabOrder;
    });

    controls_.assign(count, nullptr);
    bool groupStarted = false;
    for (const std::size_t index : order) {
        const ControlLayout& row = layout_.controls[index];
        // The radio buttons form one group from the first of them on.
        const bool startsGroup = row.kind == ControlKind::RadioButton && !groupStarted;
        groupStarted = groupStarted || startsGroup;
        const HWND control = CreateControl(row, index, startsGroup);
        controls_[index] = control;
        (this->*row.control).handle_ = control;
    }
}

HWND Window::CreateControl(const ControlLayout& row, std::size_t index, bool startsGroup) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | StyleOf(row);
    if (row.tabOrder != kNoTabStop) style |= WS_TABSTOP;
    if (startsGroup) style |= WS_GROUP;
    if (!row.enabled) style |= WS_DISABLED;

    const int left = Scale(row.rect.left);
    const int top = Scale(row.rect.top);
    const int width = Scale(row.rect.width);
    const int height = Scale(row.rect.height);
    const int itemHeight = Scale(row.itemHeight);
    const int createdHeight =
        row.kind == ControlKind::ComboBox ? height + kDropDownEntries * itemHeight + Scale(2) : height;
    const DWORD exStyle = row.kind == ControlKind::ListView || row.kind == ControlKind::Field ? WS_EX_CLIENTEDGE : 0;
    const HWND control = CreateWindowExW(
        exStyle, ClassOf(row.kind), row.text ? Wide(row.text).c_str() : L"", style, left, top, width,
        createdHeight, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + index)),
        GetModuleHandleW(nullptr), nullptr);
    if (!control) return nullptr;

    const HFONT font = FontFor(row.fontHeight);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (row.kind == ControlKind::Label && row.text) WidenToText(control, row.text, font, width, height);
    if (row.kind == ControlKind::ListView) {
        const LPARAM styles = LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES;
        SendMessageW(control, LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
    }
    if (row.kind == ControlKind::ComboBox) {
        FitDropDown(control, itemHeight, height);
        // A drop-down list takes its text only once it exists.
        if (row.text) SetWindowTextW(control, Wide(row.text).c_str());
    }
    if (row.kind == ControlKind::Picture) {
        picture_.control = control;
        picture_.rect = RECT{left, top, left + width, top + height};
        if (PicturesDrawn()) picture_.bitmap = RenderPicture(row.image, width, height, SystemDpi());
        picture_.brush.reset(picture_.bitmap ? CreatePatternBrush(picture_.bitmap.get()) : nullptr);
    }
    return control;
}

HFONT Window::FontFor(int designedHeight) {
    for (const Font& font : fonts_) {
        if (font.designedHeight == designedHeight) return font.font.get();
    }
    LOGFONTW description = MessageFont();
    if (designedHeight != 0) {
        description.lfHeight = Scale(designedHeight);
        description.lfWidth = 0;
    }
    fonts_.push_back(Font{designedHeight, UniqueFont(CreateFontIndirectW(&description))});
    return fonts_.back().font.get();
}

const Window::ControlLayout* Window::RowOf(HWND control) const {
    if (!control) return nullptr;
    const auto found = std::find(controls_.begin(), controls_.end(), control);
    if (found == controls_.end()) return nullptr;
    return &layout_.controls[static_cast<std::size_t>(found - controls_.begin())];
}

bool Window::IsOverPicture(HWND control) const {
    const ControlLayout* row = RowOf(control);
    if (!row || row->kind != ControlKind::Label || !picture_.brush) return false;
    RECT placed{};
    GetWindowRect(control, &placed);
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&placed), 2);
    RECT overlap{};
    return IntersectRect(&overlap, &placed, &picture_.rect) != FALSE;
}

void Window::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Whatever arrives while an action runs is dropped, as under a modal box.
    if (BusyScope::Active()) return;
    const HWND from = reinterpret_cast<HWND>(lParam);
    if (!from) {
        // The dialog keys: Enter presses the focused push button, Escape
        // closes a secondary window.
        const int id = LOWORD(wParam);
        if (id == IDOK) {
            const HWND focus = GetFocus();
            const ControlLayout* row = RowOf(focus);
            if (row && row->kind == ControlKind::Button) SendMessageW(focus, BM_CLICK, 0, 0);
        } else if (id == IDCANCEL && layout_.closeAction == CloseAction::Hide) {
            ShowWindow(hwnd_, SW_HIDE);
        }
        return;
    }
    // A label's click (STN_CLICKED) has the code of a button's.
    if (HIWORD(wParam) != BN_CLICKED) return;
    const ControlLayout* row = RowOf(from);
    // A disabled control sends no events.
    if (row && row->onClick && IsWindowEnabled(from)) (this->*row->onClick)();
}

// A report list's selected row changed: its handler shows what the row
// stands for. Lists are filled anew while an action runs, so this comes
// then too.
void Window::OnNotify(const NMHDR& header) {
    if (header.code != LVN_ITEMCHANGED) return;
    const ControlLayout* row = RowOf(header.hwndFrom);
    if (!row || row->kind != ControlKind::ListView || !row->onClick) return;
    const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
    if (!(change.uChanged & LVIF_STATE) || !((change.uNewState ^ change.uOldState) & LVIS_SELECTED)) return;
    (this->*row->onClick)();
}

// Labels over the picture paint the picture as their background, aligned
// with it, so they look transparent and a changed text leaves nothing behind.
bool Window::OnControlColor(HDC dc, HWND control, LRESULT& result) {
    if (!IsOverPicture(control)) return false;
    RECT placed{};
    GetWindowRect(control, &placed);
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&placed), 2);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBrushOrgEx(dc, picture_.rect.left - placed.left, picture_.rect.top - placed.top, nullptr);
    result = reinterpret_cast<LRESULT>(picture_.brush.get());
    return true;
}

bool Window::OnDrawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_STATIC || !item.hwndItem || item.hwndItem != picture_.control ||
        !picture_.brush) {
        return false;
    }
    SetBrushOrgEx(item.hDC, 0, 0, nullptr);
    FillRect(item.hDC, &item.rcItem, picture_.brush.get());
    return true;
}

bool Window::OnSetCursor(HWND control) {
    if (BusyScope::Active()) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return true;
    }
    const ControlLayout* row = RowOf(control);
    if (!row || row->kind != ControlKind::Label || !row->onClick) return false;
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return true;
}

// Windows tells every top-level window of each volume that arrives or goes.
void Window::OnDeviceChange(WPARAM event, LPARAM data) {
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (!header || header->dbch_devicetype != DBT_DEVTYP_VOLUME) return;
    // An action under way keeps the drives it started with.
    if (BusyScope::Active()) {
        devicesChanged_ = true;
        return;
    }
    FormDeviceChange();
}

// Tab and the arrow keys of the dialog navigation arrive here: lParam set
// names the control in wParam, otherwise wParam says backwards.
void Window::OnNextControl(WPARAM wParam, LPARAM lParam) {
    HWND target = nullptr;
    if (LOWORD(lParam)) {
        target = reinterpret_cast<HWND>(wParam);
    } else {
        const HWND focus = ChildOf(hwnd_, GetFocus());
        target = GetNextDlgTabItem(hwnd_, focus, wParam != 0 ? TRUE : FALSE);
    }
    if (!target) return;
    SetFocus(target);
    // Text fields come in with their text selected, as in a dialog.
    const HWND focused = GetFocus();
    if (focused && (SendMessageW(focused, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)) {
        SendMessageW(focused, EM_SETSEL, 0, -1);
    }
}

// The focus comes back to the control that had it when the window was last
// active. The first time it stays on the window itself, so that no control,
// least of all a radio button, is chosen before the user acts.
bool Window::OnActivate(WPARAM wParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (ChildOf(hwnd_, focus)) lastFocus_ = focus;
        return false;
    }
    if (HIWORD(wParam) || !lastFocus_ || !IsWindow(lastFocus_)) return false;
    const HWND control = ChildOf(hwnd_, lastFocus_);
    if (!control || !IsWindowEnabled(control) || !IsWindowVisible(control)) return false;
    SetFocus(lastFocus_);
    return true;
}

// ---- The application ----

void SetApplicationTitle(const std::string& title) { ApplicationTitle() = Wide(title); }

void InitializeControls() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES;
    if (const auto initialize = Runtime<RuntimeImport::InitCommonControlsEx>()) initialize(&controls);
}

int RunMessageLoop() {
    MSG message{};
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);
        if (got == -1) return 1;
        // Tab, the arrow keys, Enter and Escape work as in a dialog.
        const HWND active = GetActiveWindow();
        if (Window::IsProgramWindow(active) && IsDialogMessageW(active, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void ShowErrorReport(HWND owner, const std::string& text) {
    MessageBoxW(owner, Wide(text).c_str(), ApplicationTitle().c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace mirvatol
