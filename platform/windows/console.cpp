// The console device, standard output, keys, break and exit on a Win32
// console. Text reaches the console as UTF-16; files and pipes get the
// code-page bytes with each line ended by CR LF.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/windows/windows_host.h"

namespace {

constexpr size_t outputFlushSize = 64 * 1024;
// The most one console write takes: Windows 7 refuses a write of 64 KiB.
constexpr size_t consoleChunkMax = 32 * 1024 / sizeof(wchar_t);
constexpr uint8_t specialKey = 0;
constexpr DWORD rawInputMode = 0;  // no line input, no echo, Ctrl-C read as a key

// A console handle whose mode was changed, and the mode to put back, also
// from the break handler's thread.
struct SavedMode {
    std::atomic<HANDLE> handle{nullptr};
    std::atomic<DWORD> mode{0};
    std::atomic<bool> changed{false};

    bool change(HANDLE h, DWORD newMode) {
        DWORD old = 0;
        if (!GetConsoleMode(h, &old)) return false;
        if (!changed) {
            handle = h;
            mode = old;
            changed = true;
        }
        return SetConsoleMode(h, newMode) != 0;
    }
    void restore() {
        if (changed.exchange(false)) SetConsoleMode(handle, mode);
    }
};

// Whether the last byte written to a file or pipe was a carriage return, so
// that a line end split between two writes stays one.
struct LineState {
    bool afterReturn = false;
};

// The console the process is attached to, which it has once: its input and
// output opened by name, and the modes to put back at exit.
struct ConsoleDevice {
    HANDLE out = INVALID_HANDLE_VALUE;  // "CON": the console, else standard error
    HANDLE in = INVALID_HANDLE_VALUE;
    LineState line;  // of standard error, when out is none
    SavedMode outputMode, inputMode;
};
ConsoleDevice consoleDevice;

// Standard error, which the process has once.
LineState errorLine;

HANDLE standardOutput() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool isConsole(HANDLE h) {
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

// Writes all bytes; the error of a failed write, else 0.
DWORD writeAll(HANDLE h, const char* data, size_t n) {
    while (n > 0) {
        DWORD written = 0;
        const DWORD chunk = n > outputFlushSize ? static_cast<DWORD>(outputFlushSize) : static_cast<DWORD>(n);
        if (!WriteFile(h, data, chunk, &written, nullptr)) return GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        data += written;
        n -= written;
    }
    return 0;
}

// The bytes with a line feed that has no carriage return before it written
// as CR LF; the error of a failed write, else 0.
DWORD writeLines(HANDLE h, const std::string& text, LineState& line) {
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n' && !line.afterReturn) bytes.push_back('\r');
        bytes.push_back(c);
        line.afterReturn = c == '\r';
    }
    return writeAll(h, bytes.data(), bytes.size());
}

DWORD writeToConsole(HANDLE h, const std::wstring& text) {
    return writeWideInChunks(text, [h](const wchar_t* part, DWORD count, DWORD& written) {
        return WriteConsoleW(h, part, count, &written, nullptr) != 0;
    });
}

// Code-page text to a handle: UTF-16 to a console, else the bytes by line.
DWORD writeText(HANDLE h, const std::string& text, LineState& line) {
    return isConsole(h) ? writeToConsole(h, codePageToWide(text)) : writeLines(h, text, line);
}

// The form standard output takes, decided at its first write: UTF-16 to a
// console; UTF-8 to a file or pipe when the console's code page is 65001
// (or VXDIR_CODEPAGE names it), as the programs reading it then expect;
// else the code page's bytes.
enum class OutputForm { unknown, console, utf8, codePage };

// Standard output, which the process has once: the bytes not yet written,
// what stands in for it in tests, its form, and its line end.
struct StandardOutput {
    std::string buffer;
    std::string* captureSink = nullptr;
    OutputForm form = OutputForm::unknown;
    bool codePageKept = false;  // descript.ion and files.bbs lists keep the code page
    LineState line;
};
StandardOutput output;

constexpr UINT utf8CodePage = 65001;

OutputForm formOfOutput() {
    if (output.form != OutputForm::unknown) return output.form;
    const std::string named = environmentValue("VXDIR_CODEPAGE");
    const bool utf8 = named.empty() ? GetConsoleOutputCP() == utf8CodePage : named == std::to_string(utf8CodePage);
    if (isConsole(standardOutput())) output.form = OutputForm::console;
    else output.form = utf8 && !output.codePageKept ? OutputForm::utf8 : OutputForm::codePage;
    return output.form;
}

// The host's words for an error, in the code page.
std::string errorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = n ? std::wstring(text, n) : L"error " + std::to_wstring(error);
    if (text) LocalFree(text);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.'))
        words.pop_back();
    return hostNameToCodePage(narrow(words)).text;
}

