// The program's window layer: top-level windows built from a table of
// controls, events routed to named handlers, the information message and the
// error report for exceptions that escape a handler.
//
// Every size in a table is designed for 96 DPI and scaled to the system DPI
// when the window is made.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/BusyScope.h"
#include "ui/Handles.h"

namespace mirvatol {

// A rectangle as designed, in pixels at 96 DPI.
struct Rect96 {
    int left;
    int top;
    int width;
    int height;
};

enum class ControlKind {
    Button,       // push button
    RadioButton,  // the radio buttons of one window form one group
    CheckBox,     // a box ticked and unticked by its click; the click handler runs after
    ComboBox,     // drop-down list with an editable text
    Label,        // static text; with a click handler it shows a hand cursor
    Picture,      // a PNG resource drawn from the top-left corner
    ListView,     // a report list: rows of texts under column headers
    Field,        // a line of text that can be read, scrolled and copied, not changed
};

// A column of a report list, its width designed for 96 DPI.
struct ListColumn {
    const char* title;  // UTF-8
    int width;
};

constexpr int kNoTabStop = -1;

// A child control of a window. The parent window owns it; this is only its
// handle.
class Control {
public:
    HWND Handle() const { return handle_; }
    bool Enabled() const;
    void SetEnabled(bool enabled) const;
    bool Checked() const;
    void SetChecked(bool checked) const;
    std::string Text() const;
    void SetText(const std::string& utf8) const;
    void SetText(const std::u16string& text) const;
    // Appends an entry to a drop-down list.
    void AddItem(const std::string& utf8) const;
    // Fills a drop-down list anew and puts text in its field, the entry of
    // that text chosen where there is one.
    void SetItems(const std::vector<std::string>& items, const std::string& text) const;
    // A report list's columns, once, and its rows anew: one text per column,
    // and each row's check box ticked, unticked or left out.
    enum class Box { None, Unticked, Ticked };
    void SetColumns(const std::vector<ListColumn>& columns) const;
    void SetRows(const std::vector<std::vector<std::string>>& rows, const std::vector<Box>& boxes) const;
    // Whether each row's box is ticked.
    std::vector<bool> Ticks() const;
    // The report list's selected row; -1 for none.
    int SelectedRow() const;

private:
    friend class Window;
    HWND handle_ = nullptr;
};

enum class CloseAction {
    EndProgram,  // the main window: closing it ends the program
    Hide,        // secondary windows only hide
};

class Window {
public:
    using Handler = void (Window::*)();
    using Slot = Control Window::*;

    // One row of a window's control table.
    struct ControlLayout {
        Slot control;      // the window's member that names the control
        ControlKind kind;
        Rect96 rect;       // relative to the client area
        const char* text;  // UTF-8, or nullptr
        int tabOrder;      // kNoTabStop for controls that take no focus
        int fontHeight;    // 0: the message font; else its character height
        bool enabled;      // initial state
        int itemHeight;    // drop-down lists: the height of one entry
        int image;         // pictures: the PNG resource
        Handler onClick;   // click, change of a radio button, or of a list's selected row; may be null
    };

    struct FormLayout {
        const char* className;
        const char* caption;
        Rect96 bounds;  // the window's left and top, the client area's size; the window
                        // is moved into the work area of its monitor where it reaches past
        CloseAction closeAction;
        const ControlLayout* controls;
        std::size_t controlCount;
    };

    explicit Window(const FormLayout& layout);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Makes the window, hidden, with its controls, and runs FormCreate.
    void Create(HWND owner);
    HWND Handle() const { return hwnd_; }
    void Show(int showCommand);
    // Shows the window without making it modal and brings it to the front.
    void ShowInFront();

    // The information message: one text and an OK button, owned by this window.
    void ShowInformation(const std::string& text) const;
    void ShowMessage(const std::optional<std::string>& text) const;

    // True when hwnd is one of the program's top-level windows.
    static bool IsProgramWindow(HWND hwnd);
    // Whether pictures are drawn; when not, their place stays plain. Only the
    // benchmark's skeleton of the main window turns them off.
    static void SetPicturesDrawn(bool drawn);
    // Every top-level window the program has made, for the busy state.
    static std::vector<HWND> ProgramWindows();

protected:
    // Runs once the controls exist, before the window is first shown.
    virtual void FormCreate() {}
    // Runs when Windows announces that a volume arrived or went away; while
    // an action runs, once it has ended.
    virtual void FormDeviceChange() {}
    // Sees every message first, for a window that answers messages of its
    // own; true when it answered, with the answer in result.
    virtual bool FormMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

    // Table helpers: a derived window's members as entries of its table.
    template <class Form>
    static constexpr Slot Field(Control Form::*control) {
        return static_cast<Slot>(control);
    }
    template <class Form>
    static constexpr Handler On(void (Form::*handler)()) {
        return static_cast<Handler>(handler);
    }

private:
    struct Font {
        int designedHeight;
        UniqueFont font;
    };
    // The picture a window shows, drawn once for the current DPI. Labels
    // that lie over it paint it as their background.
    struct Picture {
        HWND control = nullptr;
        RECT rect{};  // in client pixels
        UniqueBitmap bitmap;
        UniqueBrush brush;
    };

    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    void CreateControls();
    HWND CreateControl(const ControlLayout& row, std::size_t index, bool startsGroup);
    HFONT FontFor(int designedHeight);
    const ControlLayout* RowOf(HWND control) const;
    bool IsOverPicture(HWND control) const;

    void OnCommand(WPARAM wParam, LPARAM lParam);
    void OnNotify(const NMHDR& header);
    bool OnControlColor(HDC dc, HWND control, LRESULT& result);
    bool OnDrawItem(const DRAWITEMSTRUCT& item);
    bool OnSetCursor(HWND control);
    void OnDeviceChange(WPARAM event, LPARAM data);
    void OnNextControl(WPARAM wParam, LPARAM lParam);
    bool OnActivate(WPARAM wParam);

    const FormLayout& layout_;
    HWND hwnd_ = nullptr;
    HWND lastFocus_ = nullptr;
    bool devicesChanged_ = false;  // announced while an action ran
    // Destroyed after the window and its controls (members go after the
    // destructor's body).
    std::vector<Font> fonts_;
    Picture picture_;
    std::vector<HWND> controls_;  // by table row
};

// Makes a window unless it exists already; owner may be null.
template <class Form, class... Args>
Form& CreateForm(std::unique_ptr<Form>& reference, HWND owner, Args&... args) {
    if (!reference || !reference->Handle()) {
        reference = std::make_unique<Form>(args...);
        reference->Create(owner);
    }
    return *reference;
}

// The program's name: the title of its message boxes and balloons.
inline constexpr char kApplicationTitle[] = "U盘病毒免疫器";
// The application's title, the caption of its messages.
void SetApplicationTitle(const std::string& title);
// Registers the common controls the windows use.
void InitializeControls();
// Runs the event loop until the main window is closed; returns the exit code.
int RunMessageLoop();
// The standard error report for an exception that escaped a handler.
void ShowErrorReport(HWND owner, const std::string& text);

}  // namespace mirvatol
