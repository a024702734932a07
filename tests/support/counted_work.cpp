/*
 * Runs the program under strace or callgrind and takes the counts from the log that the tool
 * writes. Both functions hand a launcher to vxdirShellCommand, append the quoted arguments and run
 * the result with commandOutput. The log lies in a scratch TempTree, so it must be read before the
 * function returns.
 */
#include "support/counted_work.h"

#include <regex>
#include <sstream>

#include "support/run_program.h"

namespace {

std::string argumentWords(const std::vector<std::string>& args) {
    std::string words;
    for (const std::string& a : args) words += " " + shellQuoted(a);
    return words;
}

}  // namespace

ReadCount readsOf(const std::vector<std::string>& args, const std::string& cwd,
                  const std::map<std::string, std::string>& extraEnv, const std::string& of) {
    TempTree scratch;
    const std::string log = scratch.at("reads");
    std::map<std::string, std::string> env = extraEnv;
    // emplace leaves a caller's own ASAN_OPTIONS in place. LeakSanitizer does not work under
    // ptrace, which strace relies on.
    env.emplace("ASAN_OPTIONS", "detect_leaks=0");
    const std::string launcher = "strace -f -qq -y -e trace=read,pread64 -o " + shellQuoted(log);
    ReadCount count;
    count.out = commandOutput(vxdirShellCommand(cwd, env, launcher) + argumentWords(args));
    std::istringstream lines(commandOutput("cat " + shellQuoted(log)));
    // A failed read ends in "= -1" and an error name, which does not match: it counts as a call
    // but adds no bytes.
    const std::regex result("= ([0-9]+)$");
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        // A call that another thread interrupts shows as "unfinished", then "resumed".
        if (line.find("read") == std::string::npos || line.find("<unfinished") != std::string::npos) continue;
        if (!of.empty() && line.find(of) == std::string::npos) continue;
        ++count.calls;
        if (std::regex_search(line, m, result)) count.bytes += std::stoull(m[1]);
    }
    return count;
}

uint64_t instructionsOf(const std::vector<std::string>& args, const std::string& cwd) {
    TempTree scratch;
    const std::string log = scratch.at("callgrind");
    const std::string launcher =
        "valgrind --tool=callgrind --trace-children=yes --callgrind-out-file=/dev/null --log-file=" + shellQuoted(log);
    // One thread keeps the instruction count from depending on how work is shared out.
    commandOutput(vxdirShellCommand(cwd, {{"VXDIR_THREADS", "1"}}, launcher) + argumentWords(args) + " >/dev/null");
    std::smatch m;
    const std::string report = commandOutput("cat " + shellQuoted(log));
    if (!std::regex_search(report, m, std::regex("Collected : ([0-9]+)"))) return 0;
    return std::stoull(m[1]);
}
