// The console device, standard output, keys, break and exit on a POSIX terminal.
#include <atomic>
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/posix/host.h"
#include "platform/utf8.h"

namespace {

// Standard output, which the process has once: the bytes not yet written,
// what stands in for it in tests, and whether it is a terminal and keeps
// code-page text as it is (a file the user asked to be written so).
struct StandardOutput {
    std::string buffer;
    std::string* captureSink = nullptr;
    bool codePageFiles = false;
    int isTerminal = -1;  // unknown until asked, then 0 or 1
};
StandardOutput standardOutput;

constexpr size_t outputFlushSize = 64 * 1024;
// Room for a buffer that is about to be flushed and a few lines past it.
constexpr size_t outputBufferRoom = outputFlushSize + 4 * 1024;
constexpr uint8_t escapeKey = 0x1B;
constexpr uint8_t specialKey = 0;
// How long the rest of a key's escape sequence or UTF-8 character may take to follow.
constexpr int sequenceWaitMs = 50;
constexpr int sequenceMax = 32;

// The process's controlling terminal, which it has once: the console
// device that prompts and messages go to (the terminal, else standard
// error), and while keys are read, its descriptor in raw mode and the mode
// to restore, also from a signal handler. rawFd and savedMode are set
// before rawActive, and read only while it is set.
struct Terminal {
    int consoleFd = -1;
    int rawFd = -1;
    termios savedMode{};
    volatile sig_atomic_t rawActive = 0;
};
Terminal terminal;

void restoreTerminal() {
    if (!terminal.rawActive) return;
    tcsetattr(terminal.rawFd, TCSANOW, &terminal.savedMode);
    terminal.rawActive = 0;
}

// Writes all bytes; the error number of a failed write, else 0.
int writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

// Standard output that cannot be written (a full disk, a closed descriptor,
// a reader gone while SIGPIPE is ignored) ends the program: the rest of the
// listing would be lost, and a run that looks successful would hide that.
[[noreturn]] void failOutput(int error) {
    standardOutput.buffer.clear();
    const std::string message = std::string("vxdir: write error: ") + std::strerror(error) + "\n";
    writeAll(STDERR_FILENO, message.data(), message.size());
    restoreTerminal();
    std::exit(exitWriteError);
}

// Code-page text in the locale's character set: no byte from 80h to 9Fh may
// reach a terminal unless it belongs to a UTF-8 character, for a terminal
// that honours 8-bit control codes would take it for one (9Bh is CSI).
// ASCII is the same in every set the locale may have.
void appendOutput(std::string& out, const std::string& text) {
    if (!holdsHighBytes(text)) out += text;
    else if (localeIsUtf8()) appendAsUtf8(out, text);
    else appendInLocaleCharset(out, text);
}

// The bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E and
// U+2066 to U+2069) in UTF-8: they reorder what follows them on the screen,
// so that a name can show as another.
bool bidiControl(const std::string& text, size_t i, size_t length) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(text[i + k]); };
    if (length == 2) return b(0) == 0xD8 && b(1) == 0x9C;
    if (length != 3 || b(0) != 0xE2) return false;
    return (b(1) == 0x80 && (b(2) == 0x8E || b(2) == 0x8F || (b(2) >= 0xAA && b(2) <= 0xAE))) ||
           (b(1) == 0x81 && b(2) >= 0xA6 && b(2) <= 0xA9);
}

// A conversion from UTF-8 to the locale's character set, opened at its
// first use and closed with the object.
class ToLocaleCharset {
public:
    ToLocaleCharset() = default;
    ToLocaleCharset(const ToLocaleCharset&) = delete;
    ToLocaleCharset& operator=(const ToLocaleCharset&) = delete;
    ~ToLocaleCharset() {
        if (opened_ && cd_ != failed()) iconv_close(cd_);
    }
    // One UTF-8 character in that set; empty when the set lacks it, or when
    // its bytes would hold a C1 control (80h to 9Fh).
    std::string character(const char* utf8, size_t length);

private:
    static iconv_t failed() { return reinterpret_cast<iconv_t>(-1); }
    bool opened_ = false;
    iconv_t cd_ = failed();
};

