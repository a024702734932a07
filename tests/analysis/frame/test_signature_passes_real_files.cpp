// Files that real tools made, listed under names that do not say their
// format: with /XX under another format's extension, and on a POSIX host
// without /XX under no extension or one that no analyser takes. Each copy
// shows what the file shows under its own extension, whose facts the
// family tests check against the tools' readers.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "support/made_files.h"
#include "support/run_program.h"

namespace {

// The listing's file lines by their name columns (the first twelve
// characters), each with the rest of its line.
std::map<std::string, std::string> linesByName(const std::string& out) {
    constexpr size_t nameColumns = 12;
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.size() > nameColumns && line[0] != ' ') lines[line.substr(0, nameColumns)] = line.substr(nameColumns);
    return lines;
}

std::string columns(const std::string& name, const std::string& ext) {
    return name + std::string(9 - name.size(), ' ') + ext + std::string(3 - ext.size(), ' ');
}

}  // namespace

TEST(SignaturePasses, RealFilesShowTheSameFactsUnderNamesThatDoNotSayTheirFormat) {
    REQUIRE_TOOLS("convert", "zip", "sox", "ffmpeg", "cc");
    TempTree tree;
    const struct {
        const char* name;
        const char* ext;
        const char* command;
    } made[] = {
        {"PIC", "GIF", "convert -size 40x30 gradient:red-blue PIC.GIF"},
        {"PIC", "PNG", "convert -size 41x29 gradient:red-blue PIC.PNG"},
        {"PIC", "JPG", "convert -size 42x28 gradient:red-blue PIC.JPG"},
        {"PIC", "BMP", "convert -size 43x27 gradient:red-blue PIC.BMP"},
        {"PIC", "TIF", "convert -size 44x26 gradient:red-blue PIC.TIF"},
        {"PACK", "ZIP", "convert -size 8x8 xc:red in.ppm && zip -q PACK.ZIP in.ppm && rm in.ppm"},
        {"TONE", "WAV", "sox -n -r 8000 -c 1 -b 16 TONE.WAV synth 1.5 sine 440"},
        {"CLIP", "AVI", "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=5 -t 1 -c:v mjpeg CLIP.AVI"},
        {"HELLO", "ELF", "printf 'int main(void){return 0;}' > h.c && cc -o HELLO.ELF h.c && rm h.c"},
    };
    int k = 0;
    for (const auto& m : made) {
        ASSERT_TRUE(madeInTree(tree, m.command)) << m.command;
        const std::string file = std::string(m.name) + "." + m.ext, n = std::to_string(++k);
        // Another analyser's extension, one that no analyser takes, and none; copies that keep the
        // file's time, so that their whole lines match also when the minute turns between.
        ASSERT_TRUE(madeInTree(tree, "cp -p " + file + " WRONG" + n + ".MID && cp -p " + file + " OTHER" + n + ".DAT && cp -p " +
                                         file + " NONE" + n));
    }
    const std::map<std::string, std::string> xx = linesByName(runVxdir({"/XX"}, tree.path()).out);
    const std::map<std::string, std::string> plain = linesByName(runVxdir({}, tree.path()).out);
    k = 0;
    for (const auto& m : made) {
        const std::string n = std::to_string(++k);
        SCOPED_TRACE(std::string(m.name) + "." + m.ext);
        const std::string own = plain.at(columns(m.name, m.ext));
        ASSERT_GT(own.size(), 30u) << "no type under its own extension: " << own;
        EXPECT_EQ(xx.at(columns("WRONG" + n, "MID")), own);
        EXPECT_EQ(xx.at(columns("OTHER" + n, "DAT")), own);
        EXPECT_EQ(xx.at(columns("NONE" + n, "")), own);
        EXPECT_EQ(plain.at(columns("OTHER" + n, "DAT")), own);
        EXPECT_EQ(plain.at(columns("NONE" + n, "")), own);
        // The MIDI row took the file and did not recognise it: no guess without /XX.
        EXPECT_TRUE(std::regex_search(plain.at(columns("WRONG" + n, "MID")), std::regex("[0-9][ap]$")))
            << plain.at(columns("WRONG" + n, "MID"));
    }
}
