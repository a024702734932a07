// The catalog (/XJ): a JSON object per listed entry, checked as whole lines,
// with the options that choose and order entries, and as valid JSON by
// Python's json module, jq and the schema over trees of real files and of
// hostile names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/made_files.h"
#include "support/run_program.h"

namespace {

const std::string schema = VXDIR_SOURCE_DIR "/doc/vxdir-catalog.schema.json";
const std::string checker = VXDIR_SOURCE_DIR "/tests/e2e/check_catalog.py";

// A GIF header of w x h with a palette of 256 colours.
std::string gif(uint16_t w, uint16_t h) {
    std::string bytes = "GIF89a";
    for (const uint16_t v : {w, h}) bytes += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    bytes += std::string("\xF7\0\0", 3) + std::string(768, '\0') + ";";
    return bytes;
}

// The line of an entry of the tree, from its path to its type; tag, kind and facts follow.
std::string line(const std::string& path, const std::string& name, const std::string& size,
                 const std::string& modified, const std::string& attributes, const std::string& type,
                 const std::string& rest = R"("tag":null,"kind":null,"facts":{})") {
    return R"({"path":")" + path + R"(","name":")" + name + R"(","size":)" + size + R"(,"modified":")" + modified +
           R"(","attributes":")" + attributes + R"(","type":")" + type + R"(",)" + rest + "}\n";
}

const std::string day = "1995-03-07T13:45:00+00:00";
const std::string picture = R"("tag":"G89a","kind":"picture","facts":{"width":320,"height":200,"colours":256,)"
                            R"("palette_colours":16777216,"compression":"LZW"})";

class Catalog : public ::testing::Test {
protected:
    void SetUp() override {
        tree.file("Pic One.gif", gif(320, 200));
        tree.file("notes.bin", "abc");
        tree.file("sub/deep.bin", "12345");
        tree.file(".hidden.bin", "h");
        tree.touch("sub");
        tree.touch("");
    }
    TempTree tree;
};

}  // namespace

TEST_F(Catalog, EachEntryIsOneObjectAndTheOptionsThatChooseOrOrderEntriesApply) {
    // The DOS names are those the bare list shows.
    const auto aliasOf = [&](const std::string& hostName) {
        std::string alias = runVxdir({"/B", "/A", hostName}, tree.path()).out;
        return alias.empty() ? alias : alias.substr(0, alias.size() - 1);
    };
    const std::string alias = aliasOf("Pic One.gif"), hiddenAlias = aliasOf(".hidden.bin");
    ASSERT_FALSE(alias.empty() || hiddenAlias.empty());
    const std::string gifLine = line("Pic One.gif", alias, "782", day, "A", "file", picture);
    const std::string notes = line("notes.bin", "NOTES.BIN", "3", day, "A", "file");
    const std::string sub = line("sub", "SUB", "null", day, "D", "folder");
    const std::string deep = line("sub/deep.bin", "DEEP.BIN", "5", day, "A", "file");
    const std::string deepThere = line("sub/deep.bin", "DEEP.BIN", "5", day, "A", "file");
    const std::string hidden = line(".hidden.bin", hiddenAlias, "1", day, "HA", "file");
    const struct {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string out;
    } cases[] = {
        {{"/XJ"}, {}, notes + gifLine + sub},
        {{"/S", "/XJ"}, {}, notes + gifLine + sub + deep},
        {{"/XJ", "/A"}, {}, hidden + notes + gifLine + sub},
        {{"/XJ", "/O-S"}, {}, gifLine + notes + sub},
        {{"/XJ", "/A-D", "*.bin"}, {}, hidden + notes},
        // Each path as typed: the folder's entries after the folder's path.
        {{"/XJ", "sub", "notes.bin"}, {}, deepThere + notes},
        {{}, {{"DIRCMD", "/XJ /S"}}, notes + gifLine + sub + deep},
        // The catalog takes the place of every other format, the pause and the trace.
        {{"/XJ", "/B", "/W", "/XD", "/XF", "/XL", "/XZ", "/P", "/XT"}, {}, notes + gifLine + sub},
        {{"/XJ"}, {{"TZ", "XYZ-1:30"}},
         line("notes.bin", "NOTES.BIN", "3", "1995-03-07T15:15:00+01:30", "A", "file") +
             line("Pic One.gif", alias, "782", "1995-03-07T15:15:00+01:30", "A", "file", picture) +
             line("sub", "SUB", "null", "1995-03-07T15:15:00+01:30", "D", "folder")},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        const RunResult r = runVxdir(c.args, tree.path(), c.env);
        EXPECT_EQ(r.code, 0) << shown;
        EXPECT_EQ(r.out, c.out) << shown;
        EXPECT_EQ(r.err, "") << shown;
    }
}

