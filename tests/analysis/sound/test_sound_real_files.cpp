// Sound files made on the spot by sox and abc2midi, listed by the built
// program and checked against what the tools themselves report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/made_files.h"
#include "support/media_lines.h"
#include "support/run_program.h"

namespace {


// Keeps spaces and shell characters in a path from being interpreted. It holds only for strings
// that contain no single quote themselves.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string capture(const std::string& command) { return commandOutput(command); }

// The listing line of a file, found by its 13-character name columns.
std::string lineOf(const std::string& output, const std::string& nameColumns) {
    // Only the start of each line is compared, and the first match wins. A file that is not listed
    // gives an empty string, which soundColumns turns into its defaults, so the caller's checks
    // fail with the values shown and nothing throws.
    for (const std::string& line : outputLines(output))
        if (line.compare(0, nameColumns.size(), nameColumns) == 0) return line;
    return {};
}

// The defaults are values no listed sound can have: an empty tag and -1 for the count and time. A
// column that could not be read therefore fails the comparison and cannot pass for a real 0.
struct SoundColumns {
    std::string tag;
    int info = -1;
    int tenths = -1;  // the listed duration m:ss.t in tenths
};

// A sound line: 39 columns of name, size, date and time, the tag in 5, the
// description in 22, the count in 4, then the duration m:ss.t.
SoundColumns soundColumns(const std::string& line) {
    SoundColumns c;
    // substr throws when its start lies past the end of the line, so short lines leave here. At
    // exactly 70 characters the line has a count but no time, and the scan below then meets an
    // empty string.
    if (line.size() < 70) return c;
    c.tag = line.substr(40, 4);
    c.info = std::atoi(line.substr(66, 4).c_str());
    int minutes = 0, seconds = 0, tenth = 0;
    char colon = 0, point = 0;
    // All five parts must be read and both separators must match. "70:00.0" gives (70 * 60 + 0) *
    // 10 + 0 = 42000. A time written as H:MM:SS has a colon where the point is expected and stays
    // at -1, so this reader suits recordings below 100 minutes.
    if (std::sscanf(line.c_str() + 70, "%d%c%d%c%d", &minutes, &colon, &seconds, &point, &tenth) == 5 &&
        colon == ':' && point == '.')
        c.tenths = (minutes * 60 + seconds) * 10 + tenth;
    return c;
}

// The name sox makes a file under: it knows 8SVX files by their own extension, not .SND or .IFF.
std::string soxName(const std::string& file) {
    // A name such as s1.snd is made as s1.8svx and renamed by the test afterwards. The size check
    // keeps substr from starting before the beginning of a very short name.
    const std::string ext = file.size() > 4 ? file.substr(file.size() - 4) : "";
    return ext == ".snd" || ext == ".iff" ? file.substr(0, file.size() - 4) + ".8svx" : file;
}

// The playing time sox reports: from the header, or by decoding the samples
// for formats whose header holds no length (VOC).
double soxSeconds(const std::string& path) {
    // A missing or unreadable length makes atof return 0, which leads on to the decoding below.
    const double header = std::atof(capture("sox --i -D " + quoted(path)).c_str());
    if (header > 0) return header;
    // The stat effect reports on stderr, hence the redirection into the captured output. The label
    // searched for is 17 characters long, and atof skips the blanks behind it. Without the label
    // the result is -1, which fails the caller's check for a positive time.
    const std::string stat = capture("sox " + quoted(path) + " -n stat 2>&1");
    const size_t at = stat.find("Length (seconds):");
    return at == std::string::npos ? -1 : std::atof(stat.c_str() + at + 17);
}

// The rate, channels and bits go into the sox command. The seconds are text because they are
// pasted in as they stand; the expected time is not taken from here but from what sox reports for
// the finished file.
struct SoxCase {
    const char* file;     // host name, shown upper-cased
    const char* nameColumns;
    const char* expectedTag;
    int rate;
    int channels;
    int bits;
    const char* seconds;
};

}  // namespace

