// The per-file record of the directory being listed, and the entry table.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/options.h"

// Entry kinds set by the analysers; kind div 4 is the info group.
enum EntryKind : uint8_t {
    kindNone = 0,
    kindPicture = 4,
    kindAnimation = 5,    // animated cursors and video clips
    kindMusic = 8,
    kindSound = 9,
    kindText = 12,
    kindHelp = 13,
    kindTable = 16,
    kindWorksheet = 17,
    kindProgram = 20,
    kindProgramInfo = 21, // program information files and groups
    kindUnit = 22,        // compiled units and object modules
    kindFont = 23,
    kindArchive = 24,
};

enum KindGroup : uint8_t {
    groupNone = 0,
    groupPicture = 1,
    groupSound = 2,
    groupText = 3,
    groupTable = 4,
    groupProgram = 5,
    groupArchive = 6,
};

constexpr size_t nameMax = 12;
constexpr size_t typeTagMax = 4;
constexpr size_t descriptionMax = 32;
constexpr size_t methodMax = 32;
// The longest title the catalog gives, in bytes of UTF-8: a title is a line
// of a tag or a header, and a tag's 64 KiB frame is no title.
constexpr size_t titleMax = 1024;

// Text that most entries leave empty, held apart so that an empty one costs
// a pointer: the table of a folder of a million files stays small. A text
// takes one heap block, its length and then its characters.
class SparseText {
public:
    SparseText() = default;
    SparseText(const SparseText& other) { *this = other.view(); }
    SparseText& operator=(const SparseText& other) { return *this = other.view(); }
    SparseText(SparseText&&) = default;
    SparseText& operator=(SparseText&&) = default;
    SparseText& operator=(std::string_view text);

    std::string_view view() const;
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }
    size_t size() const { return view().size(); }
    bool empty() const { return !block_; }
    void clear() { block_.reset(); }

    friend bool operator==(const SparseText& a, std::string_view b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const SparseText& text) { return out << text.view(); }

private:
    std::unique_ptr<char[]> block_;  // none while the text is empty
};

// Text of at most Max characters held in place: a string object would take
// 32 bytes and a name or type tag is short, so a folder of a million files
// keeps a small table.
template <size_t Max>
class ShortText {
public:
    ShortText& operator=(std::string_view text) {
        length_ = static_cast<uint8_t>(text.size() < Max ? text.size() : Max);
        text.copy(chars_, length_);
        return *this;
    }
    ShortText& operator=(const std::string& text) { return *this = std::string_view(text); }
    ShortText& operator=(const char* text) { return *this = std::string_view(text); }

    std::string_view view() const { return {chars_, length_}; }
    operator std::string_view() const { return view(); }
    operator std::string() const { return std::string(view()); }
    size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    char operator[](size_t i) const { return chars_[i]; }
    const char* begin() const { return chars_; }
    const char* end() const { return chars_ + length_; }

    friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }
    friend std::string operator+(const std::string& a, const ShortText& b) { return a + std::string(b.view()); }
    friend std::ostream& operator<<(std::ostream& out, const ShortText& text) { return out << text.view(); }

private:
    char chars_[Max] = {};
    uint8_t length_ = 0;
};

// The figures of the info groups, for marking those that an entry's file
// does not state, or that the analysis did not reach, and counts that a
// bound of the analysis cut short.
enum Fact : uint16_t {
    factWidth = 1 << 0,
    factHeight = 1 << 1,
    factColours = 1 << 2,
    factColourCount = 1 << 3,
    factSoundInfo = 1 << 4,
    factDuration = 1 << 5,
    factColumns = 1 << 6,
    factRows = 1 << 7,
    factFileCount = 1 << 8,
    factRatio = 1 << 9,
    factFrames = 1 << 10,
    factPages = 1 << 11,
};

// Whether an entry's file is encrypted, where its analyser can tell.
enum Encryption : uint8_t { encryptionUnknown = 0, encryptionNone = 1, encryptionPresent = 2 };

