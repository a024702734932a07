/*
 * Runs the program behind a pseudo-terminal while the parent plays both the keyboard and the
 * screen. runInPty builds the arguments and environment, forks, then loops: it carries out the key
 * steps whose text has appeared, waits for output until the deadline and appends what it reads to
 * the result. When the terminal closes or time runs out, it reaps the child and turns its status
 * into the exit code.
 */
#include "support/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace {

void writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so done moves on by what was accepted and the
        // rest is sent in the next round.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

PtyResult runInPty(const std::vector<std::string>& args, const std::string& cwd,
                   const std::map<std::string, std::string>& extraEnv, const std::vector<PtyKeys>& keys, int rows,
                   int cols, int timeoutSeconds, bool throughPipe, bool errorToNull) {
    std::map<std::string, std::string> env = {
        {"TZ", "UTC"},    {"LC_ALL", "C"},   {"VXDIR_DRIVES", "T=" + cwd},
        {"HOME", "/tmp"}, {"TERM", "xterm"}, {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
    };
    for (const auto& [k, v] : extraEnv) {
        if (v.empty()) env.erase(k);
        else env[k] = v;
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::string binary = VXDIR_BINARY;
    std::vector<std::string> argStrings = args;
    // Everything the child needs is built before the fork.
    std::vector<char*> argv{binary.data()};
    // argv and envp point into binary, argStrings and envStrings, so none of these may change or
    // go away before execve.
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    termios mode{};
    cfmakeraw(&mode);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, &mode, &size);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        // The pager leads the terminal's session, so that it outlives the program.
        int toPager[2];
        if (throughPipe && pipe(toPager) == 0) {
            // fork returns non-zero in the process whose pid the parent holds, so that one becomes
            // cat, reading the pipe as its input. The new child goes on to execve with the pipe as
            // its output.
            const bool pager = fork() != 0;
            dup2(toPager[pager ? 0 : 1], pager ? 0 : 1);
            // cat sees the end of its input only when no write end is left open, its own copy
            // included.
            close(toPager[0]);
            close(toPager[1]);
            if (pager) {
                execlp("cat", "cat", static_cast<char*>(nullptr));
                _exit(127);
            }
        }
        if (errorToNull) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
        }
        execve(binary.c_str(), argv.data(), envp.data());
        _exit(127);
    }

    PtyResult result;
    size_t searchFrom = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char buf[65536];
    for (;;) {
        // One read can bring the text of several steps, so all that are ready run before the next
        // wait. searchFrom moves past each match: two steps that wait for the same prompt need it
        // to appear twice.
        while (result.stepsDone < keys.size()) {
            size_t at = result.out.find(keys[result.stepsDone].waitFor, searchFrom);
            if (at == std::string::npos) break;
            searchFrom = at + keys[result.stepsDone].waitFor.size();
            if (keys[result.stepsDone].signal) kill(pid, keys[result.stepsDone].signal);
            else writeAll(master, keys[result.stepsDone].send);
            ++result.stepsDone;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            // The break still leads to waitpid below, so the killed child is reaped too.
            kill(pid, SIGKILL);
            break;
        }
        pollfd fd{master, POLLIN, 0};
        int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // When poll runs out of time, the loop goes round once more and the deadline check above
        // ends the run.
        if (ready <= 0) continue;
        ssize_t n = read(master, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // EIO: every descriptor of the terminal's other side is closed.
        if (n <= 0) break;
        result.out.append(buf, static_cast<size_t>(n));
    }
    // The terminal closes only once the program has ended: a pager that has closed its side but not yet
    // exited would otherwise be hung up and end by a signal.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(master);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