// All files are made first and listed in a single run, then compared one by one. The expected
// count and time are what sox reads back from each file, so a format that rounds its rate or
// length is judged by its real content. The tag is the one value stated in the table.
TEST(SoundRealFiles, SoxFilesShowTheChannelsAndTimeSoxReports) {
    REQUIRE_TOOLS("sox");
    const SoxCase cases[] = {
        {"w1.wav", "W1       WAV ", "WAVE", 8000, 1, 8, "1.5"},
        {"w2.wav", "W2       WAV ", "WAVE", 22050, 2, 16, "2.0"},
        {"w3.wav", "W3       WAV ", "WAVE", 44100, 1, 16, "0.7"},
        {"w4.wav", "W4       WAV ", "WAVE", 11025, 2, 8, "3.2"},
        {"v1.voc", "V1       VOC ", "VOC ", 8000, 1, 8, "1.5"},
        {"v2.voc", "V2       VOC ", "VOC ", 10000, 1, 8, "2.5"},
        {"v3.voc", "V3       VOC ", "VOC ", 22050, 2, 16, "1.0"},
        {"v4.voc", "V4       VOC ", "VOC ", 44100, 1, 16, "0.8"},
        {"a1.au", "A1       AU  ", "AU  ", 8000, 1, 8, "1.5"},
        {"a2.au", "A2       AU  ", "AU16", 16000, 2, 16, "2.0"},
        {"a3.au", "A3       AU  ", "AU16", 22050, 1, 16, "0.3"},
        {"f1.aif", "F1       AIF ", "AIFF", 22050, 2, 16, "1.5"},
        {"f2.aif", "F2       AIF ", "AIFF", 44100, 1, 8, "2.0"},
        {"f3.aif", "F3       AIF ", "AIFF", 8000, 2, 8, "0.6"},
        {"s1.snd", "S1       SND ", "8SVX", 8000, 1, 8, "1.5"},
        {"s2.snd", "S2       SND ", "8SVX", 16000, 2, 8, "0.9"},
        {"s3.iff", "S3       IFF ", "8SVX", 8000, 2, 8, "2.0"},
        {"a4.au", "A4       AU  ", "AU  ", 8000, 1, 32, "2.0"},
        {"a5.au", "A5       AU  ", "AU  ", 11025, 2, 24, "1.2"},
    };
    TempTree tree;
    // These two lists run parallel to cases: entry k belongs to case k, so each pass of the loop
    // must push exactly one value to both.
    std::vector<int> channels;
    std::vector<double> seconds;
    for (const SoxCase& c : cases) {
        // sox puts a comment chunk before COMM in AIFF files.
        const std::string made = tree.at(soxName(c.file));
        const std::string make = "sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                                 " -b " + std::to_string(c.bits) + " " + quoted(made) + " synth " +
                                 c.seconds + " sine 440 2>/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        // sox is asked before the rename, because it goes by the extension and could not identify
        // an 8SVX file under its final name.
        channels.push_back(std::atoi(capture("sox --i -c " + quoted(made)).c_str()));
        seconds.push_back(soxSeconds(made));
        // For most cases the old and the new name are the same, and rename then succeeds without
        // doing anything.
        ASSERT_EQ(std::rename(made.c_str(), tree.at(c.file).c_str()), 0);
    }
    const RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const SoxCase& c = cases[k];
        SCOPED_TRACE(c.file);
        // Guards the fixture itself: if sox had made the file with another channel count, the
        // comparison with the listing would prove less than the table suggests.
        ASSERT_EQ(channels[k], c.channels);
        ASSERT_GT(seconds[k], 0);
        const std::string line = lineOf(r.out, c.nameColumns);
        const SoundColumns listed = soundColumns(line);
        EXPECT_EQ(listed.tag, c.expectedTag) << line;
        EXPECT_EQ(listed.info, channels[k]) << line;
        // The listing shows tenths, so the reported seconds are rounded to the nearest tenth
        // first: 1.5 s must be read back as 15.
        EXPECT_EQ(listed.tenths, static_cast<int>(std::lround(seconds[k] * 10))) << line;
    }
}

