// The analysis frame: the dispatch index over the table of formats, and the
// passes that name files by signature.
#include "analysis/frame/frame.h"

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "analysis/frame/formats.h"
#include "core/messages.h"
#include "platform/dos.h"

namespace {

bool hasScPrefix(std::string_view ext) { return ext.size() >= 2 && ext.substr(0, 2) == "SC"; }

bool rowFires(const FormatRow& row, std::string_view ext, bool recognised) {
    if (row.rule == scPrefix && hasScPrefix(ext)) return true;
    if (row.rule == onlyUnrecognised && recognised) return false;
    for (std::string_view candidate : row.extensions)
        if (candidate == ext) return true;
    return false;
}

// The longest extension a name carries, and so the longest the table names.
constexpr size_t extensionMax = 3;

// An extension of up to three characters as one number, its length in the
// top byte, so that looking it up hashes no text.
uint32_t extensionKey(std::string_view ext) {
    uint32_t key = static_cast<uint32_t>(ext.size()) << 24;
    for (size_t k = 0; k < ext.size() && k < extensionMax; ++k)
        key |= static_cast<uint32_t>(static_cast<uint8_t>(ext[k])) << (16 - 8 * k);
    return key;
}

// One extension a row names, by its key.
struct IndexEntry {
    uint32_t key;
    const FormatRow* row;
};
using Candidates = std::span<const IndexEntry>;

// The rows that may fire for an extension, in table order, found once
// instead of comparing the extension with every row's list for every file.
// The table's (extension, row) pairs are sorted into one array, and an
// open-addressed table of the extensions, a power of two in size and at most
// half full, finds an extension's run of them with a multiplication and a
// probe or two: no division, no list allocated per extension. Built at
// start-up and never changed after.
class DispatchIndex {
public:
    DispatchIndex() {
        for (const FormatRow& row : formatTable())
            for (std::string_view candidate : row.extensions) entries_.push_back({extensionKey(candidate), &row});
        // Stable: the rows of one extension stay in table order.
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; });
        // A row that names an extension twice runs once.
        entries_.erase(std::unique(entries_.begin(), entries_.end(),
                                   [](const IndexEntry& a, const IndexEntry& b) { return a.key == b.key && a.row == b.row; }),
                       entries_.end());
        std::vector<Slot> runs;
        for (size_t first = 0; first < entries_.size();) {
            size_t last = first;
            while (last < entries_.size() && entries_[last].key == entries_[first].key) ++last;
            runs.push_back({entries_[first].key, static_cast<uint32_t>(first), static_cast<uint32_t>(last - first)});
            first = last;
        }
        // Twice the slots of the extensions, and at least two, so that the shift stays below 32.
        slots_.resize(std::bit_ceil(std::max<size_t>(2 * runs.size(), 2)));
        shift_ = hashBits - std::countr_zero(slots_.size());
        for (const Slot& run : runs) {
            size_t at = home(run.key);
            while (slots_[at].count != 0) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = run;
        }
        buildSignatureBuckets();
    }

    // The rows of the pass over files of any name that may match a header
    // whose first byte is b: a row whose magics all stand at the start can
    // match only a header that starts with the first byte of one of them,
    // once the header is long enough to hold them all. The other rows are
    // tried on every header. Both lists are in table order.
    std::span<const FormatRow* const> signatureRows(uint8_t b) const { return byFirstByte_[b]; }
    std::span<const FormatRow* const> unbucketedRows() const { return unbucketed_; }
    // The header length from which signatureRows holds for every row.
    size_t bucketedMagicsEnd() const { return bucketedMagicsEnd_; }

    Candidates find(uint32_t key) const {
        // A free slot ends every search: at most half the slots are taken.
        for (size_t at = home(key);; at = (at + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[at];
            if (slot.count == 0) return {};
            if (slot.key == key) return Candidates(entries_.data() + slot.first, slot.count);
        }
    }

private:
    struct Slot {
        uint32_t key = 0;
        uint32_t first = 0;
        uint32_t count = 0;  // 0: a free slot
    };
    static constexpr int hashBits = 32;
    static constexpr uint32_t goldenRatioStep = 0x9E3779B9;  // 2^32 divided by the golden ratio
    // The top bits of the key times the step: keys that differ in any byte spread over the slots.
    size_t home(uint32_t key) const { return static_cast<uint32_t>(key * goldenRatioStep) >> shift_; }

    void buildSignatureBuckets() {
        for (const FormatRow& row : formatTable()) {
            if (row.extraPass != anyName) continue;
            bool atStart = row.signature.magics.size() > 0;
            for (const Magic& m : row.signature.magics) atStart = atStart && m.offset == 0 && !m.bytes.empty();
            if (!atStart) {
                unbucketed_.push_back(&row);
                continue;
            }
            bool first[256] = {};
            for (const Magic& m : row.signature.magics) {
                first[static_cast<uint8_t>(m.bytes[0])] = true;
                bucketedMagicsEnd_ = std::max(bucketedMagicsEnd_, m.bytes.size());
            }
            for (size_t b = 0; b < 256; ++b)
                if (first[b]) byFirstByte_[b].push_back(&row);
        }
    }

    std::vector<IndexEntry> entries_;
    std::vector<Slot> slots_;
    int shift_ = 0;
    std::vector<const FormatRow*> byFirstByte_[256];
    std::vector<const FormatRow*> unbucketed_;
    size_t bucketedMagicsEnd_ = 0;
};