// One structure holds the fields of every info group; only those of the
// entry's group mean anything.
struct FileEntry final {
    uint8_t attr = 0;
    uint32_t time = 0;          // DOS date in the high word, time in the low word
    uint64_t size = 0;          // the real size, also beyond 4 GiB
    ShortText<nameMax> name;
    SparseText hostName;        // the name in the host folder, kept under /XL
    ShortText<typeTagMax> typeTag;
    uint8_t kind = kindNone;
    uint8_t hostType = 0;       // HostType: a mark in the size column for what is no file
    // Figures that the catalog shows and the listing's columns do not, held
    // in the structure's spare bytes: a document's format version (0.0 when
    // unknown), its pages (factPages marks them unknown) and whether the file's data is
    // encrypted, for documents and archives.
    uint8_t encryption = encryptionUnknown;
    int16_t outsideYear = 0;    // the year of a date outside 1980..2107, else 0
    uint8_t formatVersionMajor = 0;
    uint8_t formatVersionMinor = 0;
    uint32_t pages = 0;
    int64_t hostTime = 0;       // the host's time of the last change, seconds since 1970 UTC

    // group 1: picture
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t colours = 0;
    int32_t colourCount = 0;
    char imageMark[2] = {0, 0};
    char compression[3] = {0, 0, 0};
    // Bits per pixel of a depth whose colours colourCount cannot hold (31
    // and more), shown as "48-bit"; 0 for every other picture.
    uint8_t deepBits = 0;
    uint32_t frames = 0;        // frames of an animated PNG; its playing time is held in duration

    // groups 2, 3, 5: sound, text, program
    SparseText description;     // at most 32 characters
    // groups 2, 3: the file's whole title in UTF-8 (at most titleMax bytes),
    // for the catalog; empty where the analyser reads no title.
    SparseText title;
    // group 2: sound
    uint16_t soundInfo = 0;
    int32_t duration = 0;       // > 0 seconds; < 0 minus tenths of a second

    // group 4: data table
    uint16_t columns = 0;
    uint16_t rows = 0;

    // group 5: program
    uint8_t versionMinor = 0;
    uint8_t versionMajor = 0;
    uint16_t programFlags = 0;

    // group 6: archive
    uint32_t fileCount = 0;
    int32_t ratio = 0;          // percent; negative when the archive grew
    SparseText method;          // at most 32 characters

    // Figures (Fact bits) that are unknown: listed as "?", never as 0.
    uint16_t unknownFacts = 0;
    // Counts (Fact bits) that a bound of the analysis cut short: the file
    // holds at least as many, listed with "+" after the figure.
    uint16_t partialFacts = 0;
    // group 2: the samples a second that the sound's header states, 0 when it states none.
    uint32_t sampleRate = 0;

    // Entries are made and freed by the thousand, a folder at a time: they
    // take slots of larger blocks, and a freed slot serves the next entry.
    static void* operator new(size_t size);
    static void operator delete(void* entry);
};

inline uint8_t kindGroup(uint8_t kind) { return kind / 4; }

inline void markUnknown(FileEntry& entry, uint16_t facts) { entry.unknownFacts |= facts; }
inline void markPartial(FileEntry& entry, uint16_t facts) { entry.partialFacts |= facts; }
inline bool isKnown(const FileEntry& entry, Fact fact) { return (entry.unknownFacts & fact) == 0; }
inline bool isPartial(const FileEntry& entry, Fact fact) { return (entry.partialFacts & fact) != 0; }

// The colour table row of each kind (0 plain, 1 picture, 2 program,
// 3 sound, 4 data table, 5 text, 6 archive).
extern const uint8_t kindColourRow[28];
uint8_t colourRowOf(uint8_t kind);

void setTypeTag(FileEntry& entry, const std::string& tag);
void setDescription(FileEntry& entry, const std::string& text);
void setMethod(FileEntry& entry, const std::string& text);
// The title of UTF-8 text: up to its first NUL, without surrounding blanks,
// cut to titleMax bytes between two characters.
void setTitle(FileEntry& entry, std::string_view utf8);

// The entries of the folder being listed, in directory order until the
// sort reorders them: the first `count` slots hold them. The scan owns the
// table of a pass and hands it to the sort and the listing.
struct EntryTable {
    std::vector<std::unique_ptr<FileEntry>> slots;
    int count = 0;

    FileEntry& operator[](int i) const { return *slots[static_cast<size_t>(i)]; }
    // Stores an entry in the slot after the last one.
    FileEntry& add(std::unique_ptr<FileEntry> entry);
    // Releases entry i; its slot stays for the next pass.
    void destroy(int i) { slots[static_cast<size_t>(i)].reset(); }
};

struct SearchResult;
// A new entry for a search result: its name, attributes, time and size, and
// its host name where the listing shows it (/XL, or a descript.ion line that
// names a file by its host name).
std::unique_ptr<FileEntry> newEntry(const SearchResult& found, const Options& options);
