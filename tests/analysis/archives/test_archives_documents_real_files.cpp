// Archives and documents made by the real tools, listed by the built program and
// checked against the archiver's own listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/counted_work.h"
#include "support/run_program.h"

namespace {


// Runs a shell command in dir and returns its standard output; code gets the exit code.
std::string shell(const std::string& dir, const std::string& command, int& code) {
    return commandOutput("cd '" + dir + "' && " + command + " 2>/dev/null", &code);
}

std::string shellOk(const std::string& dir, const std::string& command) {
    int code = 0;
    std::string out = shell(dir, command, code);
    EXPECT_EQ(code, 0) << command;
    return out;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files to pack: text that compresses well, bytes that do not, and a small file.
void memberFiles(TempTree& tree) {
    std::string text;
    for (int i = 1; i <= 3000; ++i) text += "line " + std::to_string(i) + " of the sample text\n";
    tree.file("notes.txt", text);
    std::string noise;
    uint32_t x = 12345;
    for (int i = 0; i < 6000; ++i) {
        x = x * 1103515245u + 12345u;
        noise.push_back(static_cast<char>(x >> 24));
    }
    tree.file("noise.bin", noise);
    tree.file("small.txt", "tiny\n");
}

// What an archiver's own listing reports.
struct ArchiveFacts {
    long members = 0;
    long long original = 0;
    long long packed = 0;
    std::string method;  // the method name the listing should show
};

int expectedRatio(const ArchiveFacts& f) {
    if (f.original == 0) return 0;
    return static_cast<int>(std::round(100.0 - 100.0 * static_cast<double>(f.packed) / static_cast<double>(f.original)));
}

std::string rightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string archiveInfo(const std::string& tag, const ArchiveFacts& f) {
    return " " + tag + rightAligned(std::to_string(f.members), 4) + " Files" +
           rightAligned(std::to_string(expectedRatio(f)), 4) + " % " + f.method;
}

// The listing line of one file, from the name column on; empty when it is missing.
std::string listedLine(const std::string& out, const std::string& dosName) {
    const size_t point = dosName.find('.');
    std::string base = dosName.substr(0, point), ext = dosName.substr(point + 1);
    const std::string start = base + std::string(9 - base.size(), ' ') + ext + std::string(4 - ext.size(), ' ');
    for (const std::string& line : outputLines(out))
        if (line.compare(0, start.size(), start) == 0) return line;
    return {};
}

// The type and info columns that follow the 39 columns of name, size, date and time.
std::string infoColumns(const std::string& out, const std::string& dosName) {
    const std::string line = listedLine(out, dosName);
    EXPECT_GT(line.size(), 39u) << "no info for " << dosName << " in\n" << out;
    return line.size() > 39 ? line.substr(39) : std::string();
}

// unzip -v: "Length Method Size Cmpr Date Time CRC-32 Name" rows between two dashed lines.
ArchiveFacts zipFacts(const std::string& dir, const std::string& archive) {
    ArchiveFacts f;
    bool inRows = false, deflated = false;
    for (const std::string& line : linesOf(shellOk(dir, "unzip -v " + archive))) {
        if (line.rfind("--------", 0) == 0) {
            if (inRows) break;
            inRows = true;
            continue;
        }
        if (!inRows) continue;
        const std::vector<std::string> w = wordsOf(line);
        if (w.size() < 8) continue;
        ++f.members;
        f.original += std::stoll(w[0]);
        f.packed += std::stoll(w[2]);
        if (w[1].rfind("Defl", 0) == 0) deflated = true;
    }
    f.method = deflated ? "Deflated  " : "Stored    ";
    return f;
}

// arj l: the line after the last dashed line holds the count and both totals.
ArchiveFacts arjFacts(const std::string& dir, const std::string& archive) {
    ArchiveFacts f;
    const std::vector<std::string> lines = linesOf(shellOk(dir, "arj l " + archive));
    for (size_t k = 0; k + 1 < lines.size(); ++k) {
        if (lines[k].rfind("------------ ", 0) != 0) continue;
        const std::vector<std::string> w = wordsOf(lines[k + 1]);
        if (w.size() >= 4 && w[1].rfind("file", 0) == 0) {
            f.members = std::stol(w[0]);
            f.original = std::stoll(w[2]);
            f.packed = std::stoll(w[3]);
        }
    }
    return f;
}

// arc v: one row per member with its stowage, then "Total  n  length  SF  size-now".
ArchiveFacts arcFacts(const std::string& dir, const std::string& archive) {
    // arc's stowage words in the order of their method numbers 2, 3, 4, 8, 9.
    const std::vector<std::pair<std::string, std::string>> stowage = {
        {"--", "Stored    "}, {"Packed", "Packed    "}, {"Squeezed", "Squeezed  "},
        {"Crunched", "Crunched  "}, {"Squashed", "Squashed  "}};
    ArchiveFacts f;
    size_t highest = 0;
    bool inRows = false;
    for (const std::string& line : linesOf(shellOk(dir, "arc v " + archive))) {
        const std::vector<std::string> w = wordsOf(line);
        if (line.rfind("====", 0) == 0) {
            inRows = !inRows;
            continue;
        }
        if (inRows && w.size() >= 3) {
            for (size_t k = 0; k < stowage.size(); ++k)
                if (w[2] == stowage[k].first && k > highest) highest = k;
        }
        if (!w.empty() && w[0] == "Total" && w.size() >= 5) {
            f.members = std::stol(w[1]);
            f.original = std::stoll(w[2]);
            f.packed = std::stoll(w[4]);
        }
    }
    f.method = stowage[highest].second;
    return f;
}

}  // namespace

TEST(ArchivesRealFiles, ZipStoredDeflatedAndMixed) {
    REQUIRE_TOOLS("zip", "unzip");
    TempTree tree;
    memberFiles(tree);
    shellOk(tree.path(), "zip -q -0 stored.zip notes.txt noise.bin small.txt");
    shellOk(tree.path(), "zip -q -9 deflated.zip notes.txt");
    shellOk(tree.path(), "zip -q mixed.zip notes.txt noise.bin small.txt");  // zip stores what does not shrink
    RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    const struct {
        const char* file;
        const char* dosName;
    } archives[] = {{"stored.zip", "STORED.ZIP"}, {"deflated.zip", "DEFLATED.ZIP"}, {"mixed.zip", "MIXED.ZIP"}};
    for (const auto& a : archives) {
        const ArchiveFacts f = zipFacts(tree.path(), a.file);
        ASSERT_GT(f.members, 0) << a.file;
        EXPECT_EQ(infoColumns(r.out, a.dosName), archiveInfo("ZIP ", f)) << a.file;
    }
    EXPECT_EQ(zipFacts(tree.path(), "stored.zip").method, "Stored    ");
    EXPECT_EQ(zipFacts(tree.path(), "mixed.zip").method, "Deflated  ");
}

TEST(ArchivesRealFiles, ZipOfTwoThousandMembers) {
    REQUIRE_TOOLS("zip", "unzip");
    TempTree tree;
    tree.folder("m");
    for (int i = 0; i < 2000; ++i) tree.file("m/f" + std::to_string(i), "member " + std::to_string(i) + "\n");
    shellOk(tree.path(), "cd m && zip -q -0 ../many.zip * && cd .. && rm -r m");
    RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    const ArchiveFacts f = zipFacts(tree.path(), "many.zip");
    EXPECT_EQ(f.members, 2000);
    EXPECT_EQ(infoColumns(r.out, "MANY.ZIP"), archiveInfo("ZIP ", f));
    // The central directory is read in a few large reads, not a read per member.
    REQUIRE_TOOLS("strace");
    const ReadCount reads = readsOf({}, tree.path(), {}, "many.zip");
    EXPECT_GT(reads.calls, 0u);
    EXPECT_LT(reads.calls, 64u);
}

TEST(ArchivesRealFiles, ZipWithDataDescriptorsZip64SizesAndSeventyThousandMembers) {
    REQUIRE_TOOLS("zip", "unzip", "zipinfo", "python3");
    TempTree tree;
    memberFiles(tree);
    // zip writing to a pipe cannot go back to its local headers: sizes follow the data, in ZIP64 form.
    shellOk(tree.path(), "cat notes.txt | zip -q - - | cat > piped.zip");
    // Python's zipfile on a stream that cannot seek writes data descriptors; force_zip64 adds ZIP64 sizes.
    shellOk(tree.path(), "python3 -c \"import io, zipfile\n"
                         "class Stream(io.RawIOBase):\n"
                         "    def __init__(self, f): self.f = f\n"
                         "    def writable(self): return True\n"
                         "    def write(self, b): return self.f.write(b)\n"
                         "with open('stream.zip', 'wb') as f, zipfile.ZipFile(Stream(f), 'w', zipfile.ZIP_DEFLATED) as z:\n"
                         "    z.write('notes.txt'); z.write('noise.bin')\n"
                         "    with z.open('big.txt', 'w', force_zip64=True) as m: m.write(open('notes.txt', 'rb').read())\n"
                         "with zipfile.ZipFile('many.zip', 'w') as z:\n"
                         "    for i in range(70000): z.writestr('f%d' % i, b'')\n\"");
    RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const auto& [file, dosName] : std::map<std::string, std::string>{{"piped.zip", "PIPED.ZIP"},
                                                                         {"stream.zip", "STREAM.ZIP"}}) {
        EXPECT_NE(shellOk(tree.path(), "unzip -Z -v " + file).find("extended local header:                          yes"),
                  std::string::npos)
            << file;
        const ArchiveFacts f = zipFacts(tree.path(), file);
        ASSERT_GT(f.members, 0) << file;
        EXPECT_EQ(infoColumns(r.out, dosName), archiveInfo("ZIP ", f)) << file;
    }
    // zipinfo -t: "70000 files, 0 bytes uncompressed, 0 bytes compressed:  0.0%".
    const std::vector<std::string> total = wordsOf(shellOk(tree.path(), "zipinfo -t many.zip"));
    ASSERT_FALSE(total.empty());
    ArchiveFacts many;
    many.members = std::stol(total[0]);
    many.method = "Stored    ";
    EXPECT_EQ(many.members, 70000);
    EXPECT_EQ(infoColumns(r.out, "MANY.ZIP"), archiveInfo("ZIP ", many));
}

