// Texts made by real tools: UTF-16 without a byte-order mark from iconv, and
// an RTF file from latex2rtf, whose title stands behind its long font table.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "support/run_program.h"
#include "support/tool_output.h"

namespace {

// Makes text files with iconv and latex2rtf in a temporary directory, runs the program there with
// /XW and compares the info columns of the listing with what the files hold. fileBytes first
// confirms that a tool really wrote the form under test. infoColumns then cuts the tag and
// description out of a file's line, and described builds the text expected there.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string infoColumns(const std::string& out, const std::string& start) {
    for (const std::string& line : outputLines(out))
        if (line.compare(0, start.size(), start) == 0 && line.size() > 39) return line.substr(39);
    // The placeholder names the missing file, so a failed comparison shows which one was not
    // listed.
    return "<" + start + " not listed>";
}

std::string described(const std::string& tag, const std::string& text) {
    // The leading blank is column 39, where infoColumns cuts. The text may have at most 32
    // characters, or the unsigned count of blanks wraps.
    return " " + tag + "  " + text + std::string(32 - text.size(), ' ');
}

}  // namespace

TEST(TextRealFiles, Utf16WithoutByteOrderMarkFromIconv) {
    REQUIRE_TOOLS("iconv");
    TempTree tree;
    const std::string dir = tree.path();
    tree.file("note.txt", "Meeting notes, Tuesday\r\nsecond line\r\n");
    shellOk(dir, "iconv -f UTF-8 -t UTF-16LE note.txt > little.txt && iconv -f UTF-8 -t UTF-16BE note.txt > big.txt");
    // iconv writes no byte-order mark for an explicit byte order.
    ASSERT_EQ(fileBytes(tree.at("little.txt")).substr(0, 2), std::string("M\0", 2));
    // The length is given because the literal starts with a zero byte and would otherwise be
    // empty.
    ASSERT_EQ(fileBytes(tree.at("big.txt")).substr(0, 2), std::string("\0M", 2));
    const RunResult r = runVxdir({"/XW"}, dir);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(infoColumns(r.out, "LITTLE   TXT"), described("UT16", "Meeting notes, Tuesday"));
    EXPECT_EQ(infoColumns(r.out, "BIG      TXT"), described("UT16", "Meeting notes, Tuesday"));
}

TEST(TextRealFiles, RtfTitleBehindTheFontTableFromLatex2rtf) {
    REQUIRE_TOOLS("latex2rtf");
    TempTree tree;
    const std::string dir = tree.path();
    tree.file("notes.tex", "\\documentclass{article}\n\\title{Field Notes}\n\\begin{document}\n\\maketitle\n"
                           "Some text.\n\\end{document}\n");
    shellOk(dir, "latex2rtf notes.tex && rm notes.tex");
    // The title group as latex2rtf wrote it, and where.
    const std::string rtf = fileBytes(tree.at("notes.rtf"));
    // The matches point into rtf, which therefore has to be a named string that outlives them.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(rtf, m, std::regex("\\{\\\\title ([^}]*)\\}")));
    EXPECT_GT(m.position(0), 4096) << "the title stands behind the first 4 KiB";
    const RunResult r = runVxdir({"/XW"}, dir);
    ASSERT_EQ(r.code, 0);
    // The expected title is taken from the file itself, so it follows what latex2rtf wrote, and is
    // cut to the 32 columns that described can pad.
    EXPECT_EQ(infoColumns(r.out, "NOTES    RTF"), described("RTF ", std::string(m[1]).substr(0, 32)));
}