// Standard output that cannot be written (a full disk, a pipe whose reader
// is gone) ends the program: the rest of the listing would be lost, and a
// run that looks successful would hide that.
[[noreturn]] void failOutput(DWORD error) {
    output.buffer.clear();
    LineState line;
    writeText(GetStdHandle(STD_ERROR_HANDLE), "vxdir: write error: " + errorText(error) + "\n", line);
    restoreConsoleModes();
    std::exit(exitWriteError);
}

HANDLE openConsoleInput() {
    if (consoleDevice.in == INVALID_HANDLE_VALUE)
        consoleDevice.in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    return consoleDevice.in;
}

bool modifierKey(WORD key) {
    switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
        return true;
    default:
        return false;
    }
}

// The code of a key press: its character in the code page, 0 for a key
// without one (arrows, function keys) or with none in the code page; -1
// for a record that is no key press (a release, a modifier alone, a mouse).
int keyOf(const INPUT_RECORD& record) {
    if (record.EventType != KEY_EVENT) return -1;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (!key.bKeyDown) return -1;
    const wchar_t c = key.uChar.UnicodeChar;
    if (c == 0) return modifierKey(key.wVirtualKeyCode) ? -1 : specialKey;
    if (c < 0x80) return c;
    std::string text;
    return utf8ToCodePage(narrow(std::wstring(1, c)), text) && text.size() == 1 ? static_cast<uint8_t>(text[0])
                                                                                  : specialKey;
}

// The break (Ctrl-C or Ctrl-Break) that the console sends the process, set
// from the handler's thread. It is taken at the next line end (or key
// wait), so no line and no escape sequence is ever cut; the event ends a
// key wait early.
struct BreakSignal {
    std::atomic<bool> pending{false};
    HANDLE event = nullptr;
};
BreakSignal consoleBreak;

BOOL WINAPI onControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        consoleBreak.pending = true;
        if (consoleBreak.event) SetEvent(consoleBreak.event);
        return TRUE;
    }
    // The console is closing or the session ends: the process goes now.
    restoreConsoleModes();
    return FALSE;
}

// Waits for console input or a break; false on a break or failure.
bool waitForInput(HANDLE in) {
    const HANDLE waits[] = {in, consoleBreak.event};
    const DWORD count = consoleBreak.event ? 2 : 1;
    return WaitForMultipleObjects(count, waits, FALSE, INFINITE) == WAIT_OBJECT_0 && !consoleBreak.pending;
}

}  // namespace

DWORD writeWideInChunks(const std::wstring& text, const std::function<bool(const wchar_t*, DWORD, DWORD&)>& write) {
    size_t at = 0;
    while (at < text.size()) {
        size_t count = std::min(consoleChunkMax, text.size() - at);
        // A surrogate pair stays in one write.
        if (at + count < text.size() && IS_HIGH_SURROGATE(text[at + count - 1])) --count;
        DWORD written = 0;
        if (!write(text.data() + at, static_cast<DWORD>(count), written)) return GetLastError();
        if (written == 0 || written > count) return ERROR_WRITE_FAULT;
        at += written;
    }
    return 0;
}

void restoreConsoleModes() {
    consoleDevice.outputMode.restore();
    consoleDevice.inputMode.restore();
}

bool stdoutIsConsole() { return isConsole(standardOutput()); }

bool stdoutIsPipe() { return GetFileType(standardOutput()) == FILE_TYPE_PIPE; }

bool terminalSize(uint8_t& rows, uint8_t& cols) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(standardOutput(), &info)) return false;
    const int height = info.srWindow.Bottom - info.srWindow.Top + 1;
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (height <= 0 || width <= 0) return false;
    rows = height > 255 ? 255 : static_cast<uint8_t>(height);
    cols = width > 255 ? 255 : static_cast<uint8_t>(width);
    return true;
}

// Colour sequences work once the console interprets them; the mode it had
// comes back at every exit.
bool ansiTerminal() {
    if (!environmentValue("NO_COLOR").empty()) return false;
    HANDLE out = standardOutput();
    DWORD mode = 0;
    if (!GetConsoleMode(out, &mode)) return false;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
    const DWORD colourMode = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    return consoleDevice.outputMode.change(out, colourMode);
}

