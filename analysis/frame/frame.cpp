// The analysis frame and its dispatch table.
#include "analysis/frame/frame.h"

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/frame/analysers.h"
#include "core/messages.h"
#include "platform/dos.h"

namespace {

enum RowRule : uint8_t {
    wholeExtension,
    scPrefix,          // also fires for any extension starting with "SC"
    onlyUnrecognised,  // fires only while the entry has no kind yet
};

// Rows whose format has a signature of its own may also be tried under / on
// files that nothing else recognised, whatever their extension.
enum ExtraPass : uint8_t {
    byExtensionOnly,
    bySignatureToo,
};

struct DispatchRow {
    std::initializer_list<std::string_view> extensions;
    void (*analyser)(AnalysisContext&);
    RowRule rule;
    ExtraPass extraPass = byExtensionOnly;
};

// Tested in this order; every row whose extensions hold the file's extension
// runs, and a later analyser may overwrite what an earlier one found.
const DispatchRow dispatchTable[] = {
    {{"GIF"}, analyseGif, wholeExtension},
    {{"PCX"}, analysePcx, wholeExtension},
    {{"DCX"}, analyseDcx, wholeExtension},
    {{"BMP", "DIB"}, analyseBmp, wholeExtension},
    {{"ICO", "ICW", "IC2", "CUR", "PTR"}, analyseIcon, wholeExtension},
    {{"RLE"}, analyseRle, wholeExtension},
    {{"RIF"}, analyseRiffDib, wholeExtension},
    {{"LBM", "IFF", "BBM"}, analyseIff, wholeExtension},
    {{"IMG"}, analyseGem, wholeExtension},
    {{"JPG", "JIF"}, analyseJpeg, wholeExtension},
    {{"MSP"}, analyseMsp, wholeExtension},
    {{"RIX", "VMG"}, analyseRix, scPrefix},
    {{"FLI", "FLC"}, analyseFli, wholeExtension},
    {{"AVI"}, analyseAvi, wholeExtension},
    {{"MOV", "MP4", "M4V"}, analyseMovie, wholeExtension},
    {{"ANI"}, analyseAni, wholeExtension},
    {{"CUT"}, analyseCut, wholeExtension},
    {{"PIC"}, analysePic, wholeExtension},
    {{"TGA"}, analyseTarga, wholeExtension},
    {{"PNG"}, analysePng, wholeExtension},
    {{"RAS"}, analyseRas, wholeExtension},
    {{"WPG"}, analyseWpg, wholeExtension},
    {{"TIF"}, analyseTiff, wholeExtension},
    {{"MAC", "PNT"}, analyseMacPaint, wholeExtension},
    {{"DBF", "DBK", "CAT"}, analyseDbf, wholeExtension},
    {{"WKS", "WK1", "WQ1", "WQ2"}, analyseWorksheet, wholeExtension},
    {{"EXE", "DLL", "DRV", "FON", "FOT", "386", "ADD", "IFS", "VBX", "CPL", "VXD", "FLT", "DMD", "QTC"},
     analyseExecutable, wholeExtension},
    {{"SCR"}, analyseExecutable, onlyUnrecognised},
    {{"COM"}, analyseCom, wholeExtension},
    {{"NLM", "DSK"}, analyseNlm, wholeExtension},
    {{"VAP"}, analyseVap, wholeExtension},
    {{"SYS", "DOS"}, analyseDriver, wholeExtension},
    {{"GRP"}, analyseGroup, wholeExtension},
    {{"PIF", "DVP"}, analysePif, wholeExtension},
    {{"TPU", "TPW", "TPP"}, analyseUnit, wholeExtension},
    {{"OBJ"}, analyseObj, wholeExtension},
    {{"TTF", "OTF"}, analyseTrueType, wholeExtension},
    {{"PFB"}, analysePfb, wholeExtension},
    {{"PFM"}, analysePfm, wholeExtension},
    {{"CMF"}, analyseCmf, wholeExtension},
    {{"CMS"}, analyseCms, wholeExtension},
    {{"ORG"}, analyseOrg, wholeExtension},
    {{"MOD"}, analyseMod, wholeExtension},
    {{"669"}, analyse669, wholeExtension},
    {{"S3M"}, analyseS3m, wholeExtension},
    {{"ROL"}, analyseRol, wholeExtension},
    {{"WAV"}, analyseWave, wholeExtension},
    {{"VOC"}, analyseVoc, wholeExtension},
    {{"AU", "SND"}, analyseAu, wholeExtension},
    {{"SND", "TUN", "AIF"}, analyseIffSound, wholeExtension},
    {{"MID"}, analyseMidi, wholeExtension},
    {{"TXT", "WRI", "DOC"}, analyseWordDoc, wholeExtension},
    {{"HLP", "INF"}, analyseHelp, wholeExtension},
    {{"ASM", "PAS", "CPP", "LST", "BAT", "INI", "RTF", "DOC", "INC", "MAK", "RC2", "DLG", "CMD", "DIZ", "HTM",
      "RC", "PS", "C", "H"},
     analyseText, wholeExtension},
    {{"ARJ"}, analyseArj, wholeExtension},
    {{"ZIP"}, analyseZip, wholeExtension},
    {{"ARC", "PAK", "SDN"}, analyseArc, wholeExtension},
    {{"LZH", "ICE"}, analyseLzh, wholeExtension},
    {{"ZOO"}, analyseZoo, wholeExtension},
    {{"SQZ"}, analyseSqz, wholeExtension},
    {{"RAR"}, analyseRar, wholeExtension},
    {{"GL"}, analyseGl, wholeExtension},
    {{"PKT"}, analysePkt, wholeExtension},
    {{"MSG"}, analyseMsg, wholeExtension},
    {{"T64"}, analyseT64, wholeExtension},
    {{"D64"}, analyseD64, wholeExtension},
    {{"BTM"}, analyseBtm, wholeExtension},
    // Media: compressed sound, tracker music, pictures and video.
    // Longer host extensions arrive cut to three characters (song.flac lists
    // as SONG~1.FLA); rows sharing an extension tell their files apart by
    // signature, and the first that recognises a file keeps it.
    {{"MP3", "MP2", "MP1", "MPA"}, analyseMpegAudio, onlyUnrecognised, bySignatureToo},
    {{"FLA"}, analyseFlac, onlyUnrecognised, bySignatureToo},
    {{"OGG", "OGA", "OPU", "SPX"}, analyseOggSound, onlyUnrecognised, bySignatureToo},
    {{"M4A", "M4B", "M4P"}, analyseMovie, onlyUnrecognised, bySignatureToo},
    {{"AAC", "ADT"}, analyseAdts, onlyUnrecognised},  // a 12-bit sync is too weak a signature for every file
    {{"AC3"}, analyseAc3, onlyUnrecognised},
    {{"8SV", "SVX"}, analyseIffSoundForm, onlyUnrecognised, bySignatureToo},
    {{"XM"}, analyseXm, onlyUnrecognised, bySignatureToo},
    {{"IT"}, analyseImpulse, onlyUnrecognised, bySignatureToo},
    {{"MTM"}, analyseMtm, onlyUnrecognised, bySignatureToo},
    {{"STM"}, analyseStm, onlyUnrecognised},  // two marker bytes are too weak a signature for every file
    {{"MED", "MMD"}, analyseMed, onlyUnrecognised, bySignatureToo},
    {{"ULT"}, analyseUlt, onlyUnrecognised, bySignatureToo},
    {{"FAR"}, analyseFarandole, onlyUnrecognised, bySignatureToo},
    {{"AMF"}, analyseDsmiAmf, onlyUnrecognised, bySignatureToo},
    {{"PTM"}, analysePolyTracker, onlyUnrecognised, bySignatureToo},
    {{"OKT"}, analyseOktalyzer, onlyUnrecognised, bySignatureToo},
    {{"WEB"}, analyseWebp, onlyUnrecognised, bySignatureToo},
    {{"PSD", "PSB"}, analysePhotoshop, onlyUnrecognised, bySignatureToo},
    {{"PBM", "PGM", "PPM", "PNM", "PAM"}, analyseNetpbm, onlyUnrecognised, bySignatureToo},
    {{"SGI", "RGB", "BW"}, analyseSgi, onlyUnrecognised, bySignatureToo},
    {{"WMF", "EMF"}, analyseMetafile, onlyUnrecognised, bySignatureToo},
    {{"SVG"}, analyseSvg, onlyUnrecognised, bySignatureToo},
    {{"HEI", "HIF", "AVI"}, analyseHeif, onlyUnrecognised, bySignatureToo},
    {{"JP2", "J2K", "J2C", "JPC", "JPX", "JPF"}, analyseJpeg2000, onlyUnrecognised, bySignatureToo},
    {{"JPE"}, analyseJpeg, onlyUnrecognised},
    {{"DDS"}, analyseDds, onlyUnrecognised, bySignatureToo},
    {{"ICN"}, analyseIcns, onlyUnrecognised, bySignatureToo},
    {{"XCF"}, analyseXcf, onlyUnrecognised, bySignatureToo},
    {{"MKV", "MK3", "MKA", "WEB"}, analyseMatroska, onlyUnrecognised, bySignatureToo},
    {{"MPG", "MPE", "M1V", "M2V", "MPV", "VOB", "MOD", "TOD"}, analyseMpegVideo, onlyUnrecognised, bySignatureToo},
    {{"FLV"}, analyseFlashVideo, onlyUnrecognised, bySignatureToo},
    {{"ASF", "WMV", "WMA"}, analyseAsf, onlyUnrecognised, bySignatureToo},
    {{"OGV", "OGG"}, analyseTheora, onlyUnrecognised, bySignatureToo},
    {{"3GP", "3G2"}, analyseMovie, onlyUnrecognised, bySignatureToo},
    {{"TS", "MTS", "M2T", "TRP"}, analyseMpegTransport, onlyUnrecognised, bySignatureToo},
    {{"DV", "DIF"}, analyseDv, onlyUnrecognised, bySignatureToo},
    // Archives, programs, documents and fonts.
    {{"RAR"}, analyseRar5, wholeExtension, bySignatureToo},
    {{"ACE"}, analyseAce, wholeExtension, bySignatureToo},
    {{"CAB"}, analyseCab, wholeExtension, bySignatureToo},
    {{"7Z"}, analyseSevenZip, wholeExtension, bySignatureToo},
    {{"GZ", "TGZ"}, analyseGzip, wholeExtension, bySignatureToo},
    {{"BZ2", "BZ", "TBZ", "TB2"}, analyseBzip2, wholeExtension, bySignatureToo},
    {{"XZ", "TXZ"}, analyseXz, wholeExtension, bySignatureToo},
    {{"ZST", "TZS"}, analyseZstd, wholeExtension, bySignatureToo},
    {{"LZ", "TLZ"}, analyseLzip, wholeExtension, bySignatureToo},
    {{"Z", "TAZ"}, analyseCompress, wholeExtension, bySignatureToo},
    {{"TAR"}, analyseTar, wholeExtension, bySignatureToo},
    {{"CPI"}, analyseCpio, wholeExtension, bySignatureToo},
    {{"A", "LIB", "DEB", "UDE"}, analyseAr, wholeExtension, bySignatureToo},
    {{"JAR", "APK", "WAR", "EAR", "AAR"}, analyseJavaArchive, wholeExtension, bySignatureToo},
    {{"ISO"}, analyseIso9660, wholeExtension, bySignatureToo},
    {{"IMG", "IMA", "FLP", "VFD", "DSK"}, analyseFatImage, wholeExtension, bySignatureToo},
    {{"ADF"}, analyseAdf, wholeExtension, bySignatureToo},
    {{"ELF", "SO", "O", "KO", "OUT", "AXF", "PRX"}, analyseElf, wholeExtension, bySignatureToo},
    {{"DYL", "BUN"}, analyseMachO, wholeExtension, bySignatureToo},
    {{"EXE", "DLL"}, analyseDotNet, wholeExtension},
    {{"CLA"}, analyseJavaClass, wholeExtension, bySignatureToo},
    {{"PYC", "PYO"}, analysePythonBytecode, wholeExtension, bySignatureToo},
    {{"WAS"}, analyseWasm, wholeExtension, bySignatureToo},
    {{"DEX"}, analyseDex, wholeExtension, bySignatureToo},
    {{"SH", "BAS", "KSH", "CSH", "ZSH", "PY", "PL", "RB", "TCL", "LUA", "PHP", "AWK", "SED", "CGI"}, analyseScript,
     wholeExtension, bySignatureToo},
    {{"PDF"}, analysePdf, wholeExtension, bySignatureToo},
    {{"EPS", "EPI"}, analyseEpsBinary, wholeExtension, bySignatureToo},
    {{"DOC", "XLS", "PPT", "ODT", "ODS", "ODP", "ODG", "OTT", "EPU"}, analyseOfficeDocument, wholeExtension,
     bySignatureToo},
    {{"XML", "XSL", "XSD", "RSS", "KML", "GPX", "XHT"}, analyseXml, wholeExtension, bySignatureToo},
    {{"MD", "MKD", "MAR"}, analyseMarkdown, wholeExtension},
    {{"TXT"}, analyseUnicodeText, wholeExtension, bySignatureToo},
    {{"WOF"}, analyseWoff, wholeExtension, bySignatureToo},
    {{"PCF"}, analysePcf, wholeExtension, bySignatureToo},
    {{"BDF"}, analyseBdf, wholeExtension, bySignatureToo},
    {{"PSF", "PSU"}, analysePsf, wholeExtension, bySignatureToo},
};

bool hasScPrefix(std::string_view ext) { return ext.size() >= 2 && ext.substr(0, 2) == "SC"; }

bool rowFires(const DispatchRow& row, std::string_view ext, bool recognised) {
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
    const DispatchRow* row;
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
        for (const DispatchRow& row : dispatchTable)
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
    }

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