// Each file holds 2.5 s of a sine tone, and the options choose channels, rate, sample encoding and
// title. Little-endian and floating-point samples need the AIFC form, since plain AIFF holds
// big-endian integers. The .au cases use encodings other than 16-bit linear, so none is tagged
// AU16.
TEST(SoundRealFiles, FfmpegAiffAifcAndAuShowWhatFfprobeReports) {
    REQUIRE_TOOLS("ffmpeg", "ffprobe");
    const struct {
        const char* file;
        const char* nameColumns;
        const char* options;
        const char* tag;
        const char* title;
    } cases[] = {
        {"named.aif", "NAMED    AIF ", "-ac 2 -metadata title='Morning Song'", "AIFF", "Morning Song"},
        {"plain.aif", "PLAIN    AIF ", "-ac 1 -ar 22050", "AIFF", ""},
        {"little.aif", "LITTLE   AIF ", "-ac 2 -c:a pcm_s16le", "AIFC", ""},
        {"float.aif", "FLOAT    AIF ", "-ac 1 -ar 11025 -c:a pcm_f32be -metadata title=Rain", "AIFC", "Rain"},
        {"mu.au", "MU       AU  ", "-ac 1 -ar 8000 -c:a pcm_mulaw", "AU  ", ""},
        {"wide.au", "WIDE     AU  ", "-ac 2 -ar 16000 -c:a pcm_s32be", "AU  ", ""},
        {"double.au", "DOUBLE   AU  ", "-ac 1 -ar 8000 -c:a pcm_f64be", "AU  ", ""},
    };
    TempTree tree;
    for (const auto& c : cases) {
        const std::string make = std::string("ffmpeg -v error -f lavfi -i sine=d=2.5 ") + c.options + " " +
                                 quoted(tree.at(c.file));
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
    }
    const RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string probe = capture("ffprobe -v error -show_entries stream=channels:format=duration "
                                          "-of default=nw=1 " + quoted(tree.at(c.file)));
        // ffprobe prints one key=value line for each entry. Both are found by their key, so their
        // order does not matter. Each key with its equals sign is 9 characters long, which is the
        // offset added before the number is converted.
        const size_t channels = probe.find("channels="), duration = probe.find("duration=");
        ASSERT_NE(channels, std::string::npos) << probe;
        ASSERT_NE(duration, std::string::npos) << probe;
        const std::string line = lineOf(r.out, c.nameColumns);
        const SoundColumns listed = soundColumns(line);
        EXPECT_EQ(listed.tag, c.tag) << line;
        EXPECT_EQ(listed.info, std::atoi(probe.c_str() + channels + 9)) << line;
        EXPECT_EQ(listed.tenths, static_cast<int>(std::lround(std::atof(probe.c_str() + duration + 9) * 10))) << line;
        // substr(46, 20) needs a line at least that long, and an assertion here shows the line
        // where an exception would hide it.
        ASSERT_GT(line.size(), 66u) << line;
        // Column 46 follows the tag and two blanks. The title is filled with blanks and cut to 20
        // characters, so an empty title demands an empty field and leftovers from another chunk
        // would be noticed.
        EXPECT_EQ(line.substr(46, 20), (c.title + std::string(20, ' ')).substr(0, 20)) << line;
    }
}

