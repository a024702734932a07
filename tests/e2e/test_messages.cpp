// Diagnostics go to standard error, never into the listing's output, and no
// text of a message (a typed option, a name, a path) can steer the terminal.
#include <gtest/gtest.h>

#include <regex>

#include "support/pty_run.h"
#include "support/run_program.h"

namespace {

const std::string usage =
    "Usage: vxdir [drive:][path][filename] [/P] [/B] [/W] [/A[[:]attributes]]\n"
    "[/O[[:]sortorder]] [/S] [/D] [/XD] [/XF] [/XJ] [/XL] [/XT] [/XW] [/XX] [/XY] [/XZ] [/?]\n";

// What a terminal got, less the colour table's own sequences (SGR, and the
// erase to the end of the line).
std::string outsideColour(const std::string& screen) {
    static const std::regex colour("\x1b\\[[0-9;]*[mK]");
    return std::regex_replace(screen, colour, "");
}

bool steersTerminal(const std::string& screen) {
    const std::string rest = outsideColour(screen);
    return rest.find('\x1b') != std::string::npos || rest.find('\x07') != std::string::npos;
}

}  // namespace

TEST(Messages, NoEscapeSequenceReachesTheTerminalThroughAnyText) {
    TempTree tree;
    const std::string evil = "--\x1b]2;PWNED\x07\x1b[2J.gif";
    tree.file(evil, "GIF89a");
    tree.file("photo.gif", "GIF89a");
    // What a shell makes of *.gif in that folder, and a typed option.
    const std::vector<std::vector<std::string>> commands = {
        {evil, "photo.gif"}, {"/\x1b[5m"}, {"/O\x1b[5m"}, {"/A\x07"}, {"/X\x1b]2;x\x07"}, {"--\x1b[2J"},
        {"/B", "/S", tree.path() + "/" + evil}, {"/S", "\x1b[2J*.*"}};
    for (const auto& args : commands) {
        for (const char* locale : {"C", "C.UTF-8"}) {
            PtyResult r = runInPty(args, tree.path(), {{"LC_ALL", locale}});
            EXPECT_FALSE(r.timedOut);
            EXPECT_FALSE(steersTerminal(r.out)) << locale << " " << args.front() << ": " << r.out;
        }
    }
    PtyResult typed = runInPty({"/\x1b[5m"}, tree.path());
    EXPECT_EQ(typed.code, 2);
    EXPECT_EQ(typed.out, "Invalid option: ?\n\n" + usage);
    PtyResult longOption = runInPty({"--\x1b[2J\x9b" "2J"}, tree.path());
    EXPECT_EQ(longOption.out, "Invalid option: --?[2J?2J\n\n" + usage);
}

TEST(Messages, DiagnosticsGoToStandardErrorOnly) {
    TempTree tree;
    tree.file("A.TXT", "a");
    // 2>/dev/null leaves the terminal without a word and the listing's pipe without a name.
    PtyResult quiet = runInPty({"/Q"}, tree.path(), {}, {}, 25, 80, 30, false, true);
    EXPECT_EQ(quiet.code, 2);
    EXPECT_EQ(quiet.out, "");
    RunResult piped = runVxdir({"/B", "/Z"}, tree.path());
    EXPECT_EQ(piped.code, 2);
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(piped.err, "Invalid option: Z\n\n" + usage);
}

TEST(Messages, AColourFileThatIsNoRegularFileIsRefusedOnceWithAMessage) {
    TempTree tree;
    tree.file("SUB/A.TXT", "a");
    for (const char* name : {"/proc/kmsg", "/dev/null", "/proc/self/environ"}) {
        PtyResult r = runInPty({"/S"}, tree.path(), {{"DIRCOLOR", name}});
        EXPECT_EQ(r.code, 0) << name;
        const std::string message = std::string("vxdir: DIRCOLOR names no regular file, so it is not read: ") + name + "\n";
        const size_t first = r.out.find(message);
        EXPECT_NE(first, std::string::npos) << name << ": " << r.out;
        EXPECT_EQ(r.out.find(message, first + 1), std::string::npos) << name;  // once, not per folder
        EXPECT_NE(r.out.find("TXT", first), std::string::npos) << name;  // and the listing goes on
    }
}
