// The catalog's titles: whole, in UTF-8 from each format's own encoding,
// against the titles that ffprobe, pdfinfo and exiftool read from files
// that real tools wrote (ffmpeg, ps2pdf, pandoc, enscript), while the
// listing keeps its column.
#include <gtest/gtest.h>

#include <cmath>

#include "support/made_files.h"
#include "support/run_program.h"

namespace {

const std::string schema = VXDIR_SOURCE_DIR "/doc/vxdir-catalog.schema.json";
const std::string checker = VXDIR_SOURCE_DIR "/tests/e2e/check_catalog.py";

}  // namespace

TEST(CatalogTitles, WholeTitlesInTheEncodingOfEachFormatAsTheReadersReportThem) {
    REQUIRE_TOOLS("python3", "jq", "ffmpeg", "ffprobe", "ps2pdf", "pdfinfo", "pandoc", "enscript", "exiftool", "iconv", "od");
    TempTree tree;
    // Past both widths of the listing's column, with characters of Latin-1, of
    // the BMP beyond it and, for UTF-16, a pair of surrogates.
    const std::string title = "A Song Whose Title Runs Well Past Thirty-Two Columns: \xc3\xa9 \xc3\xbc \xc3\x9f "
                              "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5";
    tree.file("title.txt", title);
    // A title longer than the catalog's bound, in UTF-16 (ID3v2.3): the cut falls between characters.
    std::string longTitle;
    for (int k = 0; k < 600; ++k) longTitle += "\xe6\x97\xa5";
    tree.file("long.txt", longTitle);
    // PDF strings: UTF-16 behind its mark, and PDFDocEncoding (Latin-1 here).
    tree.file("latin.ps", "%!PS\n[ /Title (Caf\\351 cr\\350me, a document title longer than the listing shows) /DOCINFO pdfmark\n"
                          "showpage\n");
    const std::string tone = "ffmpeg -loglevel error -f lavfi -i sine=d=1 ";
    ASSERT_TRUE(madeInTree(tree, "mkdir t && T=\"$(cat title.txt)\" && cd t && " + tone + "-metadata title=\"$T\" v24.mp3 && " +
                                     tone + "-id3v2_version 3 -metadata title=\"$T\" v23.mp3 && " + tone +
                                     "-id3v2_version 3 -metadata title=\"$(cat ../long.txt)\" long.mp3 && " + tone +
                                     "-c:a libvorbis -metadata title=\"$T\" t.ogg && " + tone +
                                     "-c:a libopus -metadata title=\"$T\" t.opus && " + tone + "-metadata title=\"$T\" t.flac && " +
                                     tone + "-c:a aac -metadata title=\"$T\" t.m4a && " + tone +
                                     "-metadata title=\"$T\" t.wav && " + tone + "-metadata title=\"$T\" t.aiff && "
                                     "printf '%%!PS\\n[ /Title <FEFF%s> /DOCINFO pdfmark\\nshowpage\\n' "
                                     "\"$(iconv -t UTF-16BE ../title.txt | od -An -tx1 | tr -d ' \\n')\" > ../wide.ps && "
                                     "ps2pdf ../wide.ps wide.pdf && "
                                     "ps2pdf ../latin.ps latin.pdf && "
                                     "printf -- '---\\ntitle: \"%s\"\\n---\\n\\nbody\\n' \"$T\" > ../t.md && "
                                     "pandoc ../t.md -o t.docx && pandoc ../t.md -o t.odt && pandoc ../t.md -o t.epub && "
                                     "pandoc -s ../t.md -o t.html && "
                                     "echo body | enscript -q -t 'A PostScript title well past the thirty-two columns' -o t.ps"));
    const std::string catalog = tree.at("catalog.jsonl");
    int status = -1;
    commandOutput(vxdirShellCommand(tree.at("t")) + " /S /XJ /A > " + shellQuoted(catalog), &status);
    ASSERT_EQ(status, 0);
    const std::string report = commandOutput("python3 " + shellQuoted(checker) + " " + shellQuoted(schema) + " " +
                                                 shellQuoted(tree.at("t")) + " " + shellQuoted(catalog) + " --oracles",
                                             &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report, "16 lines, 16 entries on disk, 0 faults\n");
    // Every file of the tree has its title, and the long one is cut to the bound between two characters.
    EXPECT_EQ(commandOutput("jq -r 'select(.facts.title == null) | .path' " + shellQuoted(catalog)), "");
    EXPECT_EQ(commandOutput("jq -r 'select(.path == \"long.mp3\") | .facts.title | utf8bytelength' " + shellQuoted(catalog)),
              "1023\n");
    // The listing keeps its column of 20, as before.
    tree.touch("t/t.wav");
    const RunResult r = runVxdir({}, tree.at("t"));
    const long tenths = std::lround(std::stod(firstLineOf("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                                          shellQuoted(tree.at("t/t.wav")))) * 10);
    expectListed(r.out, "T        WAV ",
                 expectedLine(tree, "t/t.wav", "T        WAV ", "WAVE", soundInfo(title.substr(0, 20), 1, tenths)));
}