// The tunes are written as ABC text, converted, and listed. The track count is checked twice: once
// in the file that abc2midi wrote and once in the listing.
TEST(SoundRealFiles, Abc2midiFilesShowTheTrackCountAndTitle) {
    REQUIRE_TOOLS("abc2midi");
    const struct {
        const char* stem;
        const char* title;
        std::vector<std::string> voices;
        // These lines go in ahead of the title. With a default of "" the other tunes can leave the
        // field out, and streaming it adds nothing.
        const char* before = "";  // lines before the title
    } cases[] = {
        {"one", "Morning Song", {"CDEF GABc|"}},
        {"two", "Two Voices", {"GABc dedB|", "G,2B,2 D2G,2|"}},
        {"three", "Round of Three", {"CDEC CDEC|", "EFG2 EFG2|", "C,4 G,4|"}},
        // A program and a controller change then come before the track name.
        {"strings", "Evening Tune", {"CDEF GABc|"}, "%%MIDI program 40\n%%MIDI control 7 100\n"},
    };
    TempTree tree;
    for (const auto& c : cases) {
        std::ofstream abc(tree.at(std::string(c.stem) + ".abc"));
        abc << "X:1\n" << c.before << "T:" << c.title << "\nM:4/4\nL:1/8\nK:C\n";
        for (size_t v = 0; v < c.voices.size(); ++v) {
            // A tune with a single voice gets no V: line, so its notes go straight under the
            // header and it ends up as one track.
            if (c.voices.size() > 1) abc << "V:" << v + 1 << "\n";
            abc << c.voices[v] << "\n";
        }
        // Closing flushes the text to disk. abc2midi runs as a separate process while the stream
        // is still in scope and could otherwise read an incomplete file.
        abc.close();
        const std::string make = "abc2midi " + quoted(tree.at(std::string(c.stem) + ".abc")) + " -o " +
                                 quoted(tree.at(std::string(c.stem) + ".mid")) + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
    }
    // The pattern restricts the listing to the MIDI files, as the .abc sources lie in the same
    // directory.
    const RunResult r = runVxdir({"*.MID"}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        // The track count the file's own header announces.
        std::ifstream mid(tree.at(std::string(c.stem) + ".mid"), std::ios::binary);
        // The MThd chunk is 14 bytes: id and length take 8, then come format, track count and time
        // division as big-endian words. The track count is at offsets 10 and 11. The zeroed array
        // makes a failed read count as 0 tracks.
        unsigned char header[14] = {};
        mid.read(reinterpret_cast<char*>(header), sizeof header);
        const int announcedTracks = header[10] << 8 | header[11];
        // With several voices abc2midi writes one track more than there are voices, so two voices
        // give 3 and three give 4. A single voice stays in one track.
        EXPECT_EQ(announcedTracks, c.voices.size() == 1 ? 1 : static_cast<int>(c.voices.size()) + 1);

        std::string name = c.stem;
        // toupper is only defined for values of unsigned char and EOF, hence the cast for a plain
        // char that may be negative.
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Eight name columns and the blank before the extension. With "MID " behind them they form
        // the 13 characters that lineOf looks for.
        name.resize(9, ' ');
        const std::string line = lineOf(r.out, name + "MID ");
        ASSERT_GE(line.size(), 66u) << r.out;
        EXPECT_EQ(line.substr(39, 5), " MIDI");
        EXPECT_EQ(line.substr(44, 22), "  " + (c.title + std::string(20, ' ')).substr(0, 20));
        EXPECT_EQ(std::atoi(line.substr(66).c_str()), announcedTracks);
        // The line ends after the 4 count columns at 66, so a length of 70 proves that no duration
        // follows, not even a blank one.
        EXPECT_EQ(line.size(), 70u);  // no time for MIDI
    }
}

TEST(SoundRealFiles, LongRecordingsShowTheirWholeTime) {
    REQUIRE_TOOLS("sox", "ffprobe");
    // 70 minutes, past the 3276.8 s that 16 bits of tenths hold; the VOC
    // recording passes 16 MiB, more than one block's 24-bit size holds.
    const struct {
        const char* file;
        const char* nameColumns;
        const char* tag;
    } cases[] = {
        {"long.wav", "LONG     WAV ", "WAVE"},
        {"long.aif", "LONG     AIF ", "AIFF"},
        {"long.au", "LONG     AU  ", "AU  "},
        {"long.voc", "LONG     VOC ", "VOC "},
    };
    TempTree tree;
    // A second of tone repeated, made side by side: synthesising 70 minutes takes long.
    std::string make;
    // One second repeated 4199 more times is 4200 s. At 4000 bytes a second that is 16800000
    // bytes, just over the 16777216 of 16 MiB. Each command ends in & and so runs in the
    // background.
    for (const auto& c : cases)
        make += "sox -n -r 4000 -c 1 -b 8 " + quoted(tree.at(c.file)) + " synth 1 sine 440 repeat 4199 2>/dev/null & ";
    // Without the wait the shell would return while the files are still growing. A bare wait
    // returns 0 whatever the jobs returned, so a sox run that failed shows up only later, when
    // ffprobe finds no long enough time.
    make += "wait";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const double seconds =
            std::atof(capture("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted(tree.at(c.file))).c_str());
        // Makes sure the recording really passes the limit in question; a shorter file could be
        // listed correctly without testing it.
        ASSERT_GT(seconds, 3276.8);
        const std::string line = lineOf(r.out, c.nameColumns);
        const SoundColumns listed = soundColumns(line);
        EXPECT_EQ(listed.tag, c.tag) << line;
        EXPECT_EQ(listed.info, 1) << line;
        EXPECT_EQ(listed.tenths, static_cast<int>(std::lround(seconds * 10))) << line;
    }
}

// ADPCM packs its samples in blocks, so the time cannot be taken from the data size as for plain
// PCM. The expected value is the fact chunk's sample count over the sample rate, in tenths.
TEST(SoundRealFiles, CompressedWaveIsTimedByItsFactChunk) {
    REQUIRE_TOOLS("ffmpeg", "exiftool");
    const struct {
        const char* codec;
        const char* file;
        const char* nameColumns;
    } cases[] = {{"adpcm_ms", "ms.wav", "MS       WAV "}, {"adpcm_ima_wav", "ima.wav", "IMA      WAV "}};
    TempTree tree;
    for (const auto& c : cases) {
        const std::string make =
            std::string("ffmpeg -v error -f lavfi -i sine=d=7.5 -c:a ") + c.codec + " " + quoted(tree.at(c.file));
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
    }
    const RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        // The samples the fact chunk counts, as exiftool reads them; the byte
        // rate of these formats is an average that gives another time.
        const std::string path = quoted(tree.at(c.file));
        const double samples = std::atof(capture("exiftool -s3 -n -NumberOfSamples " + path).c_str());
        const double rate = std::atof(capture("exiftool -s3 -n -SampleRate " + path).c_str());
        ASSERT_GT(samples, 0);
        // A field that exiftool does not print becomes 0 through atof, and the division below
        // would then have no meaningful result.
        ASSERT_GT(rate, 0);
        const std::string line = lineOf(r.out, c.nameColumns);
        const SoundColumns listed = soundColumns(line);
        EXPECT_EQ(listed.tag, "WAVE") << line;
        EXPECT_EQ(listed.tenths, static_cast<int>(std::lround(samples / rate * 10))) << line;
    }
}

