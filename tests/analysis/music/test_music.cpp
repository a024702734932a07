// Music: CMF, CMS, ORG, MOD, 669, S3M, ROL and MIDI files built in code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/frame/frame.h"
#include "support/analysis_harness.h"

namespace {

// Byte 4 takes the minor version and byte 5 the major version 1. The file is padded before the
// title offset (0x0E) and instrument count (0x24) go in, so both fields lie inside it. With the
// default size of 0x40 a three-letter title at 0x3D ends exactly at the end of the file, with no
// zero byte after it.
Bytes cmf(uint8_t minorVersion, uint16_t titleOffset, uint16_t instruments, size_t size = 0x40) {
    Bytes c;
    c.text("CTMF").u8(minorVersion).u8(1).padTo(size);
    c.put16(0x0E, titleOffset).put16(0x24, instruments);
    return c;
}

// Builds both CMS and ORG files: the voice bytes start at offset 2 and the title at 32. A voice
// list holds zero bytes, so callers give its length; a plain literal would stop at the first zero.
Bytes cms(const std::string& voices, const std::string& title) {
    Bytes c;
    c.text("CM").text(voices).padTo(32).text(title).padTo(96);
    return c;
}

// A 31-sample module: song length at 950, signature at 1080, first note of
// pattern 0 at 1084 (effect at 1086, parameter at 1087).
Bytes mod31(const std::string& signature, uint8_t songLength, uint8_t effect = 0, uint8_t parameter = 0) {
    // The order table stays all zero, so the song plays pattern 0 alone, and the 1024 bytes after
    // the header are that one pattern. The file is 2108 bytes long.
    Bytes m;
    m.text("Space debris").padTo(1084 + 1024);
    m.put8(950, songLength).putText(1080, signature).put8(1086, effect).put8(1087, parameter);
    return m;
}

// A 15-sample module: song length at 470, its first note's effect in channel 1 at 606.
Bytes mod15(uint8_t songLength, uint8_t effect, uint8_t parameter) {
    // The header is 20 bytes of title, 15 sample slots of 30, song length, one more byte and 128
    // orders: 20 + 450 + 2 + 128 = 600. Sample slot 0 therefore starts at 20 and the order table
    // at 472, which the offsets in the test cases build on.
    Bytes m;
    m.text("Old tracker").padTo(600 + 1024);
    m.put8(470, songLength).put8(606, effect).put8(607, parameter);
    return m;
}

// A Go module file: text as long as a module header, and more.
Bytes goMod() {
    // The text falls on the fields of a 15-sample header. Byte 44, the finetune of the first slot,
    // is the space before the bracket, 32, where a finetune goes up to 15.
    Bytes t;
    t.text("module example.com/tracker\n\ngo 1.21\n\nrequire (\n");
    while (t.size() < 1500) t.text("\tgithub.com/example/dependency v1.2.3 // indirect\n");
    return t.text(")\n");
}

// One voice of a ROL song, written as four tracks: notes, instruments, volume, pitch. The ticks
// are what the note durations should add up to, as 10 + 10 for 20; nothing here enforces it, so a
// case can break the rule on purpose. A default voice has four empty tracks.
struct RolVoice {
    int16_t ticks = 0;
    std::vector<uint16_t> notes;  // durations
    std::vector<std::string> instruments;
    uint16_t volumeEvents = 0;
    uint16_t pitchEvents = 0;
};

// Each track opens with 17 bytes: 15 of filler and a number, which is the total of ticks for notes
// and the count of events for the other three tracks. It returns the buffer so that the events can
// be chained on.
Bytes& rolTrackHeader(Bytes& b, uint16_t number) { return b.zeros(15).u16(number); }

// A ROL song: the 203-byte header, its tempo events, then the voices given
// (a real song has 11; fewer make a file that ends early).
Bytes rol(const std::vector<RolVoice>& voices, uint16_t tempoEvents = 1) {
    Bytes r;
    // The first two words are the major version 0 and the minor version 4. The tempo count takes
    // the last two bytes of the header, 201 and 202, and each event is 6 bytes. They are not zero,
    // so a walk that skips too few of them reads 0x7777 instead of the filler and counts that
    // follow.
    r.u16(0).u16(4).padTo(203).put16(0xC9, tempoEvents).fill(0x77, 6 * tempoEvents);
    for (const RolVoice& v : voices) {
        rolTrackHeader(r, static_cast<uint16_t>(v.ticks));
        for (uint16_t d : v.notes) r.u16(60).u16(d);
        rolTrackHeader(r, static_cast<uint16_t>(v.instruments.size()));
        for (const std::string& name : v.instruments) {
            Bytes nine;
            // The name field is always nine bytes: shorter names are padded and longer ones cut. A
            // name of nine characters has no zero byte to end it.
            nine.text(name).padTo(9);
            nine.data.resize(9);
            r.u16(0);
            r.data.insert(r.data.end(), nine.data.begin(), nine.data.end());
            // Closes an instrument event of 14 bytes: 2 for the time, 9 for the name, 1 and 2
            // more. The test of a file cut short counts on this size.
            r.u8(0).u16(0);
        }
        rolTrackHeader(r, v.volumeEvents).fill(0x55, 6 * v.volumeEvents);
        rolTrackHeader(r, v.pitchEvents).fill(0x66, 6 * v.pitchEvents);
    }
    return r;
}

// Fills up with silent voices, whose empty tracks add no instrument, so the count expected comes
// from the voices passed in. More than eleven would be cut.
std::vector<RolVoice> elevenVoices(std::vector<RolVoice> first) {
    first.resize(11);
    return first;
}

// The length is big-endian and counts the body only, without the 8 bytes of name and length.
Bytes midiChunk(const std::string& id, const Bytes& body) {
    Bytes c;
    c.text(id).be32(static_cast<uint32_t>(body.size()));
    c.data.insert(c.data.end(), body.data.begin(), body.data.end());
    return c;
}

// The length must be at least 6, the size of the three fields; a smaller one would wrap round in
// the subtraction. The number of tracks is only what the header declares: the zero-tail case in
// test_work_caps.cpp declares one track, has no MTrk chunk and lists 0. A case must therefore add
// the chunks it expects to be counted.
Bytes midiHeader(uint16_t tracks, uint32_t length = 6) {
    Bytes h;
    h.text("MThd").be32(length).be16(1).be16(tracks).be16(480).zeros(length - 6);
    return h;
}

Bytes track(const Bytes& events) {
    Bytes body = events;
    // The end-of-track event, at delta 0, is part of the chunk and of its length, so even a track
    // without events has a body of 4 bytes.
    body.raw({0x00, 0xFF, 0x2F, 0x00});
    return midiChunk("MTrk", body);
}

// A meta event 03 at delta 0. Its length is written as one byte, which holds for names up to 127
// characters; above that MIDI needs a longer form.
Bytes trackName(const std::string& name) {
    Bytes e;
    e.raw({0x00, 0xFF, 0x03}).u8(static_cast<uint8_t>(name.size())).text(name);
    return e;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.data.insert(all.data.end(), p.data.begin(), p.data.end());
    return all;
}

// One file and what its entry must hold. With a null tag the three fields after it are not looked
// at. An empty description means that none was stored, which differs from a stored one of 20
// spaces.
struct MusicCase {
    const char* what;
    const char* name;
    std::vector<uint8_t> bytes;
    const char* tag;  // nullptr: not recognised as music
    uint16_t soundInfo;
    int32_t duration;
    std::string description;  // as stored
};

void expectMusic(const MusicCase& c, AnalysisOptions options = {}) {
    SCOPED_TRACE(c.what);
    const FileEntry e = analyseBytes(c.name, c.bytes, options);
    // Only the kind music is ruled out, since another analyser may still take the file, as text
    // for instance.
    if (!c.tag) {
        EXPECT_NE(e.kind, kindMusic);
        return;
    }
    EXPECT_EQ(e.kind, kindMusic);
    EXPECT_EQ(e.typeTag, c.tag);
    EXPECT_EQ(e.soundInfo, c.soundInfo);
    EXPECT_EQ(e.duration, c.duration);
    EXPECT_EQ(e.description, c.description);
}

// The text may have at most 20 characters, the normal width; a longer one would make the number of
// spaces wrap round to a huge value.
std::string padded(const std::string& text) { return text + std::string(20 - text.size(), ' '); }

}  // namespace

