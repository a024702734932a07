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

bool holdsC1Byte(const std::string& out) {
    for (char c : out)
        if (static_cast<uint8_t>(c) >= 0x80 && static_cast<uint8_t>(c) <= 0x9F) return true;
    return false;
}

// A MIDI file whose first track is named by the given bytes.
std::vector<uint8_t> midiWithTrackName(const std::string& name) {
    Bytes b;
    b.text("MThd").be32(6).be16(1).be16(1).be16(480);
    Bytes events;
    events.raw({0x00, 0xFF, 0x03}).u8(static_cast<uint8_t>(name.size())).text(name).raw({0x00, 0xFF, 0x2F, 0x00});
    b.text("MTrk").be32(static_cast<uint32_t>(events.size()));
    b.data.insert(b.data.end(), events.data.begin(), events.data.end());
    return b.data;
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

TEST(HostileText, CodePageBytesThatAreC1ControlsNeverReachATerminalRaw) {
    TempTree tree;
    // The cent sign is 9Bh in code page 437: CSI to a terminal that honours 8-bit controls.
    tree.file("PRICE\xc2\xa2.MID", midiWithTrackName("Tune \x9b" "2J"));
    const std::string info = "MIDI  Tune ?2J               1";
    const std::string line = "PRICE?   MID       38  03-07-95   1:45p " + info + "\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"/XW"}, {"/B"}, {"/W"}}) {
        const RunResult r = runVxdir(args, tree.path());
        EXPECT_FALSE(holdsC1Byte(r.out)) << (args.empty() ? "" : args[0]) << ": " << r.out;
    }
    EXPECT_NE(runVxdir({}, tree.path()).out.find(line), std::string::npos);
    PtyResult colour = runInPty({}, tree.path());
    EXPECT_FALSE(holdsC1Byte(colour.out)) << colour.out;
    PtyResult descriptIon = runInPty({"/XD"}, tree.path());
    EXPECT_FALSE(holdsC1Byte(descriptIon.out)) << descriptIon.out;
    EXPECT_NE(descriptIon.out.find("PRICE?.MID " + info + "\r\n"), std::string::npos) << descriptIon.out;

    // A UTF-8 locale gets the cent sign; a descript.ion file keeps the code page's byte for DOS software.
    const RunResult utf8 = runVxdir({}, tree.path(), {{"LC_ALL", "C.UTF-8"}});
    EXPECT_NE(utf8.out.find("PRICE\xc2\xa2   MID       38  03-07-95   1:45p MIDI  Tune \xc2\xa2" "2J               1\n"),
              std::string::npos)
        << utf8.out;
    for (const char* locale : {"C", "C.UTF-8"}) {
        const RunResult file = runVxdir({"/XD"}, tree.path(), {{"LC_ALL", locale}});
        EXPECT_EQ(file.out, "PRICE\x9b.MID MIDI  Tune \x9b" "2J               1\r\n") << locale;
    }
}
