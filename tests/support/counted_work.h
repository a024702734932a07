// Work that a run of the program does, counted rather than timed: a busy
// machine makes a run slower, never longer in reads or instructions.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The read and pread64 calls of a run and the bytes they returned, as strace
// sees them (the program's threads included), with the run's standard output.
// With `of`, only the reads of files whose path holds it: a sanitizer's
// runtime reads files of its own.
struct ReadCount {
    uint64_t calls = 0;
    uint64_t bytes = 0;
    std::string out;
};
ReadCount readsOf(const std::vector<std::string>& args, const std::string& cwd,
                  const std::map<std::string, std::string>& extraEnv = {}, const std::string& of = "");

// The instructions that a run executes on one analysis thread, as callgrind
// counts them; 0 when valgrind could not run the program.
uint64_t instructionsOf(const std::vector<std::string>& args, const std::string& cwd);

// True in a build under a sanitizer, whose program valgrind cannot run and
// whose counts say nothing of the plain build's; the counted tests run in the
// plain build's passes.
constexpr bool sanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}