TEST(ArchivesRealFiles, LhaWithLevelTwoHeaders) {
    REQUIRE_TOOLS("lha");
    TempTree tree;
    memberFiles(tree);
    shellOk(tree.path(), "lha aq2 two.lzh notes.txt noise.bin small.txt");
    // lha v: one row per member, "PACKED SIZE RATIO METHOD ..." and a header level "[2]" in lha lv.
    ASSERT_NE(shellOk(tree.path(), "lha lv two.lzh").find("[2]"), std::string::npos);
    ArchiveFacts f;
    bool inRows = false;
    for (const std::string& line : linesOf(shellOk(tree.path(), "lha v two.lzh"))) {
        if (line.rfind("----------", 0) == 0) {
            if (inRows) break;
            inRows = true;
            continue;
        }
        const std::vector<std::string> w = wordsOf(line);
        if (!inRows || w.size() < 5) continue;
        ++f.members;
        f.packed += std::stoll(w[1]);
        f.original += std::stoll(w[2]);
        if (w[4] > f.method) f.method = w[4];  // the highest method, -lh5- above -lh0-
    }
    ASSERT_EQ(f.members, 3);
    f.method.resize(10, ' ');
    RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(infoColumns(r.out, "TWO.LZH"), archiveInfo("LZH ", f));
}

