// Runs the built vxdir on a pseudo-terminal, as a user at a terminal does,
// for tests of colour output and of the pause prompt.
#pragma once

#include <map>
#include <string>
#include <vector>

// When waitFor has appeared in what the terminal got (after the text that
// the step before waited for), the bytes of send are typed.
struct PtyKeys {
    std::string waitFor;
    std::string send;
    int signal = 0;  // sent to the program instead of the keys, when not 0
};

struct PtyResult {
    std::string out;        // every byte the terminal got: standard output and the console
    int code = -1;          // exit code; -1 when killed by a signal
    bool timedOut = false;  // the program was killed after waiting too long
    size_t stepsDone = 0;   // how many of the key steps were typed
};

// Runs the program with args in cwd (host path) on a terminal of rows x cols
// that is its standard input, output and error and its /dev/tty. The
// environment is that of runVxdir (TZ=UTC, LC_ALL=C, PATH, HOME,
// VXDIR_DRIVES=T=<cwd>) with TERM=xterm; extraEnv overrides, an empty value
// unsets. The terminal is raw (no echo, no output processing, no signal
// keys), so out holds exactly the bytes written and a typed Ctrl-C reaches
// the program as the byte 3. A run is killed after timeoutSeconds. With
// throughPipe, standard output is a pipe that cat copies to the terminal,
// as when the output goes to a pager; code is then cat's. With
// errorToNull, standard error goes to /dev/null (2>/dev/null).
PtyResult runInPty(const std::vector<std::string>& args, const std::string& cwd,
                   const std::map<std::string, std::string>& extraEnv = {}, const std::vector<PtyKeys>& keys = {},
                   int rows = 25, int cols = 80, int timeoutSeconds = 30, bool throughPipe = false,
                   bool errorToNull = false);