// Three sources of the data size are covered: the 64-bit fields of an RF64 file, the file length
// where a pipe left the sizes unset, and the file length where 32 bits cut the size off. The third
// file is built by hand and compared through expectedLine.
TEST(SoundRealFiles, WaveSizesFromTheir64BitFieldsOrTheFile) {
    REQUIRE_TOOLS("ffmpeg", "ffprobe");
    const struct {
        const char* file;
        const char* nameColumns;
        const char* make;
        const char* tag;
    } cases[] = {
        {"rf.wav", "RF       WAV ", "ffmpeg -v error -f lavfi -i sine=d=3.3 -rf64 always rf.wav", "RF64"},
        // Written into a pipe: the RIFF and data sizes stay FFFFFFFFh.
        {"pipe.wav", "PIPE     WAV ", "ffmpeg -v error -f lavfi -i sine=d=3.3 -ac 2 -f wav - | cat > pipe.wav", "WAVE"},
    };
    TempTree tree;
    for (const auto& c : cases) ASSERT_TRUE(madeInTree(tree, c.make)) << c.make;
    // A WAVE file past 4 GiB whose writer cut the sizes to 32 bits: 44100 Hz
    // stereo 16-bit, 5 GiB of samples (a sparse file).
    constexpr uint64_t samples = 5ull << 30;
    std::string header = "RIFF";
    // Appends the lowest byte first, as RIFF stores its numbers. The cast keeps the low 8 bits of
    // each shifted value.
    const auto le32 = [&header](uint32_t v) {
        for (int k = 0; k < 4; ++k) header.push_back(static_cast<char>(v >> (8 * k)));
    };
    // The RIFF size is the file length less 8, thus the 44-byte header's other 36 bytes and the
    // samples. Cut to 32 bits, 5 GiB + 36 leaves 1 GiB + 36.
    le32(static_cast<uint32_t>(samples + 36));
    header += "WAVEfmt ";
    le32(16);
    le32(0x00020001);  // PCM, 2 channels
    le32(44100);
    le32(176400);
    le32(0x00100004);  // 4-byte frames of 16 bits
    header += "data";
    // The stored size is 1073741824, which would give about 6087 s. The real 5368709120 bytes at
    // 176400 a second last about 30434.9 s, so a reader that believed the field would be far off.
    le32(static_cast<uint32_t>(samples));
    tree.file("huge.wav", header);
    // Extends the file to its full length without writing the samples: the gap reads as zeros and
    // takes hardly any disk space. It changes the modification time, so touch has to come after
    // it.
    ASSERT_EQ(truncate(tree.at("huge.wav").c_str(), static_cast<off_t>(header.size() + samples)), 0);
    tree.touch("huge.wav");
    const RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = quoted(tree.at(c.file));
        const double seconds = std::atof(capture("ffprobe -v error -show_entries format=duration -of csv=p=0 " + path).c_str());
        const int channels = std::atoi(capture("ffprobe -v error -show_entries stream=channels -of csv=p=0 " + path).c_str());
        ASSERT_GT(seconds, 0);
        const std::string line = lineOf(r.out, c.nameColumns);
        const SoundColumns listed = soundColumns(line);
        EXPECT_EQ(listed.tag, c.tag) << line;
        EXPECT_EQ(listed.info, channels) << line;
        EXPECT_EQ(listed.tenths, static_cast<int>(std::lround(seconds * 10))) << line;
    }
    // The time is over eight hours and listed as H:MM:SS, which soundColumns cannot read. The
    // whole line is therefore built and compared. Dividing by 176400.0 keeps the fraction that the
    // rounding to tenths needs.
    const std::string info = soundInfo("", 2, std::lround(samples / 176400.0 * 10));
    expectListed(r.out, "HUGE     WAV ", expectedLine(tree, "huge.wav", "HUGE     WAV ", "WAVE", info));
}

