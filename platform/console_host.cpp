// The console device, standard output, keys, break and exit on a POSIX terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/dos.h"

namespace {

// Output takes two ways here: writeOutput gathers text in a buffer that goes to standard output
// once it holds 64 KiB or when flushOutput runs, while writeConsole writes at once to the terminal
// device, opened on first use. A capture sink, when set, receives the text of writeOutput in place
// of the buffer. Keys come from a terminal opened just for the one read, so redirected standard
// input does not matter. Text still buffered needs flushOutput or exitProgram to get out.
int consoleFd = -1;
std::string outputBuffer;
std::string* captureSink = nullptr;
constexpr size_t outputFlushSize = 64 * 1024;

void writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            // A signal before any byte was written is no failure, so the same piece is tried
            // again.
            if (errno == EINTR) continue;
            return;
        }
        // write may take only part: 4 of 10 bytes leaves 6 for the next round.
        data += w;
        n -= static_cast<size_t>(w);
    }
}

void onBreak(int) { _exit(255); }

}  // namespace

bool stdoutIsConsole() { return isatty(STDOUT_FILENO) == 1; }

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
    int fd = open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    termios saved{};
    bool raw = tcgetattr(fd, &saved) == 0;
    if (raw) {
        termios t = saved;
        // Without ISIG, Ctrl-C arrives as byte 3 instead of raising SIGINT.
        t.c_lflag &= ~(ICANON | ECHO | ISIG);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &t);
    }
    unsigned char ch = 0;
    ssize_t n;
    do n = ::read(fd, &ch, 1);
    while (n < 0 && errno == EINTR);
    if (raw) tcsetattr(fd, TCSANOW, &saved);
    close(fd);
    return n == 1 ? ch : -1;
}

bool readKeyNoWaitHost(uint8_t&) { return false; }

void openConsole() {
    consoleFd = open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (consoleFd < 0) consoleFd = STDERR_FILENO;
}

void writeConsole(const std::string& text) {
    if (consoleFd < 0) openConsole();
    writeAll(consoleFd, text.data(), text.size());
}

void closeConsole() {
    // The standard error fallback is not ours to close, so only a descriptor above 2 is.
    if (consoleFd > STDERR_FILENO) close(consoleFd);
    consoleFd = -1;
}

void writeOutput(const std::string& text) {
    if (captureSink) {
        captureSink->append(text);
        return;
    }
    outputBuffer += text;
    if (outputBuffer.size() >= outputFlushSize) flushOutput();
}

void flushOutput() {
    writeAll(STDOUT_FILENO, outputBuffer.data(), outputBuffer.size());
    outputBuffer.clear();
}

// The sink is not owned and must outlive the capture.
void captureOutput(std::string* sink) { captureSink = sink; }

void installBreakHandler() { signal(SIGINT, onBreak); }

void exitProgram(int code) {
    flushOutput();
    std::exit(code);
}