const DispatchIndex& dispatchIndex() {
    static const DispatchIndex index;
    return index;
}

Candidates candidateRows(std::string_view ext) {
    if (ext.size() > extensionMax) return {};
    return dispatchIndex().find(extensionKey(ext));
}

void runRows(AnalysisContext& ctx, std::string_view ext) {
    // The "SC" prefix rule puts its row among the others: those few extensions are matched row by row.
    if (hasScPrefix(ext)) {
        for (const FormatRow& row : formatTable())
            if (rowFires(row, ext, ctx.entry.kind != kindNone)) row.analyser(ctx);
        return;
    }
    for (const IndexEntry& entry : candidateRows(ext))
        if (entry.row->rule != onlyUnrecognised || ctx.entry.kind == kindNone) entry.row->analyser(ctx);
}

// What entryExtension returns, as a view into the name.
std::string_view extensionOf(std::string_view name) {
    const size_t p = name.find('.');
    if (p == std::string_view::npos || p == 0) return {};
    return name.substr(p + 1, extensionMax);
}

void writeTrace(const AnalysisOptions& options, const std::string& text) {
    if (options.traceOutput) writeOutput(text);
}

void tryRow(AnalysisContext& ctx, const FileWindow& header, const FormatRow& row, ExtraPass pass) {
    if (row.extraPass != pass || ctx.entry.kind != kindNone) return;
    if (pass == anyName && !signatureMayMatch(row, header)) return;
    if (ctx.heldBytes(0, header.size()) != header.view()) ctx.readAt(0, 0, headerReadSize);
    row.analyser(ctx);
}

// Tries the rows of a pass on a file that nothing recognised: rows of the
// strong signatures only when their magic matches the header, the others as
// they are. Each analyser finds the header where the frame read it, whatever
// an analyser that ran before it read into the buffer.

void runSignaturePass(AnalysisContext& ctx, const FileWindow& header, ExtraPass pass) {
    const DispatchIndex& index = dispatchIndex();
    if (pass == anyName && header.size() >= index.bucketedMagicsEnd()) {
        // The two lists merged: the rows of one table array, in order of their addresses.
        const auto bucket = index.signatureRows(header.u8(0)), always = index.unbucketedRows();
        for (size_t b = 0, a = 0; b < bucket.size() || a < always.size();) {
            const bool fromBucket = a == always.size() || (b < bucket.size() && bucket[b] < always[a]);
            tryRow(ctx, header, fromBucket ? *bucket[b++] : *always[a++], pass);
        }
        return;
    }
    for (const FormatRow& row : formatTable()) tryRow(ctx, header, row, pass);
}

}  // namespace

