// PDF files written by ghostscript and rewritten by qpdf (object streams,
// cross-reference streams, linearized, encrypted, a title only in the XMP
// metadata), listed by the built program and checked against pdfinfo.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/run_program.h"
#include "support/tool_output.h"

namespace {

// The text after "key" on pdfinfo's line that holds it, without surrounding blanks.
std::string valueAfter(const std::string& out, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("(^|\n)" + key + " *([^\n]*)"))) return {};
    return m[2];
}

// The wide listing's info columns of a file: the tag and 32 characters of description.
std::string infoColumns(const std::string& out, const std::string& base) {
    const std::string start = base + std::string(9 - base.size(), ' ') + "PDF ";
    for (const std::string& line : outputLines(out))
        if (line.compare(0, start.size(), start) == 0 && line.size() > 39) return line.substr(39);
    return "<" + base + " not listed>";
}

std::string described(const std::string& text) { return " PDF   " + text + std::string(32 - text.size(), ' '); }

}  // namespace

TEST(PdfRealFiles, StreamsLinearizedEncryptedAndXmpTitlesAgainstPdfinfo) {
    REQUIRE_TOOLS("gs", "qpdf", "fix-qdf", "pdfinfo");
    TempTree tree;
    tree.file("three.ps", "%!PS\n[ /Title (Three page PDF 1.4) /Author (Tester) /DOCINFO pdfmark\n"
                          "/Helvetica findfont 20 scalefont setfont\n"
                          "72 720 moveto (One) show showpage 72 720 moveto (Two) show showpage\n"
                          "72 720 moveto (Three) show showpage\n");
    const std::string dir = tree.path();
    shellOk(dir, "gs -q -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 -sOutputFile=plain.pdf three.ps");
    shellOk(dir, "qpdf --object-streams=generate plain.pdf objects.pdf");
    shellOk(dir, "qpdf --linearize --object-streams=generate plain.pdf linear.pdf");
    shellOk(dir, "qpdf --allow-weak-crypto --encrypt '' owner 128 -- plain.pdf rc4.pdf");
    shellOk(dir, "qpdf --encrypt '' owner 256 -- plain.pdf aes.pdf");
    // The same document without its information dictionary: the trailer's /Info key renamed in
    // qpdf's editable form, the offsets made right again by fix-qdf. Its title is then in the XMP only.
    shellOk(dir, "qpdf --qdf --object-streams=disable plain.pdf edit.pdf && "
                 "sed 's#^  /Info \\([0-9]*\\) 0 R#  /Xnfo \\1 0 R#' edit.pdf > renamed.pdf && "
                 "fix-qdf renamed.pdf > xmp.pdf && qpdf --object-streams=generate xmp.pdf xmpobjs.pdf && "
                 "rm edit.pdf renamed.pdf three.ps");
    const RunResult r = runVxdir({"/XW"}, dir);
    ASSERT_EQ(r.code, 0);
    for (const char* base : {"plain", "objects", "linear", "rc4", "aes", "xmp", "xmpobjs"}) {
        SCOPED_TRACE(base);
        const std::string file = std::string(base) + ".pdf";
        const std::string info = shellOk(dir, "pdfinfo " + file);
        std::string title = valueAfter(info, "Title:");
        const bool encrypted = valueAfter(info, "Encrypted:").rfind("yes", 0) == 0;
        if (title.empty() && !encrypted) {
            std::smatch m;
            const std::string xmp = shellOk(dir, "pdfinfo -meta " + file);
            ASSERT_TRUE(std::regex_search(xmp, m, std::regex("<dc:title>.*?<rdf:li[^>]*>([^<]*)</rdf:li>"))) << xmp;
            title = m[1];
        }
        ASSERT_FALSE(title.empty()) << info;
        std::string text = valueAfter(info, "PDF version:") + " " + valueAfter(info, "Pages:") + "p ";
        // An encrypted document's strings are cipher bytes: it says so instead of a title.
        text += encrypted ? "encrypted" : title;
        std::string upper = base;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(infoColumns(r.out, upper), described(text)) << info;
    }
}
