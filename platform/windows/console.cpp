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

std::string outputBuffer;
std::string* captureSink = nullptr;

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
SavedMode outputMode, inputMode;

HANDLE consoleOut = INVALID_HANDLE_VALUE;  // "CON": the console, else standard error
HANDLE consoleIn = INVALID_HANDLE_VALUE;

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

// Whether the last byte written to a file or pipe was a carriage return, so
// that a line end split between two writes stays one.
struct LineState {
    bool afterReturn = false;
};
LineState outputLine, consoleLine, errorLine;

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
OutputForm outputForm = OutputForm::unknown;
bool codePageKept = false;  // descript.ion and files.bbs lists keep the code page

constexpr UINT utf8CodePage = 65001;

OutputForm formOfOutput() {
    if (outputForm != OutputForm::unknown) return outputForm;
    const std::string named = environmentValue("VXDIR_CODEPAGE");
    const bool utf8 = named.empty() ? GetConsoleOutputCP() == utf8CodePage : named == std::to_string(utf8CodePage);
    if (isConsole(standardOutput())) outputForm = OutputForm::console;
    else outputForm = utf8 && !codePageKept ? OutputForm::utf8 : OutputForm::codePage;
    return outputForm;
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
    outputBuffer.clear();
    LineState line;
    writeText(GetStdHandle(STD_ERROR_HANDLE), "vxdir: write error: " + errorText(error) + "\n", line);
    restoreConsoleModes();
    std::exit(exitWriteError);
}

HANDLE openConsoleInput() {
    if (consoleIn == INVALID_HANDLE_VALUE)
        consoleIn = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    return consoleIn;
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

// A break is taken at the next line end (or key wait), so no line and no
// escape sequence is ever cut; the event ends a key wait early.
std::atomic<bool> breakPending{false};
HANDLE breakEvent = nullptr;

BOOL WINAPI onControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        breakPending = true;
        if (breakEvent) SetEvent(breakEvent);
        return TRUE;
    }
    // The console is closing or the session ends: the process goes now.
    restoreConsoleModes();
    return FALSE;
}

// Waits for console input or a break; false on a break or failure.
bool waitForInput(HANDLE in) {
    const HANDLE waits[] = {in, breakEvent};
    const DWORD count = breakEvent ? 2 : 1;
    return WaitForMultipleObjects(count, waits, FALSE, INFINITE) == WAIT_OBJECT_0 && !breakPending;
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
    outputMode.restore();
    inputMode.restore();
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
    return outputMode.change(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

std::string hostStartColour() { return "\x1b[0m"; }

int readKeyBlocking() {
    HANDLE in = openConsoleInput();
    DWORD mode = 0;
    if (in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode) || !inputMode.change(in, rawInputMode)) return -1;
    int key = -1;
    INPUT_RECORD record{};
    DWORD count = 0;
    while (key < 0 && waitForInput(in) && ReadConsoleInputW(in, &record, 1, &count) && count == 1)
        key = keyOf(record);
    inputMode.restore();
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
    consoleOut = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
}

void writeConsole(const std::string& text) {
    writeText(consoleOut != INVALID_HANDLE_VALUE ? consoleOut : GetStdHandle(STD_ERROR_HANDLE), text, consoleLine);
}

void writeError(const std::string& text) { writeText(GetStdHandle(STD_ERROR_HANDLE), text, errorLine); }

void closeConsole() {
    if (consoleOut != INVALID_HANDLE_VALUE) CloseHandle(consoleOut);
    consoleOut = INVALID_HANDLE_VALUE;
}

// The buffer holds what is written in UTF-8 for a console or UTF-8 output,
// so that a host name goes out in the same write as its line.
void writeOutput(const std::string& text) {
    if (captureSink) {
        captureSink->append(text);
        return;
    }
    if (formOfOutput() == OutputForm::codePage) outputBuffer += text;
    else appendAsUtf8(outputBuffer, text);
    if (outputBuffer.size() >= outputFlushSize) flushOutput();
}

// Host names, in UTF-8: as they are to a console or UTF-8 output, in the
// code page like every other text to a file or pipe.
void writeOutputBytes(const std::string& bytes) {
    if (captureSink) {
        captureSink->append(bytes);
        return;
    }
    if (formOfOutput() == OutputForm::codePage) outputBuffer += hostNameToCodePage(bytes).text;
    else outputBuffer += bytes;
    if (outputBuffer.size() >= outputFlushSize) flushOutput();
}

// The buffer of a console holds UTF-8 already; a file or pipe gets the bytes.
void writeOutputUtf8(const std::string& utf8) {
    if (captureSink) {
        captureSink->append(utf8);
        return;
    }
    outputBuffer += utf8;
    if (outputBuffer.size() >= outputFlushSize) flushOutput();
}

void flushOutput() {
    if (outputBuffer.empty()) return;
    const DWORD error = formOfOutput() == OutputForm::console ? writeToConsole(standardOutput(), widen(outputBuffer))
                                                               : writeLines(standardOutput(), outputBuffer, outputLine);
    if (error) failOutput(error);
    outputBuffer.clear();
}

void captureOutput(std::string* sink) { captureSink = sink; }

void forgetOutputForm() {
    outputForm = OutputForm::unknown;
    codePageKept = false;
}

void keepCodePageInFiles() {
    flushOutput();
    codePageKept = true;
    if (outputForm == OutputForm::utf8) outputForm = OutputForm::codePage;
}

// A program started to ignore Ctrl-C passes that on to its children; vxdir
// handles the break itself, so it takes Ctrl-C back first.
void installBreakHandler() {
    if (!breakEvent) breakEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(onControl, TRUE);
}

bool breakRequested() { return breakPending; }

void exitProgram(int code) {
    flushOutput();
    restoreConsoleModes();
    std::exit(code);
}