TEST(MusicHeaders, CmfCmsOrg669AndS3m) {
    // CMF 1.0 counts instruments in one byte, so 0x0310 gives 0x10, that is 16. A title offset of
    // 0 stores no description, while an offset past the end of the file stores a blank one. The
    // CMS voice bytes hold five values other than zero, hence 5, but ORG gives 4 even when all of
    // them are zero.
    const MusicCase cases[] = {
        {"CMF 1.1 with title", "A.CMF", cmf(1, 0x28, 0x0310).putText(0x28, "My Song"), "CMF ", 0x0310, 0,
         padded("My Song")},
        {"CMF 1.0 keeps the low byte of the count", "A.CMF", cmf(0, 0x28, 0x0310).putText(0x28, "Old"), "CMFo", 16,
         0, padded("Old")},
        {"CMF title offset 0: no title", "A.CMF", cmf(1, 0, 5), "CMF ", 5, 0, ""},
        {"CMF title beyond the first 256 bytes", "A.CMF", cmf(1, 300, 5, 340).putText(300, "Far away"), "CMF ",
         5, 0, padded("Far away")},
        {"CMF title running past the file end", "A.CMF", cmf(1, 0x3D, 5).putText(0x3D, "abc"), "CMF ", 5, 0,
         padded("abc")},
        {"CMF title wholly past the file end", "A.CMF", cmf(1, 0x4000, 5), "CMF ", 5, 0, padded("")},
        {"not CMF", "A.CMF", Bytes().text("CTMX").zeros(60), nullptr, 0, 0, ""},
        {"CMS counts the voices in use", "A.CMS", cms(std::string("\1\0\7\0\0\2\1\0\0\0\0\3", 12), "Chimes"),
         "CMS ", 5, 0, padded("Chimes")},
        {"ORG has four voices", "A.ORG", cms(std::string(12, '\0'), "Organ piece"), "COrg", 4, 0,
         padded("Organ piece")},
        {"not CMS", "A.CMS", Bytes().text("MC").zeros(60), nullptr, 0, 0, ""},
        {"669", "A.669", Bytes().text("if").text("Composed in 669").padTo(0x80).put8(0x6E, 12), "669 ", 12, 0,
         padded("Composed in 669")},
        {"extended 669", "A.669", Bytes().text("JN").text("Extended").padTo(0x80).put8(0x6E, 3), "669E", 3, 0,
         padded("Extended")},
        {"not 669", "A.669", Bytes().text("IF").zeros(0x80), nullptr, 0, 0, ""},
        {"S3M", "A.S3M",
         Bytes().text("Second reality").padTo(0x60).put16(0x22, 27).putText(0x2C, "SCRM"), "S3M ", 27, 0,
         padded("Second reality")},
        {"S3M without SCRM", "A.S3M", Bytes().text("Song").padTo(0x60).putText(0x2C, "SCRQ"), nullptr, 0, 0, ""},
    };
    for (const MusicCase& c : cases) expectMusic(c);
}