std::string hostStartColour() { return "\x1b[0m"; }

int readKeyBlocking() {
    HANDLE in = openConsoleInput();
    DWORD mode = 0;
    if (in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) return -1;
    if (!consoleDevice.inputMode.change(in, rawInputMode)) return -1;
    int key = -1;
    INPUT_RECORD record{};
    DWORD count = 0;
    while (key < 0 && waitForInput(in) && ReadConsoleInputW(in, &record, 1, &count) && count == 1)
        key = keyOf(record);
    consoleDevice.inputMode.restore();
    return key;
}

bool readKeyNoWaitHost(uint8_t& ch) {
    HANDLE in = openConsoleInput();
    DWORD waiting = 0;
    INPUT_RECORD record{};
    DWORD count = 0;
    while (in != INVALID_HANDLE_VALUE && GetNumberOfConsoleInputEvents(in, &waiting) && waiting > 0 &&
           ReadConsoleInputW(in, &record, 1, &count) && count == 1) {
        const int key = keyOf(record);
        if (key >= 0) {
            ch = static_cast<uint8_t>(key);
            return true;
        }
    }
    return false;
}

void openConsole() {
    // Standard output closed at the start is a write error at once.
    HANDLE out = standardOutput();
    if (out == nullptr || out == INVALID_HANDLE_VALUE) failOutput(ERROR_INVALID_HANDLE);
    consoleDevice.out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
}

void writeConsole(const std::string& text) {
    const HANDLE to = consoleDevice.out != INVALID_HANDLE_VALUE ? consoleDevice.out : GetStdHandle(STD_ERROR_HANDLE);
    writeText(to, text, consoleDevice.line);
}

void writeError(const std::string& text) { writeText(GetStdHandle(STD_ERROR_HANDLE), text, errorLine); }

void closeConsole() {
    if (consoleDevice.out != INVALID_HANDLE_VALUE) CloseHandle(consoleDevice.out);
    consoleDevice.out = INVALID_HANDLE_VALUE;
}

// The buffer holds what is written in UTF-8 for a console or UTF-8 output,
// so that a host name goes out in the same write as its line.
void writeOutput(const std::string& text) {
    if (output.captureSink) {
        output.captureSink->append(text);
        return;
    }
    if (formOfOutput() == OutputForm::codePage) output.buffer += text;
    else appendAsUtf8(output.buffer, text);
    if (output.buffer.size() >= outputFlushSize) flushOutput();
}

// Host names, in UTF-8: as they are to a console or UTF-8 output, in the
// code page like every other text to a file or pipe.
void writeOutputBytes(const std::string& bytes) {
    if (output.captureSink) {
        output.captureSink->append(bytes);
        return;
    }
    if (formOfOutput() == OutputForm::codePage) output.buffer += hostNameToCodePage(bytes).text;
    else output.buffer += bytes;
    if (output.buffer.size() >= outputFlushSize) flushOutput();
}

// The buffer of a console holds UTF-8 already; a file or pipe gets the bytes.
void writeOutputUtf8(const std::string& utf8) {
    if (output.captureSink) {
        output.captureSink->append(utf8);
        return;
    }
    output.buffer += utf8;
    if (output.buffer.size() >= outputFlushSize) flushOutput();
}

void flushOutput() {
    if (output.buffer.empty()) return;
    const HANDLE out = standardOutput();
    const DWORD error = formOfOutput() == OutputForm::console ? writeToConsole(out, widen(output.buffer))
                                                               : writeLines(out, output.buffer, output.line);
    if (error) failOutput(error);
    output.buffer.clear();
}

void captureOutput(std::string* sink) { output.captureSink = sink; }

void forgetOutputForm() {
    output.form = OutputForm::unknown;
    output.codePageKept = false;
}

void keepCodePageInFiles() {
    flushOutput();
    output.codePageKept = true;
    if (output.form == OutputForm::utf8) output.form = OutputForm::codePage;
}

// A program started to ignore Ctrl-C passes that on to its children; vxdir
// handles the break itself, so it takes Ctrl-C back first.
void installBreakHandler() {
    if (!consoleBreak.event) consoleBreak.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(onControl, TRUE);
}

bool breakRequested() { return consoleBreak.pending; }

void exitProgram(int code) {
    flushOutput();
    restoreConsoleModes();
    std::exit(code);
}
