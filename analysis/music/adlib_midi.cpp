// Music: Creative Music, CMS and ORG songs, ROL songs and standard MIDI files.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/frame/analysers.h"
#include "analysis/music/music_entry.h"

namespace {

// --- Creative Music Format ------------------------------------------------

constexpr size_t cmfMinorVersion = 4;
constexpr size_t cmfTitleOffset = 0x0E;
constexpr size_t cmfInstruments = 0x24;
constexpr size_t titleArea = 256;  // where a title read from the file lands

// The 32 title bytes at a file offset, read from the file so that a title
// beyond the first 256 bytes is found too; bytes past the file's end are not taken.
std::string titleFromFile(AnalysisContext& ctx, uint32_t offset) {
    ctx.seek(offset);
    const size_t got = ctx.readIntoBuffer(titleArea, titleLength);
    return ctx.slice(titleArea, got);
}

// --- CMS and ORG ---------------------------------------------------------------

constexpr size_t cmsVoiceFirst = 2;
constexpr size_t cmsVoiceLast = 13;
constexpr size_t cmsTitle = 32;

// --- ROL -----------------------------------------------------------------------

constexpr size_t rolTempoCount = 0xC9;
constexpr uint64_t rolHeaderLength = 203;
constexpr uint64_t rolTempoEventLength = 6;
constexpr int rolVoices = 11;
// Notes of one voice's track: a run of notes without duration never uses up
// the ticks, so the walk stops after this many.
constexpr uint32_t rolMaxNotes = 65536;
constexpr size_t rolTrackHeaderLength = 17;
constexpr size_t rolTrackNumber = 15;  // after the 15-byte track name
constexpr size_t rolNoteLength = 4;
constexpr size_t rolNoteDuration = 2;
constexpr size_t rolInstrumentEventLength = 14;
constexpr size_t rolInstrumentName = 2;
constexpr size_t rolInstrumentNameLength = 9;
constexpr uint64_t rolOtherEventLength = 6;  // volume and pitch events
constexpr size_t rolNameListSize = 101;
constexpr size_t rolArea = 256;

// Reads the ROL file sequentially; a read that falls short marks an I/O
// error and ends the walk, as the file has ended.
struct RolReader {
    AnalysisContext& ctx;
    uint64_t pos = 0;
    bool ended = false;

    bool read(size_t count) {
        if (ended) return false;
        ctx.seek(pos);
        if (ctx.readIntoBuffer(rolArea, count) < count) {
            ctx.noteIoError();
            ended = true;
            return false;
        }
        pos += count;
        return true;
    }
    // A track header; its 16-bit number is the total ticks or the event count.
    bool trackHeader(uint16_t& number) {
        if (!read(rolTrackHeaderLength)) return false;
        number = ctx.le16(rolArea + rolTrackNumber);
        return true;
    }
};

void countInstrumentNames(AnalysisContext& ctx, RolReader& r, uint16_t events, std::vector<std::string>& names) {
    for (uint32_t k = 0; k < events && r.read(rolInstrumentEventLength); ++k) {
        std::string name = ctx.text(rolArea + rolInstrumentName, rolInstrumentNameLength);
        bool known = false;
        for (const std::string& n : names) known = known || n == name;
        // The list holds 101 names; further new names are not counted.
        if (!known && names.size() < rolNameListSize) names.push_back(std::move(name));
    }
}

// --- MIDI ----------------------------------------------------------------------

constexpr size_t midiHeaderLength = 4;
constexpr uint32_t midiMaxChunks = 65536;
constexpr size_t midiChunkLength = 4;

// A chunk's name: four printable characters.
bool chunkName(const AnalysisContext& ctx) {
    for (size_t k = 0; k < 4; ++k)
        if (ctx.u8(k) < 0x20 || ctx.u8(k) > 0x7E) return false;
    return true;
}
constexpr size_t midiFirstEvent = 8;
constexpr int midiEventCap = 256;        // events stepped over before the name is given up
constexpr int midiNumberBytes = 4;       // a variable-length number has at most four bytes
constexpr uint8_t midiMeta = 0xFF;
constexpr uint8_t midiTrackName = 0x03;
constexpr uint8_t midiSysEx = 0xF0, midiSysExEscape = 0xF7;
constexpr uint8_t midiProgramChange = 0xC0, midiChannelPressure = 0xD0;

// The bytes of the first track that the read put in the buffer.
struct TrackBytes {
    const AnalysisContext& ctx;
    size_t end;
    size_t pos = midiFirstEvent;

    bool more() const { return pos < end; }
    uint8_t next() { return pos < end ? ctx.u8(pos++) : 0; }
    // A variable-length number: seven bits a byte, high bit set on all but the last.
    uint32_t number() {
        uint32_t value = 0;
        for (int k = 0; k < midiNumberBytes && more(); ++k) {
            const uint8_t b = next();
            value = value << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) break;
        }
        return value;
    }
    void skip(uint32_t count) { pos = count < end - pos ? pos + count : end; }
};

