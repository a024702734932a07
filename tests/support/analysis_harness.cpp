/*
 * Feeds byte fixtures held in memory through the analysis frame and renders the filled entries as
 * listing lines, so no file on disk is needed. analyseBytes makes a fresh entry and an in-memory
 * file, runs analyseOpenFile on them and checks the resulting tag against the table of formats.
 * The line functions share lineIn, which sets a fixed time and fixed separators so that expected
 * lines can be written out in full. Bytes builds the fixtures; its calls return the object itself,
 * so appends and overwrites chain.
 */
#include "support/analysis_harness.h"

#include <gtest/gtest.h>

#include <cstring>

#include "analysis/frame/formats.h"
#include "analysis/frame/frame.h"
#include "console/national.h"
#include "listing/plain_listing.h"
#include "platform/dos.h"

FileEntry freshEntry(const std::string& name, uint64_t size) {
    FileEntry entry;
    entry.attr = attrArchive;
    entry.size = size;
    entry.name = name;
    return entry;
}

namespace {

// True when a row of the table of formats declares the tag ("#" in a
// declared tag stands for a digit), blanks at its end cut.
bool tagDeclared(std::string_view tag) {
    while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
    for (const FormatRow& row : formatTable())
        for (std::string_view declared : row.tags) {
            // Comparing the lengths first also keeps declared[k] in range. A declared "V#" takes
            // "V2", but neither "VX" nor "V10".
            bool same = declared.size() == tag.size();
            for (size_t k = 0; same && k < tag.size(); ++k)
                same = declared[k] == tag[k] || (declared[k] == '#' && tag[k] >= '0' && tag[k] <= '9');
            if (same) return true;
        }
    return false;
}

}  // namespace

FileEntry analyseBytes(const std::string& name, const std::vector<uint8_t>& bytes, const AnalysisOptions& options) {
    FileEntry entry = freshEntry(name, bytes.size());
    auto file = memoryAnalysisFile(bytes);
    analyseOpenFile(entry, *file, options);
    // Every tag an analyser writes is declared by its row, and so stands in the
    // man page's tag table; an IFF sound of another form shows its form type.
    const bool iffSound = name.ends_with(".SND") || name.ends_with(".TUN") || name.ends_with(".AIF");
    if (entry.kind != kindNone && !(entry.kind == kindSound && iffSound)) {
        // A failed expectation is recorded without leaving the function, so the caller still gets
        // the entry.
        EXPECT_TRUE(tagDeclared(entry.typeTag)) << "tag \"" << entry.typeTag << "\" of " << name
                                                << " is declared by no row of the table of formats";
    }
    return entry;
}

// Members are initialised in the order the header declares them, whatever the order here. ctx is
// built from entry, *file and options, so it has to stay declared after them.
FileInContext::FileInContext(const std::string& name, const std::vector<uint8_t>& bytes,
                             const AnalysisOptions& analysisOptions)
    : options(analysisOptions),
      entry(freshEntry(name, bytes.size())),
      file(memoryAnalysisFile(bytes)),
      ctx(entry, *file, options) {
}

namespace {

// 7 March 1995, 13:45.
constexpr uint32_t fixedTime = (uint32_t{(1995 - 1980) << 9 | 3 << 5 | 7} << 16) | (13 << 11 | 45 << 5);

// Works on a copy, so the caller's entry keeps its own time. fixedTime holds the date in its high
// word, 15 << 9 | 3 << 5 | 7 = 1E67h, and the time in its low word, 13 << 11 | 45 << 5 = 6DA0h.
std::string lineIn(const FileEntry& entry, bool wide, bool descriptIon, bool filesBbs) {
    FileEntry e = entry;
    e.time = fixedTime;
    LineFormat format;
    format.wide = wide;
    format.descriptIon = descriptIon;
    format.filesBbs = filesBbs;
    format.country.dateSeparator = '-';
    format.country.timeSeparator = ':';
    format.country.decimalSeparator = '.';
    return entryLine(e, format);
}

}  // namespace

std::string normalLine(const FileEntry& entry, bool wide) { return lineIn(entry, wide, false, false); }
std::string descriptIonLine(const FileEntry& entry) { return lineIn(entry, false, true, false); }
std::string filesBbsLine(const FileEntry& entry) { return lineIn(entry, true, false, true); }

void expectLines(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        // Adds the row's label to a failure message; the rows after a failed one still run.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(normalLine(analyseBytes(c.name, c.bytes)), c.line);
    }
}

FileEntry CodePage850Test::analyseBytes(const std::string& name, const std::vector<uint8_t>& bytes,
                                        AnalysisOptions options) {
    // options is a copy, so the caller's stays as it was; a highChars set by the caller is
    // replaced.
    options.highChars = highCharMapOf(850);
    // Without the leading :: the name would find this member, which would then call itself without
    // end.
    return ::analyseBytes(name, bytes, options);
}

Bytes& Bytes::u8(uint8_t v) {
    data.push_back(v);
    return *this;
}
Bytes& Bytes::u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
// Low half first: u32(0x12345678) appends 78h 56h 34h 12h, and be32 appends the same bytes in
// reverse.
Bytes& Bytes::u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
Bytes& Bytes::be16(uint16_t v) { return u8(v >> 8).u8(v & 0xFF); }
Bytes& Bytes::be32(uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
Bytes& Bytes::text(const std::string& s) {
    data.insert(data.end(), s.begin(), s.end());
    return *this;
}
Bytes& Bytes::raw(std::initializer_list<uint8_t> b) {
    data.insert(data.end(), b.begin(), b.end());
    return *this;
}
Bytes& Bytes::zeros(size_t n) { return fill(0, n); }
Bytes& Bytes::fill(uint8_t v, size_t n) {
    data.insert(data.end(), n, v);
    return *this;
}
Bytes& Bytes::padTo(size_t size, uint8_t v) {
    // A buffer already longer than size is left alone, never cut.
    if (data.size() < size) data.resize(size, v);
    return *this;
}
Bytes& Bytes::put8(size_t at, uint8_t v) {
    // Makes data[at] exist before the write: on an empty buffer put8(3, 7) gives 0 0 0 7.
    padTo(at + 1);
    data[at] = v;
    return *this;
}
Bytes& Bytes::put16(size_t at, uint16_t v) { return put8(at, v & 0xFF).put8(at + 1, v >> 8); }
Bytes& Bytes::put32(size_t at, uint32_t v) { return put16(at, v & 0xFFFF).put16(at + 2, v >> 16); }
Bytes& Bytes::putBe16(size_t at, uint16_t v) { return put8(at, v >> 8).put8(at + 1, v & 0xFF); }
Bytes& Bytes::putBe32(size_t at, uint32_t v) { return putBe16(at, v >> 16).putBe16(at + 2, v & 0xFFFF); }
Bytes& Bytes::putText(size_t at, const std::string& s) {
    for (size_t k = 0; k < s.size(); ++k) put8(at + k, static_cast<uint8_t>(s[k]));
    return *this;
}