    std::vector<IndexEntry> entries_;
    std::vector<Slot> slots_;
    int shift_ = 0;
};

Candidates candidateRows(std::string_view ext) {
    static const DispatchIndex index;
    if (ext.size() > extensionMax) return {};
    return index.find(extensionKey(ext));
}

void runRows(AnalysisContext& ctx, std::string_view ext) {
    // The "SC" prefix rule puts its row among the others: those few extensions are matched row by row.
    if (hasScPrefix(ext)) {
        for (const DispatchRow& row : dispatchTable)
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

}  // namespace

std::vector<int> dispatchRows(const std::string& ext, bool recognised) {
    std::vector<int> rows;
    int number = 1;
    for (const DispatchRow& row : dispatchTable) {
        if (rowFires(row, ext, recognised)) rows.push_back(number);
        ++number;
    }
    return rows;
}

std::vector<int> indexedRows(std::string_view ext) {
    std::vector<int> rows;
    for (const IndexEntry& entry : candidateRows(ext)) rows.push_back(static_cast<int>(entry.row - dispatchTable) + 1);
    return rows;
}

std::vector<std::string> dispatchExtensions() {
    std::vector<std::string> all;
    for (const DispatchRow& row : dispatchTable)
        for (std::string_view ext : row.extensions) all.emplace_back(ext);
    all.emplace_back("SCX");  // reaches the "SC" prefix rule only
    return all;
}

std::string entryExtension(const std::string& name) { return std::string(extensionOf(name)); }

void runAnalysers(AnalysisContext& ctx) {
    ctx.readIntoBuffer(0, headerReadSize);
    writeTrace(ctx.options, "...read");
    runRows(ctx, extensionOf(ctx.entry.name));
    if (ctx.options.extraTests) {
        if (ctx.entry.kind == kindNone) analyseExecutable(ctx);
        if (ctx.entry.kind == kindNone) analyseText(ctx);
        for (const DispatchRow& row : dispatchTable)
            if (row.extraPass == bySignatureToo && ctx.entry.kind == kindNone) row.analyser(ctx);
    }
}

bool extensionAnalysed(std::string_view ext) { return hasScPrefix(ext) || !candidateRows(ext).empty(); }

void analyseOpenFile(FileEntry& entry, AnalysisFile& file, const AnalysisOptions& options) {
    AnalysisContext ctx(entry, file, options);
    runAnalysers(ctx);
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
