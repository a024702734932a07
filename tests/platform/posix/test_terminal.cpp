// The layer on a pseudo-terminal: key input in raw mode, special keys as one
// key, the terminal mode restored after each key and on a break; the console
// device, buffered output, size and colour capability.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform_test.h"

namespace {

// Runs the layer in a child process on a pseudo-terminal while the parent plays the user: it types
// bytes, sends signals and reads the screen. runOnTerminal ties this together: the body runs in
// the child and sends integers back through a pipe with report, and the parent collects them in a
// ChildRun with the exit status, final terminal mode and screen text. Typing normally waits until
// the child has switched to raw mode. A terminal counts as cooked here only when all three of
// these flags are set.
constexpr tcflag_t cookedFlags = ICANON | ECHO | ISIG;

struct Typed {
    std::string bytes;
    int pauseMs = 0;       // before typing
    bool whenRaw = true;   // typed once the reader has the terminal in raw mode
};

struct ChildRun {
    std::vector<int> reported;  // what the child wrote to the report pipe
    int status = -1;
    bool cookedAfter = false;   // the terminal mode at the end
    std::string screen;         // what the child wrote to the terminal
};

// Checks every 5 ms and once more at the end, so a condition that comes true during the last sleep
// still counts. The limit adds up the sleeps only, not the time spent in done.
bool waitUntil(const std::function<bool()>& done, int ms) {
    for (int waited = 0; waited < ms; waited += 5) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Asking on the master side shows the mode the child has set on its own side of the same terminal.
bool isRaw(int master) {
    termios t{};
    return tcgetattr(master, &t) == 0 && !(t.c_lflag & ICANON);
}

// Runs body in a child whose controlling terminal is a new pseudo-terminal;
// body reports integers through the pipe. Each typed chunk goes in once the
// child has the terminal in raw mode; then `afterTyping` acts on the child.
ChildRun runOnTerminal(const std::function<void(int report)>& body, const std::vector<Typed>& typed,
                       const std::function<void(pid_t)>& afterTyping = nullptr, winsize size = {25, 80, 0, 0}) {
    ChildRun run;
    int reportPipe[2];
    // Status stays -1 on this way out and reported stays empty, so the callers' checks fail and do
    // not pass by chance.
    if (pipe(reportPipe) != 0) return run;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        // The child keeps only the writing end and the parent only the reading end. If the parent
        // held a writing end too, its read would not see the end of the pipe when the child exits.
        close(reportPipe[0]);
        resetHostState();
        body(reportPipe[1]);
        _exit(0);
    }
    close(reportPipe[1]);
    if (pid < 0) return run;
    for (const Typed& t : typed) {
        // Bytes typed earlier would meet the cooked mode, where Ctrl-C raises a signal and a
        // letter waits for the end of its line.
        if (t.whenRaw) waitUntil([&] { return isRaw(master); }, 3000);
        std::this_thread::sleep_for(std::chrono::milliseconds(t.pauseMs));
        if (write(master, t.bytes.data(), t.bytes.size()) < 0) break;
    }
    if (afterTyping) {
        waitUntil([&] { return isRaw(master); }, 3000);
        afterTyping(pid);
    }
    int value = 0;
    pollfd p{reportPipe[0], POLLIN, 0};
    while (poll(&p, 1, 5000) > 0 && read(reportPipe[0], &value, sizeof value) == sizeof value) run.reported.push_back(value);
    close(reportPipe[0]);
    if (waitpid(pid, &run.status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &run.status, 0);
    }
    termios t{};
    run.cookedAfter = tcgetattr(master, &t) == 0 && (t.c_lflag & cookedFlags) == cookedFlags;
    char buf[4096];
    pollfd out{master, POLLIN, 0};
    while (poll(&out, 1, 0) > 0) {
        const ssize_t n = read(master, buf, sizeof buf);
        // On Linux, once the child's side is closed and its text is used up, the read fails with
        // EIO; that is the normal end here.
        if (n <= 0) break;
        run.screen.append(buf, static_cast<size_t>(n));
    }
    close(master);
    return run;
}

// Called in the child. Exit code 3 stands for a report that could not be written, apart from the
// codes of the bodies.
void report(int fd, int value) {
    if (write(fd, &value, sizeof value) != sizeof value) _exit(3);
}

bool terminalCooked() {
    termios t{};
    return tcgetattr(STDIN_FILENO, &t) == 0 && (t.c_lflag & cookedFlags) == cookedFlags;
}

// Reads `count` keys, reporting each and whether the mode was restored after it.
std::function<void(int)> readKeys(int count) {
    // Holds count by value, because the returned function runs after readKeys has returned. Each
    // key gives two integers, the key and then 1 if the mode was cooked again.
    return [count](int fd) {
        for (int i = 0; i < count; ++i) {
            report(fd, readKeyBlocking());
            report(fd, terminalCooked() ? 1 : 0);
        }
    };
}

class Keys : public PlatformTest {};

TEST_F(Keys, OneKeyPressIsOneKeyAndTheModeComesBackAfterEach) {
    env.set("LC_ALL", "C.UTF-8");
    struct Case {
        const char* label;
        std::vector<Typed> typed;
        std::vector<int> keys;
    };
    // A special key reads as a single 0, and the letter behind it proves that the whole sequence
    // was consumed: "\x1b[15;2~c" gives 0 and 'c'. After the lone Escape a pause of 300 ms keeps
    // the 'e' from being taken as part of a sequence.
    const Case cases[] = {
        {"a letter", {{"a"}}, {'a'}},
        {"Ctrl-C is a key, no signal", {{"\x03"}}, {3}},
        {"Enter is a carriage return", {{"\r"}}, {0x0D}},
        {"cursor key, then a letter", {{"\x1b[Ab"}}, {0, 'b'}},
        {"function key with parameters", {{"\x1b[15;2~c"}}, {0, 'c'}},
        {"application-mode key", {{"\x1bOPd"}}, {0, 'd'}},
        {"a lone Escape", {{"\x1b"}, {"e", 300}}, {0x1B, 'e'}},
        {"a UTF-8 letter as its code-page character", {{"\xc3\xa9" "f"}}, {0x82, 'f'}},
        {"a UTF-8 character the code page lacks", {{"\xe2\x82\xac" "g"}}, {0, 'g'}},
    };
    for (const Case& c : cases) {
        const ChildRun run = runOnTerminal(readKeys(static_cast<int>(c.keys.size())), c.typed);
        std::vector<int> keys, restored;
        // Values come in pairs; a last one without its partner, from a child that ended early, is
        // left out and the comparison below fails.
        for (size_t i = 0; i + 1 < run.reported.size(); i += 2) {
            keys.push_back(run.reported[i]);
            restored.push_back(run.reported[i + 1]);
        }
        EXPECT_EQ(keys, c.keys) << c.label;
        EXPECT_EQ(restored, std::vector<int>(c.keys.size(), 1)) << c.label;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << c.label;
    }
}

TEST_F(Keys, AKeyWaitingIsReadWithoutBlocking) {
    const ChildRun run = runOnTerminal(
        [](int fd) {
            uint8_t ch = 0;
            report(fd, readKeyNoWaitHost(ch) ? 1 : 0);
            report(fd, readKeyBlocking());
            bool got = false;
            // 'y' is typed after 50 ms without waiting for raw mode, so the child asks again and
            // again until it arrives.
            waitUntil([&] { return got = readKeyNoWaitHost(ch); }, 3000);
            report(fd, got ? ch : -1);
        },
        {{"x"}, {"y", 50, false}});
    EXPECT_EQ(run.reported, (std::vector<int>{0, 'x', 'y'}));
}

TEST_F(Keys, BreakEndsAKeyWaitAndOtherSignalsAlsoRestoreTheTerminal) {
    // The listing ends with code 255 once the wait has given up.
    auto waitForKey = [](int) {
        installBreakHandler();
        const int key = readKeyBlocking();
        // 255 needs both signs of a break, the -1 from the key wait and the request flag; anything
        // else ends with 7.
        _exit(key == -1 && breakRequested() ? 255 : 7);
    };
    // The signal goes out once the terminal is raw, so it arrives during the key wait and finds a
    // mode that has to be put back.
    const ChildRun broken = runOnTerminal(waitForKey, {}, [](pid_t pid) { kill(pid, SIGINT); });
    EXPECT_TRUE(WIFEXITED(broken.status)) << broken.status;
    EXPECT_EQ(WEXITSTATUS(broken.status), 255);
    EXPECT_TRUE(broken.cookedAfter);
    const ChildRun terminated = runOnTerminal(waitForKey, {}, [](pid_t pid) { kill(pid, SIGTERM); });
    // SIGTERM must still end the process as a signal, not as a normal exit, after the terminal has
    // been restored.
    EXPECT_TRUE(WIFSIGNALED(terminated.status) && WTERMSIG(terminated.status) == SIGTERM) << terminated.status;
    EXPECT_TRUE(terminated.cookedAfter);
}

TEST_F(Keys, WithoutATerminalNoKeyCanBeRead) {
    const pid_t pid = fork();
    if (pid == 0) {
        // A new session has no controlling terminal, so the one of the test run cannot supply a
        // key.
        setsid();
        _exit(readKeyBlocking() == -1 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

namespace {

class Terminal : public PlatformTest {};

TEST_F(Terminal, SizeIsClampedAndColourNeedsATermAndNoNoColor) {
    struct Case {
        const char* term;
        const char* noColor;
        bool ansi;
    };
    const Case cases[] = {
        {"xterm", "", true}, {"dumb", "", false}, {"", "", false}, {"xterm", "1", false}, {"linux", "", true},
    };
    for (const Case& c : cases) {
        env.set("TERM", c.term);
        env.set("NO_COLOR", c.noColor);
        const ChildRun run = runOnTerminal(
            [](int fd) {
                uint8_t rows = 0, cols = 0;
                report(fd, terminalSize(rows, cols) ? 1 : 0);
                report(fd, rows);
                report(fd, cols);
                report(fd, stdoutIsConsole() ? 1 : 0);
                report(fd, ansiTerminal() ? 1 : 0);
            },
            {}, nullptr, winsize{300, 132, 0, 0});
        // 300 rows do not fit in a byte and must show as 255; plain truncation would give 44. The
        // 132 columns pass unchanged.
        EXPECT_EQ(run.reported, (std::vector<int>{1, 255, 132, 1, c.ansi ? 1 : 0})) << c.term << " " << c.noColor;
    }
    env.set("TERM", "xterm");
    uint8_t rows = 0, cols = 0;
    // Standard output of the test is no terminal here when redirected.
    if (!isatty(STDOUT_FILENO)) {
        EXPECT_FALSE(stdoutIsConsole());
        EXPECT_FALSE(ansiTerminal());
        EXPECT_FALSE(terminalSize(rows, cols));
    }
}

TEST_F(Terminal, TheConsoleGetsTextAtOnceAndStandardOutputWhenFlushed) {
    env.set("LC_ALL", "C.UTF-8");
    const ChildRun run = runOnTerminal(
        [](int) {
            openConsole();
            writeOutput("later ");
            // Overtakes "later ", which writeOutput holds until flushOutput. Code-page byte 82h
            // reaches the screen as UTF-8 é.
            writeConsole("first \x82 ");
            flushOutput();
            writeOutput("at exit");
            // No flush follows "at exit", so its showing on the screen proves that exitProgram
            // writes out what is still held.
            exitProgram(0);
        },
        {});
    EXPECT_EQ(run.screen, "first \xc3\xa9 later at exit");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
}

}  // namespace
