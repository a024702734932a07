// Titles and descriptions from files are untrusted: no control character of
// theirs reaches the terminal or breaks a line of any format.
#include <gtest/gtest.h>

#include "support/analysis_harness.h"
#include "support/pty_run.h"
#include "support/run_program.h"

namespace {

std::vector<uint8_t> waveWithTitle(const std::string& title) {
    Bytes info;
    info.text("INFO").text("INAM").u32(static_cast<uint32_t>(title.size() + 1)).text(title).u8(0);
    Bytes b;
    b.text("RIFF").u32(0).text("WAVE");
    b.text("fmt ").u32(16).u16(1).u16(1).u32(8000).u32(8000).u16(1).u16(8);
    b.text("LIST").u32(static_cast<uint32_t>(info.size())).raw({});
    b.data.insert(b.data.end(), info.data.begin(), info.data.end());
    b.text("data").u32(8000).fill(0x80, 8000);
    b.put32(4, static_cast<uint32_t>(b.size() - 8));
    return b;
}

// Bytes that must never reach the output raw: every control character but the line end.
bool rawControl(const std::string& out) {
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        // Line ends: a line feed, or carriage return and line feed in the DOS list formats.
        if (c == '\n') continue;
        if (c == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

}  // namespace

TEST(HostileText, ControlCharactersFromFilesAreShownAsQuestionMarks) {
    TempTree tree;
    tree.file("EVIL.PS", "%!PS-Adobe-3.0\n%%Title: A\x1b[2J\tB\x7f" "C\n%%EndComments\n");
    tree.file("EVIL.WAV", waveWithTitle("x\x1b]0;owned\x07y\rz"));
    const std::vector<std::string> formats[] = {{}, {"/XD"}, {"/XF"}, {"/XW"}, {"/W"}};
    for (const auto& args : formats) {
        RunResult r = runVxdir(args, tree.path());
        EXPECT_EQ(r.code, 0);
        EXPECT_FALSE(rawControl(r.out)) << (args.empty() ? "" : args[0]) << ": " << r.out;
    }
    RunResult normal = runVxdir({}, tree.path());
    EXPECT_NE(normal.out.find("A?[2J?B?C"), std::string::npos) << normal.out;
    EXPECT_NE(normal.out.find("x?]0;owned?y?z"), std::string::npos) << normal.out;
    RunResult bbs = runVxdir({"/XD"}, tree.path());
    EXPECT_EQ(outputLines(bbs.out).size(), 2u);  // one line per file: nothing breaks a line

    // In colour only the colour table's own sequences carry an escape character.
    PtyResult colour = runInPty({}, tree.path());
    EXPECT_EQ(colour.out.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(colour.out.find("\x1b]0"), std::string::npos);
    EXPECT_EQ(colour.out.find('\x07'), std::string::npos);
    EXPECT_NE(colour.out.find("A?[2J?B?C"), std::string::npos) << colour.out;
}