TEST(ArchivesRealFiles, ArjArchives) {
    REQUIRE_TOOLS("arj");
    TempTree tree;
    memberFiles(tree);
    shellOk(tree.path(), "arj a -y three.arj notes.txt noise.bin small.txt >/dev/null");
    shellOk(tree.path(), "arj a -y -m0 stored.arj notes.txt small.txt >/dev/null");
    shellOk(tree.path(), "arj a -y -jm one.arj notes.txt >/dev/null");
    RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const char* name : {"three", "stored", "one"}) {
        const std::string file = std::string(name) + ".arj";
        std::string dosName = file;
        for (char& c : dosName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ArchiveFacts f = arjFacts(tree.path(), file);
        ASSERT_GT(f.members, 0) << file;
        // arj v: under each member's name a row of its facts, the method digit last (column M of BPMGS).
        int method = -1;
        const std::vector<std::string> lines = linesOf(shellOk(tree.path(), "arj v " + file));
        for (size_t k = 0; k + 1 < lines.size(); ++k) {
            if (lines[k].size() < 5 || lines[k].compare(3, 2, ") ") != 0) continue;
            const std::vector<std::string> w = wordsOf(lines[k + 1]);
            if (!w.empty()) method = std::max(method, std::stoi(w.back()));
        }
        ASSERT_GE(method, 0) << file;
        f.method = method == 0 ? "Stored    " : "Method " + std::to_string(method) + "  ";
        EXPECT_EQ(infoColumns(r.out, dosName), archiveInfo("ARJ ", f)) << file;
    }
}

TEST(ArchivesRealFiles, ArcArchives) {
    REQUIRE_TOOLS("arc");
    TempTree tree;
    memberFiles(tree);
    shellOk(tree.path(), "arc a three.arc notes.txt noise.bin small.txt >/dev/null");
    shellOk(tree.path(), "arc a one.arc noise.bin >/dev/null");
    RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const auto& [file, dosName] : std::map<std::string, std::string>{{"three.arc", "THREE.ARC"},
                                                                         {"one.arc", "ONE.ARC"}}) {
        const ArchiveFacts f = arcFacts(tree.path(), file);
        ASSERT_GT(f.members, 0) << file;
        EXPECT_EQ(infoColumns(r.out, dosName), archiveInfo("ARC ", f)) << file;
    }
}