// The beep.svx case needs a detour: sox picks the format by extension, so the file is made with
// .8svx at the end and then moved. The AC3 and 8SVX times come directly from ffprobe's duration.
TEST(SoundRealFiles, RawAacAc3And8svxUnderTheirOwnNames) {
    REQUIRE_TOOLS("ffmpeg", "ffprobe", "sox");
    const struct {
        const char* file;
        const char* nameColumns;
        const char* make;
        const char* tag;
        bool framesCounted;  // ffprobe guesses the time of raw AAC from its bit rate: its packets tell it
    } cases[] = {
        {"raw.aac", "RAW      AAC ", "ffmpeg -v error -f lavfi -i sine=d=4.6 -ac 2 -c:a aac raw.aac", "AAC ", true},
        {"mono.aac", "MONO     AAC ", "ffmpeg -v error -f lavfi -i sine=d=2.2 -ac 1 -ar 22050 -c:a aac mono.aac", "AAC ", true},
        {"five.ac3", "FIVE     AC3 ", "ffmpeg -v error -f lavfi -i sine=d=4.6 -ac 6 -c:a ac3 five.ac3", "AC3 ", false},
        {"two.ac3", "TWO      AC3 ", "ffmpeg -v error -f lavfi -i sine=d=3.1 -ac 2 -c:a ac3 two.ac3", "AC3 ", false},
        {"beep.8svx", "BEC5C4~1 8SV ", "sox -n -r 8000 -c 1 -b 8 beep.8svx synth 1.5 sine 440", "8SVX", false},
        {"beep.svx", "BEEP     SVX ", "sox -n -r 11025 -c 1 -b 8 beep.svx.8svx synth 2.5 sine 440 && mv beep.svx.8svx beep.svx",
         "8SVX", false},
    };
    TempTree tree;
    for (const auto& c : cases) ASSERT_TRUE(madeInTree(tree, c.make)) << c.make;
    const RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = quoted(tree.at(c.file));
        const int channels = std::atoi(capture("ffprobe -v error -show_entries stream=channels -of csv=p=0 " + path).c_str());
        double seconds = std::atof(capture("ffprobe -v error -show_entries format=duration -of csv=p=0 " + path).c_str());
        if (c.framesCounted) {
            // The answer is the sample rate and the packet count, separated by a comma. An AAC
            // packet holds 1024 samples for each channel, so "44100,199" would mean 199 * 1024 /
            // 44100, about 4.62 s, or 46 tenths. The count replaces the duration read before it.
            const std::string counted = capture("ffprobe -v error -count_packets -show_entries stream=sample_rate,nb_read_packets "
                                                "-of csv=p=0 " + path);
            seconds = std::atof(counted.c_str() + counted.find(',') + 1) * 1024 / std::atof(counted.c_str());
        }
        ASSERT_GT(seconds, 0);
        const std::string line = lineOf(r.out, c.nameColumns);
        const SoundColumns listed = soundColumns(line);
        EXPECT_EQ(listed.tag, c.tag) << line;
        EXPECT_EQ(listed.info, channels) << line;
        EXPECT_EQ(listed.tenths, static_cast<int>(std::lround(seconds * 10))) << line;
    }
}