std::vector<int> dispatchRows(const std::string& ext, bool recognised) {
    std::vector<int> rows;
    int number = 1;
    for (const FormatRow& row : formatTable()) {
        if (rowFires(row, ext, recognised)) rows.push_back(number);
        ++number;
    }
    return rows;
}

std::vector<int> indexedRows(std::string_view ext) {
    std::vector<int> rows;
    for (const IndexEntry& entry : candidateRows(ext)) rows.push_back(static_cast<int>(entry.row - formatTable().data()) + 1);
    return rows;
}

std::vector<std::string> dispatchExtensions() {
    std::vector<std::string> all;
    for (const FormatRow& row : formatTable())
        for (std::string_view ext : row.extensions) all.emplace_back(ext);
    all.emplace_back("SCX");  // reaches the "SC" prefix rule only
    return all;
}

std::string entryExtension(const std::string& name) { return std::string(extensionOf(name)); }

void runAnalysers(AnalysisContext& ctx) {
    const size_t got = ctx.readIntoBuffer(0, headerReadSize);
    writeTrace(ctx.options, "...read");
    const std::string_view ext = extensionOf(ctx.entry.name);
    const bool passesByName = ctx.options.typesWithoutExtensions && !extensionAnalysed(ext);
    if (!ctx.options.extraTests && !passesByName) {
        runRows(ctx, ext);
        return;
    }
    // Taken before the rows run: an analyser may read other bytes into the buffer.
    const std::string_view held = ctx.heldBytes(0, got);
    const FileWindow header =
        FileWindow::copyOf(0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(held.data()), held.size()));
    runRows(ctx, ext);
    if (ctx.entry.kind != kindNone) return;
    runSignaturePass(ctx, header, anyName);
    if (!ctx.options.extraTests) return;
    if (ctx.entry.kind == kindNone) analyseExecutable(ctx);
    if (ctx.entry.kind == kindNone) analyseText(ctx);
    if (ctx.entry.kind == kindNone) runSignaturePass(ctx, header, bySignatureToo);
}

bool extensionAnalysed(std::string_view ext) { return hasScPrefix(ext) || !candidateRows(ext).empty(); }

void analyseOpenFile(FileEntry& entry, AnalysisFile& file, const AnalysisOptions& options) {
    AnalysisContext ctx(entry, file, options);
    try {
        runAnalysers(ctx);
    } catch (const AnalysisInterrupted&) {
        // A file cut short by Ctrl-C shows no type rather than half its facts.
        entry.kind = kindNone;
        setTypeTag(entry, "");
    }
}

void analyseFoundFile(FileEntry& entry, AnalysisFile* file, const AnalysisOptions& options) {
    if (entry.attr & attrDirectory) return;  // directories are never opened
    if (options.traceOutput) {
        std::string name = entry.name;
        if (name.size() < 8) name.insert(0, 8 - name.size(), ' ');
        writeOutput(name);
    }
    if (!file) {
        writeTrace(options, std::string("...not opened") + lineEnd);
        return;
    }
    analyseOpenFile(entry, *file, options);
    file->close();
    if (file->ioErrorPending) writeTrace(options, "...IOError");
    file->ioErrorPending = false;
    writeTrace(options, std::string("...OK!") + lineEnd);
}

void analyseFile(FileEntry& entry, const std::string& folder, const AnalysisOptions& options) {
    std::unique_ptr<AnalysisFile> file;
    if (!(entry.attr & attrDirectory)) {
        const std::string path = folder + entry.name;
        int error = 0;
        file = openAnalysisFile(path, openReadCompatible, error);
        if (!file && error == dosErrorAccessDenied) file = openAnalysisFile(path, openReadDenyNone, error);
    }
    analyseFoundFile(entry, file.get(), options);
}
