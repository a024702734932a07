/*
 * Supplies temporary trees for tests to fill, runs the program on them and tidies its output for
 * comparison. Both ways of running it, directly by runVxdir and as shell text from
 * vxdirShellCommand, take their variables from runEnvironment, so they see the same settings.
 * runVxdir forks, redirects the child's standard streams, collects both output pipes and reaps the
 * child before it returns. The remaining helpers split or mask output and run shell commands to
 * find tools or capture what they print.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

TempTree::TempTree(const std::string& base) {
    std::string pattern = base + "/vxdir-test-XXXXXX";
    // mkdtemp replaces the X characters inside pattern itself and returns a pointer into it, so
    // the name is copied to root_ while pattern still lives.
    const char* made = mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    root_ = made;
    chmod(root_.c_str(), 0755);  // readable by an unprivileged run too
}

TempTree::~TempTree() {
    // Errors go to ec because an exception leaving a destructor would end the whole test run.
    std::error_code ec;
    // Make unreadable folders removable again.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::skip_permission_denied, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The mode is changed before increment descends into the folder, so even one made with
        // mode 0 can be walked. Links are left out because chmod follows them and could alter
        // something outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
    }
    chmod(root_.c_str(), 0755);
    std::filesystem::remove_all(root_, ec);
    // A tree deeper than a host path can be is beyond remove_all; rm walks it by descriptors.
    if (std::filesystem::exists(root_, ec)) std::system(("rm -rf " + shellQuoted(root_)).c_str());
}

std::string TempTree::chain(const std::string& relative, int levels, const std::string& name) const {
    std::filesystem::create_directories(at(relative));
    int fd = open(at(relative).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string path = at(relative);
    // Each step works relative to the descriptor of the folder before, so the kernel is never
    // handed the full path, however long it grows.
    for (int i = 0; i < levels && fd >= 0; ++i) {
        // The result may be ignored: a folder that already exists is simply opened next, and after
        // a real failure openat fails too, which ends the loop and leads to the throw.
        mkdirat(fd, name.c_str(), 0755);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
        path += "/" + name;
    }
    if (fd < 0) throw std::runtime_error("cannot make a chain of folders in " + at(relative));
    close(fd);
    return path;
}

void TempTree::file(const std::string& relative, const std::string& bytes, int64_t mtime) {
    std::filesystem::create_directories(std::filesystem::path(at(relative)).parent_path());
    // The unnamed stream is closed at the end of this statement, so its last write comes before
    // touch sets the time.
    std::ofstream(at(relative), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    touch(relative, mtime);
}

void TempTree::file(const std::string& relative, const std::vector<uint8_t>& bytes, int64_t mtime) {
    file(relative, std::string(bytes.begin(), bytes.end()), mtime);
}

void TempTree::folder(const std::string& relative, int64_t mtime) {
    std::filesystem::create_directories(at(relative));
    touch(relative, mtime);
}

void TempTree::touch(const std::string& relative, int64_t mtime) const {
    utimbuf times{static_cast<time_t>(mtime), static_cast<time_t>(mtime)};
    utime(at(relative).c_str(), &times);
}

namespace {

std::map<std::string, std::string> runEnvironment(const std::string& cwd,
                                                  const std::map<std::string, std::string>& extraEnv) {
    std::map<std::string, std::string> env = {
        {"TZ", "UTC"}, {"LC_ALL", "C"}, {"VXDIR_DRIVES", "T=" + cwd}, {"HOME", "/tmp"},
        {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
    };
    // The thread count and ThreadSanitizer's settings of the test run reach the program.
    for (const char* passed : {"VXDIR_THREADS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(passed)) env[passed] = value;
    // Applied last, so that extraEnv can also replace or remove the variables passed on from the
    // test run.
    for (const auto& [k, v] : extraEnv) {
        if (v.empty()) env.erase(k);
        else env[k] = v;
    }
    return env;
}

// chdir, in steps of one component when the path is longer than the host
// takes in one call.
bool enterFolder(const std::string& path) {
    if (chdir(path.c_str()) == 0) return true;
    // Only a path that is absolute and too long gets the stepwise try. A failure partway leaves
    // the process in some folder on the way, which is harmless here because the only caller is a
    // child that then exits.
    if (errno != ENAMETOOLONG || path.empty() || path[0] != '/' || chdir("/") != 0) return false;
    for (const auto& part : std::filesystem::path(path).relative_path())
        if (chdir(part.c_str()) != 0) return false;
    return true;
}

}  // namespace

std::string shellQuoted(const std::string& text) {
    // The quotes are added even around an empty text, which thus remains a word of its own.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string vxdirShellCommand(const std::string& cwd, const std::map<std::string, std::string>& extraEnv,
                              const std::string& launcher) {
    std::string command = cwd.empty() ? "" : "cd " + shellQuoted(cwd) + " && ";
    // The launcher comes before env -i, so it keeps the shell's own environment while the program
    // gets only the variables listed. It is not quoted and may therefore hold several words.
    command += (launcher.empty() ? "" : launcher + " ") + "env -i";
    for (const auto& [k, v] : runEnvironment(cwd, extraEnv)) command += " " + shellQuoted(k + "=" + v);
    return command + " " + shellQuoted(VXDIR_BINARY);
}

RunResult runVxdir(const std::vector<std::string>& args, const std::string& cwd,
                   const std::map<std::string, std::string>& extraEnv, bool unprivileged, bool toFile) {
    const std::map<std::string, std::string> env = runEnvironment(cwd, extraEnv);
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);

    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    char outName[] = "/tmp/vxdir-out-XXXXXX";
    const int outFile = toFile ? mkstemp(outName) : -1;
    if (toFile && outFile < 0) throw std::runtime_error("mkstemp failed");
    pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal: the console falls back to standard error
        int nullIn = open("/dev/null", O_RDONLY);
        dup2(nullIn, 0);
        dup2(toFile ? outFile : outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        // The group has to change first, since after setuid the process no longer has the right to
        // change it. The folder is entered after the drop, so cwd must be open to that user.
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
        if (!enterFolder(cwd)) _exit(126);
        std::vector<char*> argv;
        static std::string binary = VXDIR_BINARY;
        argv.push_back(binary.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(binary.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent gives up its write ends, or the pipes would never report their end and the loop
    // below would not see the program finish.
    close(outPipe[1]);
    close(errPipe[1]);
    RunResult result;
    // Both pipes are watched together: reading one to its end first could leave the program
    // blocked on the other once that was full.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        // A minute without output or a close on either pipe ends the collecting.
        if (poll(fds, 2, 60000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts as well, as a pipe closed with nothing left to read may report only
            // that; the read then returns 0 and retires it.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished pipe stays in the array without
                // waking the loop.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (toFile) {
        // Read only after waitpid, when the program has ended and its output is complete.
        std::ifstream in(outName, std::ios::binary);
        result.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        close(outFile);
        unlink(outName);
    }
    return result;
}

std::string maskVolatile(const std::string& output) {
    static const std::regex serial(" Volume serial number is [0-9A-F]{4}-[0-9A-F]{4}");
    static const std::regex freeBytes("bytes, -?[0-9]+ bytes free");
    // The label is that of the host file system holding the temporary tree.
    static const std::regex label(" Volume in drive ([A-Z]) is [^\r\n\x1b]*");
    std::string out = std::regex_replace(output, serial, " Volume serial number is XXXX-XXXX");
    // The label match stops at a line end or an escape character, so colour sequences after it
    // survive. " Volume in drive T is DATA" becomes " Volume in drive T has no label".
    out = std::regex_replace(out, label, " Volume in drive $1 has no label");
    return std::regex_replace(out, freeBytes, "bytes, N bytes free");
}

std::vector<std::string> outputLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A final line feed opens no extra line: "a\nb" and "a\nb\n" both give two lines, and empty
    // output gives none. A carriage return stays at the end of its line.
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(output.substr(start));
            break;
        }
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string missingTools(std::initializer_list<std::string_view> tools) {
    std::string missing;
    for (std::string_view tool : tools) {
        const std::string name(tool);
        const bool found = name.find('/') != std::string::npos
                               ? std::filesystem::exists(name)
                               : std::system(("command -v " + shellQuoted(name) + " >/dev/null 2>&1").c_str()) == 0;
        if (!found) missing += (missing.empty() ? "" : " ") + name;
    }
    return missing;
}

bool toolsRequired() {
    const char* v = std::getenv("VXDIR_REQUIRE_TOOLS");
    // Unset, empty and exactly "0" mean no; any other value, even "no", means yes.
    return v && *v && std::strcmp(v, "0") != 0;
}

std::string commandOutput(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    // pclose waits for the command and returns a wait status, not the bare exit code: on Linux an
    // exit with 1 arrives as 256.
    const int code = pclose(pipe);
    if (status) *status = code;
    return out;
}