std::string ToLocaleCharset::character(const char* utf8, size_t length) {
    if (!opened_) {
        opened_ = true;
        cd_ = iconv_open(localeCharset().c_str(), "UTF-8");
    }
    iconv_t cd = cd_;
    if (cd == failed()) return {};
    char out[16];
    char* in = const_cast<char*>(utf8);
    char* to = out;
    size_t inLeft = length, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &to, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return {};
    if (iconv(cd, nullptr, nullptr, &to, &outLeft) == static_cast<size_t>(-1)) return {};
    std::string form(out, static_cast<size_t>(to - out));
    for (char c : form)
        if (static_cast<uint8_t>(c) >= 0x80 && static_cast<uint8_t>(c) <= 0x9F) return {};
    return form;
}

// A host name as a terminal gets it: in a UTF-8 locale unchanged but for the
// bidirectional controls, which show as "?"; in any other each character in
// the locale's set, "?" where it lacks it, so that no byte of a UTF-8
// character (9Bh is CSI to a terminal that honours 8-bit controls) reaches
// the terminal raw. A byte that starts no UTF-8 character is a name in the
// locale's own single-byte set, kept unless it is a C1 control or the set is
// ASCII.
void appendHostNameForTerminal(std::string& out, const std::string& name) {
    const bool utf8 = localeIsUtf8();
    const std::string& set = localeCharset();
    const bool ascii = set == "ANSI_X3.4-1968" || set == "ASCII" || set == "US-ASCII";
    ToLocaleCharset toLocale;
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<uint8_t>(name[i]);
        if (c < 0x80) {
            out += name[i++];
            continue;
        }
        const size_t length = utf8SequenceLength(name, i);
        if (utf8) {
            if (bidiControl(name, i, length)) out += '?';
            else out.append(name, i, length);
        } else if (length > 1) {
            const std::string form = toLocale.character(name.data() + i, length);
            out += form.empty() ? std::string("?") : form;
        } else {
            out += c >= 0xA0 && !ascii ? name[i] : '?';
        }
        i += length;
    }
}

// The output buffer takes its room at the first write: growing step by step
// copied what it held at each step.
void reserveOutputBuffer() {
    if (standardOutput.buffer.capacity() < outputBufferRoom) standardOutput.buffer.reserve(outputBufferRoom);
}

// Set by the handler of the process's one SIGINT. A break is taken at the
// next line end (or key wait), so no line and no escape sequence is ever cut.
// Read by the analysis threads too: an atomic that is lock-free is as safe
// in a signal handler as sig_atomic_t.
std::atomic<int> breakPending{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onBreak(int) { breakPending = 1; }

// Termination by another signal: the terminal is restored, then the signal
// takes its usual course (the handler is reset on entry).
void onTermination(int sig) {
    restoreTerminal();
    raise(sig);
}

// Opens the terminal for key input in raw mode: no echo, no line editing,
// no signal keys (Ctrl-C arrives as 3), Enter as carriage return.
int openRawTerminal() {
    const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    termios mode{};
    if (tcgetattr(fd, &mode) != 0) {
        close(fd);
        return -1;
    }
    terminal.savedMode = mode;
    terminal.rawFd = fd;
    terminal.rawActive = 1;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &mode);
    return fd;
}

void closeRawTerminal(int fd) {
    restoreTerminal();
    close(fd);
    terminal.rawFd = -1;
}

// One byte within waitMs (-1: no limit); false when none came.
bool readByte(int fd, int waitMs, uint8_t& b) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, waitMs);
        if (ready < 0 && errno == EINTR && breakPending) return false;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(fd, &b, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1;
    }
}

// Reads the rest of what one key press sent after its first byte: the escape
// sequence of a special key, or the further bytes of a UTF-8 character.
int restOfKey(int fd, uint8_t first) {
    uint8_t b = 0;
    if (first == escapeKey) {
        if (!readByte(fd, sequenceWaitMs, b)) return escapeKey;
        if (b == '[') {
            // A control sequence ends with a byte from 40h to 7Eh.
            for (int i = 0; i < sequenceMax && readByte(fd, sequenceWaitMs, b); ++i)
                if (b >= 0x40 && b <= 0x7E) break;
        } else if (b == 'O') {
            readByte(fd, sequenceWaitMs, b);
        }
        return specialKey;
    }
    if (first < 0xC2 || first > 0xF4 || !localeIsUtf8()) return first;
    std::string character(1, static_cast<char>(first));
    const int more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
    for (int i = 0; i < more && readByte(fd, sequenceWaitMs, b); ++i) character.push_back(static_cast<char>(b));
    std::string text;
    return utf8ToCodePage(character, text) && text.size() == 1 ? static_cast<uint8_t>(text[0]) : specialKey;
}

}  // namespace