// The name of the first track-name meta event of the first track: every
// event before it is stepped over by its real length, running status,
// one- and two-byte channel messages and SysEx included.
bool findTrackName(AnalysisContext& ctx, size_t got, std::string& name) {
    const uint64_t chunkEnd = uint64_t{ctx.be32(midiChunkLength)} + midiFirstEvent;
    TrackBytes track{ctx, static_cast<size_t>(chunkEnd < got ? chunkEnd : got)};
    uint8_t status = 0;
    for (int step = 0; step < midiEventCap && track.more(); ++step) {
        track.number();  // delta time
        if (ctx.u8(track.pos) & 0x80) status = track.next();
        else if (status == 0 || status >= midiSysEx) return false;  // running status needs a channel message before
        if (status == midiMeta) {
            const uint8_t type = track.next();
            const uint32_t length = track.number();
            if (type == midiTrackName) {
                const size_t avail = track.end > track.pos ? track.end - track.pos : 0;
                name = ctx.slice(track.pos, std::min<size_t>({length, titleLength, avail}));
                return true;
            }
            track.skip(length);
            status = 0;  // meta events and SysEx cancel running status
        } else if (status == midiSysEx || status == midiSysExEscape) {
            track.skip(track.number());
            status = 0;
        } else if (status > midiSysEx) {
            return false;  // system messages do not belong in a file
        } else {
            const uint8_t kind = status & 0xF0;
            track.skip(kind == midiProgramChange || kind == midiChannelPressure ? 1 : 2);
        }
    }
    return false;
}

}  // namespace

void analyseCmf(AnalysisContext& ctx) {
    if (!ctx.matches(0, "CTMF")) return;
    FileEntry& e = ctx.entry;
    startMusicEntry(e, "CMF ");
    const uint16_t instruments = ctx.le16(cmfInstruments);
    const bool version10 = ctx.u8(cmfMinorVersion) == 0;
    const uint16_t title = ctx.le16(cmfTitleOffset);
    if (title != 0) setSongTitle(ctx, titleFromFile(ctx, title));
    e.soundInfo = instruments;
    if (version10) {
        setTypeTag(e, "CMFo");
        e.soundInfo = instruments & 0xFF;
    }
}

void analyseCms(AnalysisContext& ctx) {
    if (!ctx.matches(0, "CM")) return;
    FileEntry& e = ctx.entry;
    startMusicEntry(e, "CMS ");
    for (size_t k = cmsVoiceFirst; k <= cmsVoiceLast; ++k)
        if (ctx.u8(k) != 0) ++e.soundInfo;
    setSongTitle(ctx, ctx.slice(cmsTitle, titleLength));
}

void analyseOrg(AnalysisContext& ctx) {
    if (!ctx.matches(0, "CM")) return;
    FileEntry& e = ctx.entry;
    startMusicEntry(e, "COrg");
    setSongTitle(ctx, ctx.slice(cmsTitle, titleLength));
    e.soundInfo = 4;
}

void analyseRol(AnalysisContext& ctx) {
    // Versions 0.1 to 1.19; AdLib's songs are 0.4.
    if (ctx.le16(0) >= 2 || ctx.le16(2) == 0 || ctx.le16(2) >= 20) return;
    FileEntry& e = ctx.entry;
    startMusicEntry(e, "ROL ");
    std::vector<std::string> names;
    RolReader r{ctx};
    r.pos = rolHeaderLength + rolTempoEventLength * ctx.le16(rolTempoCount);
    uint16_t number = 0;
    for (int voice = 0; voice < rolVoices && !r.ended; ++voice) {
        if (!r.trackHeader(number)) break;
        // Note track: notes until their durations use up the total ticks.
        uint32_t notes = 0;
        for (int32_t ticks = static_cast<int16_t>(number); ticks > 0 && notes < rolMaxNotes && r.read(rolNoteLength);
             ++notes)
            ticks -= ctx.le16(rolArea + rolNoteDuration);
        if (!r.trackHeader(number)) break;
        countInstrumentNames(ctx, r, number, names);
        for (int track = 0; track < 2 && r.trackHeader(number); ++track)  // volume, pitch
            r.pos += rolOtherEventLength * number;
    }
    e.soundInfo = static_cast<uint16_t>(names.size());
}

void analyseMidi(AnalysisContext& ctx) {
    if (!ctx.matches(0, "MThd")) return;
    FileEntry& e = ctx.entry;
    startMusicEntry(e, "MIDI");
    const uint64_t end = ctx.fileSize();
    uint64_t pos = 8 + uint64_t{ctx.be32(midiHeaderLength)};
    bool first = true;
    // Only MTrk chunks are tracks; the walk ends at bytes that are no chunk
    // header (zeros after the last track) and at the cap.
    for (uint32_t chunks = 0; end > pos && end - pos >= 8 && chunks < midiMaxChunks; ++chunks) {
        const size_t got = ctx.readAt(pos, 0, headerReadSize);
        if (got < 8 || !chunkName(ctx)) break;
        const bool track = ctx.matches(0, "MTrk");
        // The count stays at 65535, the most soundInfo holds.
        if (track && e.soundInfo < UINT16_MAX) ++e.soundInfo;
        std::string name;
        if (track && first && findTrackName(ctx, got, name)) setSongTitle(ctx, name);
        first = first && !track;
        pos += 8 + uint64_t{ctx.be32(midiChunkLength)};  // always forward
    }
}