namespace {

// The title the listing should show: the text after "%%Title: " when that line starts by
// offset 100, cut to the 20 columns of the description.
std::string expectedPostScriptTitle(const std::string& file) {
    const size_t at = file.find("%%Title: ");
    if (at == std::string::npos || at > 100) return std::string(20, ' ');
    std::string title = file.substr(at + 9, file.find_first_of("\r\n", at) - (at + 9)).substr(0, 20);
    return title + std::string(20 - title.size(), ' ');
}

// The title in the {\info group, which the listing looks for in the first 4,096 bytes.
std::string expectedRtfTitle(const std::string& file) {
    const size_t at = file.find("{\\title ");
    if (at == std::string::npos || at > 4096 - 9) return std::string(20, ' ');
    std::string title = file.substr(at + 8, file.find('}', at) - (at + 8)).substr(0, 20);
    return title + std::string(20 - title.size(), ' ');
}

}  // namespace

TEST(DocumentsRealFiles, PostScriptFromEnscript) {
    REQUIRE_TOOLS("enscript");
    TempTree tree;
    tree.file("notes.txt", "First line of the notes.\nSecond line.\n");
    shellOk(tree.path(), "enscript -q -t 'Quarterly Report' -p report.ps notes.txt");
    shellOk(tree.path(), "enscript -q -t 'A very long title that the listing has to cut' -p long.ps notes.txt");
    RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const auto& [file, dosName] : std::map<std::string, std::string>{{"report.ps", "REPORT.PS"},
                                                                         {"long.ps", "LONG.PS"}}) {
        const std::string bytes = readFile(tree.at(file));
        ASSERT_EQ(bytes.compare(0, 11, "%!PS-Adobe-"), 0) << file;
        const std::string expected = " PS-" + std::string(1, bytes[11]) + "  " + expectedPostScriptTitle(bytes);
        EXPECT_EQ(infoColumns(r.out, dosName), expected) << file;
    }
    EXPECT_EQ(expectedPostScriptTitle(readFile(tree.at("report.ps"))), "Quarterly Report    ");
}

TEST(DocumentsRealFiles, RtfWithATitle) {
    REQUIRE_TOOLS("perl", "/usr/share/perl5/RTF/Writer.pm");
    TempTree tree;
    // A lean prolog puts the title within the first 100 bytes; the default one behind the font and colour tables.
    shellOk(tree.path(), "perl -MRTF::Writer -e '$r = RTF::Writer->new_to_file(\"lean.rtf\");"
                         " $r->prolog(title => \"Quarterly Report\", fonts => [\"Arial\"], colors => [],"
                         " creatim => undef, revtim => undef, doccomm => undef);"
                         " $r->paragraph(\"Hello\"); $r->close;'");
    shellOk(tree.path(), "perl -MRTF::Writer -e '$r = RTF::Writer->new_to_file(\"full.rtf\");"
                         " $r->prolog(title => \"Quarterly Report\"); $r->paragraph(\"Hello\"); $r->close;'");
    RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const auto& [file, dosName] : std::map<std::string, std::string>{{"lean.rtf", "LEAN.RTF"},
                                                                         {"full.rtf", "FULL.RTF"}}) {
        const std::string bytes = readFile(tree.at(file));
        EXPECT_EQ(infoColumns(r.out, dosName), " RTF   " + expectedRtfTitle(bytes)) << file;
    }
    EXPECT_EQ(expectedRtfTitle(readFile(tree.at("lean.rtf"))), "Quarterly Report    ");
    EXPECT_GT(readFile(tree.at("full.rtf")).find("{\\title "), 100u);
    EXPECT_EQ(expectedRtfTitle(readFile(tree.at("full.rtf"))), "Quarterly Report    ");
}

TEST(DocumentsRealFiles, HtmlFromPandoc) {
    REQUIRE_TOOLS("pandoc");
    TempTree tree;
    tree.file("notes.md", "Some *notes* for the page.\n");
    // pandoc writes lower-case tags after <!DOCTYPE html>, its title behind meta tags, in UTF-8.
    shellOk(tree.path(), "pandoc -s --metadata title='Quarterly Report' notes.md -o report.htm");
    shellOk(tree.path(), "pandoc -s --metadata title='Caf\xC3\xA9 Menu' notes.md -o menu.htm");
    RunResult r = runVxdir({}, tree.path(), {{"LC_ALL", "C.UTF-8"}});
    ASSERT_EQ(r.code, 0);
    // The title is taken in the DOS code page and shown in the locale's UTF-8.
    for (const auto& [file, title] : std::map<std::string, std::string>{{"report.htm", "Quarterly Report    "},
                                                                       {"menu.htm", "Caf\xC3\xA9 Menu           "}}) {
        const std::string bytes = readFile(tree.at(file));
        ASSERT_EQ(bytes.compare(0, 15, "<!DOCTYPE html>"), 0) << file;
        ASSERT_NE(bytes.find("<title>"), std::string::npos) << file;
        std::string dosName = file;
        for (char& c : dosName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(infoColumns(r.out, dosName), " HTML  " + title) << file;
    }
}