TEST_F(Catalog, ErrorsGoToStandardErrorAndTheLinesStayClean) {
    const RunResult none = runVxdir({"/XJ", "*.xyz"}, tree.path());
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "File not found\n");
    EXPECT_EQ(none.code, 6);
    const RunResult missing = runVxdir({"/XJ", "gone/", "notes.bin"}, tree.path());
    EXPECT_EQ(missing.out, line("notes.bin", "NOTES.BIN", "3", day, "A", "file"));
    EXPECT_EQ(missing.err, "vxdir: T:\\GONE\\*.*: Path not found\n");
    EXPECT_EQ(missing.code, 6);
}

TEST(CatalogEntries, TimesOutsideTheDosYearsSizesPastFourGigabytesAndWhatIsNoFile) {
    TempTree tree;
    constexpr int64_t may1975 = 168523200;   // 1975-05-05 12:00 UTC
    constexpr int64_t jan2200 = 7258150800;  // 2200-01-01 09:00 UTC
    tree.file("old.bin", "1", may1975);
    tree.file("far.bin", "2", jan2200);
    tree.file("huge.bin", "");
    ASSERT_EQ(truncate(tree.at("huge.bin").c_str(), 5000000000), 0);
    tree.file("ro.bin", "r");
    ASSERT_EQ(chmod(tree.at("ro.bin").c_str(), 0444), 0);
    ASSERT_EQ(symlink("nowhere", tree.at("gone").c_str()), 0);
    ASSERT_EQ(symlink("ro.bin", tree.at("to.bin").c_str()), 0);
    ASSERT_EQ(mkfifo(tree.at("pipe").c_str(), 0644), 0);
    for (const char* name : {"huge.bin", "ro.bin", "to.bin", "pipe", ""}) tree.touch(name);
    // A link that leads nowhere has the time of its own.
    const timespec times[2] = {{TempTree::defaultTime, 0}, {TempTree::defaultTime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.at("gone").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    const RunResult r = runVxdir({"/XJ", "/A", "/ON"}, tree.path());
    EXPECT_EQ(r.out, line("far.bin", "FAR.BIN", "1", "2200-01-01T09:00:00+00:00", "A", "file") +
                         line("gone", "GONE", "null", day, "A", "link") +
                         line("huge.bin", "HUGE.BIN", "5000000000", day, "A", "file") +
                         line("old.bin", "OLD.BIN", "1", "1975-05-05T12:00:00+00:00", "A", "file") +
                         line("pipe", "PIPE", "null", day, "S", "fifo") +
                         line("ro.bin", "RO.BIN", "1", day, "RA", "file") +
                         line("to.bin", "TO.BIN", "1", day, "RA", "file"));
    EXPECT_EQ(r.code, 0);
}

// A PDF's title is what its description holds after the version and the
// page count, each there only when known; a sound whose header gives no
// rate has none, never 0.
TEST(CatalogEntries, APdfsTitleAloneAndNoRateWhereTheHeaderStatesNone) {
    TempTree tree;
    const std::string info = "1 0 obj << /Title (Only Title) >> endobj\n";
    const std::string bare = "%PDF-1.3\n" + info + "trailer << /Info 1 0 R >>\n%%EOF\n";
    const std::string odd = "%PDF-x.y\n" + info + "2 0 obj << /Type /Catalog /Pages 3 0 R >> endobj\n"
                            "3 0 obj << /Type /Pages /Count 2 >> endobj\ntrailer << /Root 2 0 R /Info 1 0 R >>\n%%EOF\n";
    tree.file("bare.pdf", bare);
    tree.file("odd.pdf", odd);
    std::string wave = std::string("RIFF\x28\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0", 24);
    wave += std::string(8, '\0') + std::string("\x01\0\x08\0data\x04\0\0\0\x80\x80\x80\x80", 16);
    tree.file("norate.wav", wave);
    tree.touch("");
    const RunResult r = runVxdir({"/XJ", "/ON"}, tree.path());
    EXPECT_EQ(r.out, line("bare.pdf", "BARE.PDF", std::to_string(bare.size()), day, "A", "file",
                          R"("tag":"PDF","kind":"text","facts":{"title":"Only Title","version":"1.3","pages":null,)"
                          R"("encrypted":false})") +
                         line("norate.wav", "NORATE.WAV", std::to_string(wave.size()), day, "A", "file",
                              R"("tag":"WAV*","kind":"sound","facts":{"channels":1,"seconds":null,"sample_rate":null})") +
                         line("odd.pdf", "ODD.PDF", std::to_string(odd.size()), day, "A", "file",
                              R"("tag":"PDF","kind":"text","facts":{"title":"Only Title","version":null,"pages":2,)"
                              R"("encrypted":false})"));
    EXPECT_EQ(r.code, 0);
}

// Names holding quotes, backslashes, control characters, bytes that are no
// UTF-8, C1 and bidirectional controls, and a title of 64 KiB with the same.
TEST(CatalogHostile, AnyNameOrTitleGivesValidJsonForPythonAndJq) {
    REQUIRE_TOOLS("python3", "jq", "ffmpeg", "identify", "ffprobe");
    TempTree tree;
    for (const std::string name : {"quote\"d", "back\\slash", "ctl\x01\x1f\x7f", "new\nline", "tab\tbed",
                                   "bad\xff\xfe", "c1\xc2\x9b", "over\xc0\xaf", "half\xe2\x82", "sur\xed\xa0\x80",
                                   "bidi\xe2\x80\xae.txt", "\xc3\xa9t\xc3\xa9.gif"})
        tree.file("names/" + name, name);
    const std::string title = std::string("Q\"uote\\back\x01" "ctl\ttab \xc3\xa9 ") + std::string(65536, 'x');
    tree.file("title.txt", title);
    ASSERT_TRUE(madeInTree(tree, "ffmpeg -loglevel error -f lavfi -i sine=d=1.5:sample_rate=44100 -metadata title=\"$(cat title.txt)\" "
                                 "names/long.flac && rm title.txt && "
                                 "ffmpeg -loglevel error -f lavfi -i sine=d=1:sample_rate=22050 -metadata title='\xc3\x89t\xc3\xa9 \xc3\xa0 No\xc3\xabl' "
                                 "names/summer.flac"));
    tree.touch("names");
    const std::string catalog = tree.at("catalog.jsonl");
    int status = -1;
    commandOutput(vxdirShellCommand(tree.at("names")) + " /S /XJ /A > " + shellQuoted(catalog), &status);
    ASSERT_EQ(status, 0);
    const std::string check = "python3 " + shellQuoted(checker) + " " + shellQuoted(schema) + " " +
                              shellQuoted(tree.at("names")) + " " + shellQuoted(catalog) + " --oracles";
    const std::string report = commandOutput(check, &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report, "14 lines, 14 entries on disk, 0 faults\n");
    // In the byte order of the paths, whatever the order of the DOS names.
    EXPECT_EQ(commandOutput("jq -c '[.path, .path_bytes]' < " + shellQuoted(catalog) + " | LC_ALL=C sort", &status),
              "[\"back\\\\slash\",null]\n[\"bad\xef\xbf\xbd\xef\xbf\xbd\",\"YmFk//4=\"]\n"
              "[\"bidi\xe2\x80\xae.txt\",null]\n[\"c1\xc2\x9b\",null]\n[\"ctl\\u0001\\u001f\\u007f\",null]\n"
              "[\"half\xef\xbf\xbd\xef\xbf\xbd\",\"aGFsZuKC\"]\n[\"long.flac\",null]\n[\"new\\nline\",null]\n"
              "[\"over\xef\xbf\xbd\xef\xbf\xbd\",\"b3ZlcsCv\"]\n[\"quote\\\"d\",null]\n"
              "[\"summer.flac\",null]\n[\"sur\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\",\"c3Vy7aCA\"]\n[\"tab\\tbed\",null]\n"
              "[\"\xc3\xa9t\xc3\xa9.gif\",null]\n");
    EXPECT_EQ(status, 0);
    // The title is whole up to its bound of 1 KiB, its controls escaped; a
    // title in UTF-8 comes back as the same characters.
    const std::string kept = title.substr(0, 1024);
    const std::string flac = commandOutput("grep long.flac " + shellQuoted(catalog));
    EXPECT_NE(flac.find(R"("facts":{"title":"Q\"uote\\back\u0001ctl\ttab)" " \xc3\xa9 " + kept.substr(kept.find(" x") + 1) +
                        R"(","channels":1,"seconds":1.5,"sample_rate":44100})"),
              std::string::npos)
        << flac;
    const std::string summer = commandOutput("grep summer.flac " + shellQuoted(catalog));
    EXPECT_NE(summer.find("\"facts\":{\"title\":\"\xc3\x89t\xc3\xa9 \xc3\xa0 No\xc3\xabl\",\"channels\":1,\"seconds\":1.0,\"sample_rate\":22050}"),
              std::string::npos)
        << summer;
    // No control character reaches the terminal raw: the C1 and bidirectional ones are escaped too.
    const std::string raw = commandOutput("LC_ALL=C grep -c -P '[\\x00-\\x1f\\x7f]|\\xc2[\\x80-\\x9f]|\\xe2\\x80\\xae' " +
                                          shellQuoted(catalog));
    EXPECT_EQ(raw, "0\n");
}

// Every line of a tree of real files, made by the tools that write them,
// against the schema, the sizes on disk, identify, ffprobe, pdfinfo and 7z.
TEST(CatalogRealFiles, EveryLineFitsTheSchemaAndTheReadersAgree) {
    REQUIRE_TOOLS("python3", "convert", "identify", "sox", "ffmpeg", "ffprobe", "zip", "tar", "gzip", "ps2pdf", "qpdf",
                  "pdfinfo", "7z");
    TempTree tree;
    // Three pages with a title; a rewrite into object streams (PDF 1.5), and one encrypted with AES-256.
    tree.file("three.ps", "%!PS\n[ /Title (Three Pages) /DOCINFO pdfmark\n/Helvetica findfont 20 scalefont setfont\n"
                          "72 700 moveto (one) show showpage 72 700 moveto (two) show showpage\n"
                          "72 700 moveto (three) show showpage\n");
    ASSERT_TRUE(madeInTree(tree, "mkdir -p t/pics t/sounds t/archives t/programs t/documents && cd t && "
                                 "convert -size 641x481 gradient:red-blue pics/wide.png && "
                                 "convert -size 33x17 xc:green pics/small.gif && "
                                 "convert -size 200x100 plasma:fractal -quality 80 pics/photo.jpg && "
                                 "convert -size 64x48 xc:white -depth 8 pics/plain.bmp && "
                                 "convert -size 8x8 gradient:red-blue -depth 16 -define png:color-type=2 pics/deep.png && "
                                 "sox -n -r 22050 -c 2 sounds/tone.wav synth 2.25 sine 440 && "
                                 "sox -n -r 44100 -c 1 sounds/tone.flac synth 61.5 sine 330 && "
                                 "ffmpeg -loglevel error -f lavfi -i sine=d=3.2 sounds/tone.mp3 && "
                                 "sox -n -r 11025 -c 1 sounds/tone.aiff synth 1.5 sine 440 && "
                                 "sox -n -r 8000 -c 1 sounds/tone.au synth 1.5 sine 440 && "
                                 "ffmpeg -loglevel error -f lavfi -i sine=d=2:sample_rate=32000 -c:a libvorbis sounds/tone.ogg && "
                                 "ffmpeg -loglevel error -f lavfi -i sine=d=2:sample_rate=24000 -c:a libopus sounds/tone.opus && "
                                 "ffmpeg -loglevel error -f lavfi -i sine=d=2:sample_rate=16000 -c:a aac sounds/tone.m4a && "
                                 "ps2pdf ../three.ps documents/three.pdf && "
                                 "qpdf --object-streams=generate documents/three.pdf documents/streams.pdf && "
                                 "qpdf --encrypt '' owner 256 -- documents/three.pdf documents/locked.pdf && "
                                 "zip -q -P secret archives/locked.zip ../three.ps && "
                                 "7z a -bd -psecret archives/locked.7z ../three.ps > /dev/null && "
                                 "7z a -bd -psecret -mhe=on archives/hidden.7z ../three.ps > /dev/null && "
                                 "7z a -bd archives/plain.7z ../three.ps > /dev/null && "
                                 "zip -q archives/pics.zip pics/*.png pics/*.gif && "
                                 "tar czf archives/all.tgz pics sounds && "
                                 "cp /bin/true programs/true && printf 'plain words\\n' > notes.txt"));
    const std::string catalog = tree.at("catalog.jsonl");
    int status = -1;
    commandOutput(vxdirShellCommand(tree.at("t")) + " /S /XJ /A > " + shellQuoted(catalog), &status);
    ASSERT_EQ(status, 0);
    const std::string report = commandOutput("python3 " + shellQuoted(checker) + " " + shellQuoted(schema) + " " +
                                                 shellQuoted(tree.at("t")) + " " + shellQuoted(catalog) + " --oracles",
                                             &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report, "29 lines, 29 entries on disk, 0 faults\n");
    // 16 bits in each of three channels, as identify reports the depth and channels.
    EXPECT_EQ(commandOutput("identify -format '%z %[channels]' " + shellQuoted(tree.at("t/pics/deep.png"))), "16 srgb");
    EXPECT_EQ(commandOutput("jq -c 'select(.path == \"pics/deep.png\") | .facts' " + shellQuoted(catalog)),
              "{\"width\":8,\"height\":8,\"bits\":48,\"compression\":\"LZ7\"}\n");
}

// Amsterdam kept its local mean time, 19 minutes 32 seconds ahead of UTC
// (and an hour more in summer), until 1937: ISO 8601 keeps the seconds.
TEST(CatalogEntries, AnOffsetOfOddSecondsKeepsThem) {
    REQUIRE_TOOLS("/usr/share/zoneinfo/Europe/Amsterdam");
    TempTree tree;
    constexpr int64_t june1930 = -1249214400;  // 1930-06-01 12:00 UTC
    tree.file("old.bin", "1", june1930);
    const RunResult r = runVxdir({"/XJ"}, tree.path(), {{"TZ", "Europe/Amsterdam"}});
    EXPECT_EQ(r.out, line("old.bin", "OLD.BIN", "1", "1930-06-01T13:19:32+01:19:32", "A", "file"));
}