TEST(AnalyseMod, SampleSlotsSpeedAndEstimatedTime) {
    // The times expected are song length x speed x 1.25 seconds, with speed 6 when the first note
    // sets none: 20 x 6 x 1.25 = 150, and 128 x 255 x 1.25 = 40800, too large for 16 signed bits.
    // Sample lengths count words, so 2000 means 4000 bytes in a file of 1624. The refused files
    // are padded where needed to leave one fault each: with 65 patterns present, order 64 fails
    // only for its value, and with 4000 bytes the sample fits but its repeat, 80 + 80, passes its
    // length of 100.
    const MusicCase cases[] = {
        {"M.K. with song length 20, no speed command", "A.MOD", mod31("M.K.", 20), "MOD ", 31, 150,
         padded("Space debris")},
        {"effect F with parameter 3 rounds 37.5 up", "A.MOD", mod31("M.K.", 10, 0x0F, 3), "MOD ", 31, 38,
         padded("Space debris")},
        {"only the low four bits of the effect byte count", "A.MOD", mod31("M.K.", 10, 0x1F, 4), "MOD ", 31, 50,
         padded("Space debris")},
        {"FLT4 is a 31-sample module", "A.MOD", mod31("FLT4", 4), "MOD ", 31, 30, padded("Space debris")},
        {"other signature: 15 samples", "A.MOD", mod15(8, 0x0F, 2), "MOD ", 15, 20, padded("Old tracker")},
        {"speed 0", "A.MOD", mod31("M.K.", 100, 0x0F, 0), "MOD ", 31, 0, padded("Space debris")},
        {"a time beyond 32767 s", "A.MOD", mod31("M.K.", 128, 0x0F, 255), "MOD ", 31, 40800,
         padded("Space debris")},
        {"a program named MOD is no module", "A.MOD", Bytes().text("MZ").zeros(2000), nullptr, 0, 0, ""},
        {"song length 0 is no module", "A.MOD", mod15(0, 0, 0), nullptr, 0, 0, ""},
        {"a Go module file is text, no module", "GO.MOD", goMod(), nullptr, 0, 0, ""},
        {"15 samples: a sample longer than the file", "A.MOD", mod15(8, 0, 0).putBe16(20 + 22, 2000), nullptr, 0, 0, ""},
        {"15 samples: a volume above 64", "A.MOD", mod15(8, 0, 0).put8(20 + 25, 65), nullptr, 0, 0, ""},
        {"15 samples: a finetune above 15", "A.MOD", mod15(8, 0, 0).put8(20 + 24, 16), nullptr, 0, 0, ""},
        {"15 samples: an order past the patterns there are", "A.MOD", mod15(8, 0, 0).put8(473, 1), nullptr, 0, 0, ""},
        {"15 samples: an order of 64 or more", "A.MOD", mod15(8, 0, 0).padTo(600 + 65 * 1024).put8(473, 64), nullptr, 0, 0, ""},
        {"15 samples: a repeat past the sample", "A.MOD",
         mod15(8, 0, 0).padTo(4000).putBe16(20 + 22, 100).putBe16(20 + 26, 80).putBe16(20 + 28, 80), nullptr, 0, 0, ""},
        {"15 samples whose sample data the file holds", "A.MOD", mod15(8, 0, 0).putBe16(20 + 22, 100).padTo(600 + 1024 + 200),
         "MOD ", 15, 60, padded("Old tracker")},
        {"song length above 128 is no module", "A.MOD", mod31("M.K.", 129), nullptr, 0, 0, ""},
    };
    for (const MusicCase& c : cases) expectMusic(c);
}

