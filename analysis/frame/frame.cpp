// The analysis frame: the rows that the dispatch index names for a file's
// extension, and the passes that name files by signature.
#include "analysis/frame/frame.h"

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

void runRows(AnalysisContext& ctx, std::string_view ext) {
    // The "SC" prefix rule puts its row among the others: those few extensions are matched row by row.
    if (hasScPrefix(ext)) {
        for (const FormatRow& row : formatTable())
            if (rowFires(row, ext, ctx.entry.kind != kindNone)) row.analyser(ctx);
        return;
    }
    for (const uint16_t place : rowsOfExtension(ext)) {
        const FormatRow& row = formatTable()[place];
        if (row.rule != onlyUnrecognised || ctx.entry.kind == kindNone) row.analyser(ctx);
    }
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
    const std::span<const FormatRow> rows = formatTable();
    if (pass == anyName && header.size() >= signatureBucketsHoldFrom()) {
        // The two lists merged, both in table order.
        const auto bucket = signatureRowsStartingWith(header.u8(0)), always = signatureRowsTriedAlways();
        for (size_t b = 0, a = 0; b < bucket.size() || a < always.size();) {
            const bool fromBucket = a == always.size() || (b < bucket.size() && bucket[b] < always[a]);
            tryRow(ctx, header, rows[fromBucket ? bucket[b++] : always[a++]], pass);
        }
        return;
    }
    for (const FormatRow& row : rows) tryRow(ctx, header, row, pass);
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
    for (const uint16_t place : rowsOfExtension(ext)) rows.push_back(place + 1);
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

bool extensionAnalysed(std::string_view ext) { return hasScPrefix(ext) || !rowsOfExtension(ext).empty(); }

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