bool stdoutIsConsole() { return isatty(STDOUT_FILENO) == 1; }

bool stdoutIsPipe() {
    struct stat st{};
    return fstat(STDOUT_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

bool terminalSize(uint8_t& rows, uint8_t& cols) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    rows = ws.ws_row > 255 ? 255 : static_cast<uint8_t>(ws.ws_row);
    cols = ws.ws_col > 255 ? 255 : static_cast<uint8_t>(ws.ws_col);
    return true;
}

bool ansiTerminal() {
    if (!stdoutIsConsole()) return false;
    const char* term = std::getenv("TERM");
    if (!term || !*term || std::strcmp(term, "dumb") == 0) return false;
    const char* noColour = std::getenv("NO_COLOR");
    return !noColour || !*noColour;
}

std::string hostStartColour() { return "\x1b[0m"; }

int readKeyBlocking() {
    const int fd = openRawTerminal();
    if (fd < 0) return -1;
    uint8_t first = 0;
    const int key = readByte(fd, -1, first) ? restOfKey(fd, first) : -1;
    closeRawTerminal(fd);
    return key;
}

bool readKeyNoWaitHost(uint8_t& ch) {
    const int fd = openRawTerminal();
    if (fd < 0) return false;
    const bool got = readByte(fd, 0, ch);
    closeRawTerminal(fd);
    return got;
}

void openConsole() {
    // Standard output closed at the start is a write error at once: else the
    // console, or any file opened later, would take its number.
    const int mode = fcntl(STDOUT_FILENO, F_GETFL);
    if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) failOutput(EBADF);
    // The time zone's file is read now, while descriptors are free: read at
    // the first date, after the walk took the last of them, it would fail
    // and every time would silently be shown in UTC.
    tzset();
    terminal.consoleFd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (terminal.consoleFd < 0) terminal.consoleFd = STDERR_FILENO;
}

void writeConsole(const std::string& text) {
    if (terminal.consoleFd < 0) openConsole();
    std::string converted;
    appendOutput(converted, text);
    writeAll(terminal.consoleFd, converted.data(), converted.size());
}

void writeError(const std::string& text) {
    std::string converted;
    appendOutput(converted, text);
    writeAll(STDERR_FILENO, converted.data(), converted.size());
}

void closeConsole() {
    if (terminal.consoleFd > STDERR_FILENO) close(terminal.consoleFd);
    terminal.consoleFd = -1;
}

void writeOutput(const std::string& text) {
    StandardOutput& out = standardOutput;
    if (out.captureSink) {
        out.captureSink->append(text);
        return;
    }
    reserveOutputBuffer();
    if (out.codePageFiles) out.buffer += text;
    else appendOutput(out.buffer, text);
    if (out.buffer.size() >= outputFlushSize) flushOutput();
}

void writeOutputUtf8(const std::string& utf8) {
    StandardOutput& out = standardOutput;
    if (out.captureSink) {
        out.captureSink->append(utf8);
        return;
    }
    reserveOutputBuffer();
    out.buffer += utf8;
    if (out.buffer.size() >= outputFlushSize) flushOutput();
}

void writeOutputBytes(const std::string& bytes) {
    StandardOutput& out = standardOutput;
    if (out.captureSink) {
        out.captureSink->append(bytes);
        return;
    }
    reserveOutputBuffer();
    // A file or a pipe gets the names' own bytes, for the programs that read them.
    if (out.isTerminal < 0) out.isTerminal = stdoutIsConsole() ? 1 : 0;
    if (out.isTerminal == 1 && holdsHighBytes(bytes)) appendHostNameForTerminal(out.buffer, bytes);
    else out.buffer += bytes;
    if (out.buffer.size() >= outputFlushSize) flushOutput();
}

void flushOutput() {
    std::string& buffer = standardOutput.buffer;
    if (const int error = writeAll(STDOUT_FILENO, buffer.data(), buffer.size())) failOutput(error);
    buffer.clear();
}

void captureOutput(std::string* sink) { standardOutput.captureSink = sink; }

bool breakRequested() { return breakPending != 0; }

void keepCodePageInFiles() { standardOutput.codePageFiles = !stdoutIsConsole(); }

void installBreakHandler() {
    struct sigaction action{};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onBreak;
    // Calls go on after the break; a key wait (poll) still returns early.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = onTermination;
    action.sa_flags = SA_RESETHAND;
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &action, nullptr);
}

void exitProgram(int code) {
    flushOutput();
    restoreTerminal();
    std::exit(code);
}