TEST(AnalyseMod, BytesAShortFileDoesNotHoldReadAsZero) {
    // Nothing of a module analysed before may become speed or length.
    expectMusic({"a full module", "A.MOD", mod31("M.K.", 100, 0x0F, 2), "MOD ", 31, 250, padded("Space debris")});
    // Must come after the full module. Bytes left from that one would supply M.K. at 1080 and a
    // song length of 100 at 950; read as zeros, the song length is 0 and the file is no module.
    expectMusic({"a file of 30 bytes", "A.MOD", Bytes().text("Tiny").padTo(30), nullptr, 0, 0, ""});
}

TEST(AnalyseRol, CountsDistinctInstrumentNames) {
    RolVoice piano{20, {10, 10}, {"piano1"}, 2, 3};
    RolVoice flute{0, {}, {"flute", "piano1"}, 0, 1};
    RolVoice capital{5, {5}, {"Piano1"}};
    // The explicit lengths keep the bytes after the zero in the string. Both short names then read
    // as abc, and with the nine-letter one that makes two.
    RolVoice cut{0, {}, {std::string("abc\0xyz", 7), std::string("abc\0qq", 6), "ABCDEFGHI"}};
    // Thirty notes of duration 0 use up none of the 100 ticks, so reading runs on past them into
    // the next track, and its instrument is not counted.
    RolVoice endless{100, std::vector<uint16_t>(30, 0), {"never"}};
    RolVoice many;
    for (int k = 0; k < 120; ++k) many.instruments.push_back("i" + std::to_string(k));
    // A name already listed, after 120 different ones: the count stays at 101, the capacity of the
    // list.
    many.instruments.push_back("i3");

    Bytes shortEvents = rol({RolVoice{0, {}, {"oboe", "harp", "bass", "drum"}}});
    // Removes the empty volume and pitch headers, 2 x 17 = 34 bytes, and two events of 14. The
    // track still declares four instruments, but only oboe and harp are there to count.
    shortEvents.data.resize(shortEvents.size() - 34 - 2 * 14);  // the last two instrument events are missing

    const MusicCase cases[] = {
        {"piano1, piano1 and flute", "A.ROL", rol(elevenVoices({piano, flute})), "ROL ", 2, 0, ""},
        {"names are compared case-sensitively", "A.ROL", rol(elevenVoices({piano, capital})), "ROL ", 2, 0, ""},
        {"names end at their first zero byte; nine bytes fill the field", "A.ROL", rol(elevenVoices({cut})), "ROL ",
         2, 0, ""},
        {"tempo events are skipped", "A.ROL", rol(elevenVoices({piano, flute}), 7), "ROL ", 2, 0, ""},
        {"a note track that never uses up its ticks ends with the file", "A.ROL", rol({piano, endless}), "ROL ", 1,
         0, ""},
        {"a file that ends inside the instrument events", "A.ROL", shortEvents, "ROL ", 2, 0, ""},
        {"the count stops at the 101 names the list holds", "A.ROL", rol(elevenVoices({many})), "ROL ", 101, 0, ""},
        {"major version 2 is no ROL file", "A.ROL", Bytes().u16(2).u16(4).zeros(300), nullptr, 0, 0, ""},
        {"minor version 20 is no ROL file", "A.ROL", Bytes().u16(0).u16(20).zeros(300), nullptr, 0, 0, ""},
    };
    for (const MusicCase& c : cases) expectMusic(c);
}

