#include "app/ConsoleOutput.h"

#include "ui/Text.h"

namespace mirvatol {

namespace {

bool Usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != FALSE;
}

}  // namespace

ConsoleOutput::ConsoleOutput() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (Usable(out)) {
        if (IsConsole(out)) {
            sink_ = Sink::Console;
            handle_ = out;
            return;
        }
        // A file, a pipe, or a device such as NUL. A console handle of a
        // console this process is not attached to has no type.
        SetLastError(NO_ERROR);
        if (GetFileType(out) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR) {
            sink_ = Sink::Bytes;
            handle_ = out;
            return;
        }
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // the starter has no console either
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (Usable(console) && IsConsole(console)) {
        sink_ = Sink::Console;
        handle_ = console;
    }
}

void ConsoleOutput::Line(const std::string& text) {
    // Through UTF-16 either way, so that the bytes are valid UTF-8 even where
    // a name on a stick that is not valid UTF-16 travelled as WTF-8.
    const std::wstring wide = Wide(text) + L"\r\n";
    const std::string bytes = sink_ == Sink::Bytes ? Utf8(wide) : std::string();
    const std::size_t size = sink_ == Sink::Bytes ? bytes.size() : wide.size();
    for (std::size_t done = 0; sink_ != Sink::Nowhere && done < size;) {
        // In pieces: old consoles refuse one large write.
        const DWORD piece = static_cast<DWORD>(size - done < 4096 ? size - done : 4096);
        DWORD count = 0;
        const BOOL written = sink_ == Sink::Console
                                 ? WriteConsoleW(handle_, wide.data() + done, piece, &count, nullptr)
                                 : WriteFile(handle_, bytes.data() + done, piece, &count, nullptr);
        // A closed pipe or a full disk: the later lines go nowhere, and the
        // exit code still tells.
        if (!written || count == 0) sink_ = Sink::Nowhere;
        done += count;
    }
}

}  // namespace mirvatol