TEST(AnalyseMidi, TracksAndTheFirstTracksName) {
    const Bytes notes = Bytes().raw({0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x40});
    const Bytes named = track(join({trackName("Piano part"), notes}));
    const Bytes plain = track(notes);
    Bytes runsPast = join({midiHeader(2), named});
    // The chunk claims 100000 bytes and has 10. It still counts as a track.
    runsPast.text("MTrk").be32(100000).zeros(10);
    Bytes loop = join({midiHeader(2), named});
    // As a signed number the length is -8, which cancels the 8 bytes of the chunk header: a walk
    // adding both would land on the same chunk again and never end. The chunk is counted once.
    loop.text("MTrk").be32(0xFFFFFFF8u).zeros(10);
    Bytes longName = join({midiHeader(1), track(trackName(std::string(40, 'n')))});

    // To find a name the scan must know the size of each event before it. Program change (C0) and
    // channel pressure (D0) have one data byte, notes have two, SysEx and meta events carry a
    // length, and a delta may take several bytes: 81 00 is 128. A data byte with no earlier status
    // to repeat has no known size, so the scan stops and the name after it is not found.
    const MusicCase cases[] = {
        {"format 1 with 5 tracks and a named first track", "A.MID",
         join({midiHeader(5), named, plain, plain, plain, plain}), "MIDI", 5, 0, padded("Piano part")},
        {"leading meta events are stepped over", "A.MID",
         join({midiHeader(1), track(join({Bytes().raw({0x00, 0xFF, 0x01, 0x03}).text("abc"),
                                          Bytes().raw({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}),
                                          trackName("Lead")}))}),
         "MIDI", 1, 0, padded("Lead")},
        {"a name after a program change, running status, SysEx and a long delta", "A.MID",
         join({midiHeader(1), track(join({Bytes().raw({0x00, 0xC0, 0x28, 0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x40}),
                                          Bytes().raw({0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}),
                                          Bytes().raw({0x00, 0xD0, 0x20, 0x81, 0x00, 0xFF, 0x03, 0x04}).text("Bass")}))}),
         "MIDI", 1, 0, padded("Bass")},
        {"running status without a channel message before ends the scan", "A.MID",
         join({midiHeader(1), track(join({Bytes().raw({0x00, 0x3C, 0x40}), trackName("Lost")}))}), "MIDI", 1, 0, ""},
        {"a name beyond the track's end is neither the track's nor a track", "A.MID",
         join({midiHeader(1), track(notes), trackName("Loose")}), "MIDI", 1, 0, ""},
        {"zeros after the last track count no tracks", "A.MID",
         join({midiHeader(2), named, plain}).zeros(1000), "MIDI", 2, 0, padded("Piano part")},
        {"chunks of other names are no tracks", "A.MID",
         join({midiHeader(2), midiChunk("XFIH", Bytes().zeros(9)), named, plain}), "MIDI", 2, 0, padded("Piano part")},
        {"only the first track's name counts", "A.MID", join({midiHeader(2), plain, named}), "MIDI", 2, 0, ""},
        {"a longer header is skipped by its length", "A.MID", join({midiHeader(1, 10), named}), "MIDI", 1, 0,
         padded("Piano part")},
        {"a chunk running past the end is the last", "A.MID", runsPast, "MIDI", 2, 0, padded("Piano part")},
        {"a chunk length of -8 ends the walk", "A.MID", loop, "MIDI", 2, 0, padded("Piano part")},
        {"a long name is cut", "A.MID", longName, "MIDI", 1, 0, std::string(20, 'n')},
        {"no MThd", "A.MID", Bytes().text("MThx").zeros(40), nullptr, 0, 0, ""},
    };
    for (const MusicCase& c : cases) expectMusic(c);

    AnalysisOptions wide;
    wide.wideOutput = true;
    // The same name keeps 32 characters in wide output, against 20 in the normal case above.
    EXPECT_EQ(analyseBytes("A.MID", longName, wide).description, std::string(32, 'n'));
}

TEST(MusicLines, CountAndEstimatedTimeAsListed) {
    // 20 x 6 x 1.25 = 150 seconds, listed as 2:30.
    EXPECT_EQ(normalLine(analyseBytes("DEBRIS.MOD", mod31("M.K.", 20))),
              "DEBRIS   MOD     2108  03-07-95   1:45p MOD   Space debris          31   2:30");
    const Bytes mid = join({midiHeader(2), track(join({trackName("Piano part")})), track({})});
    AnalysisOptions wide;
    wide.wideOutput = true;
    // The part from column 39 on leaves out name, size, date and time. The ten letters of the name
    // and 22 spaces fill the wide description of 32. The second track has only its end event and
    // still counts, and no time follows because MIDI stores a duration of 0.
    EXPECT_EQ(normalLine(analyseBytes("SONG.MID", mid, wide), true).substr(39),
              " MIDI  Piano part" + std::string(22, ' ') + "   2");
}
