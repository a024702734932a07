// Unix archives: tar (with pax and sparse sizes), cpio in its binary and ASCII
// layouts, and ar archives and the Debian packages made of them.
#include <numeric>
#include <string>
#include <string_view>

#include "analysis/archives/debian_package.h"
#include "analysis/archives/stored_method.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"

using namespace std::string_view_literals;

namespace {

constexpr size_t tarBlock = 512;
constexpr size_t tarMembersMax = 2000;  // headers counted at most; more show the bound as reached
constexpr size_t tarSize = 124;
constexpr size_t tarChecksum = 148;
constexpr size_t tarType = 156;
constexpr size_t tarMagic = 257;
constexpr size_t tarPaxRecordsMax = 4096;  // bytes of a pax header searched for its size records
constexpr size_t tarIsExtended = 482;      // GNU sparse header: more of the map follows in blocks of its own
constexpr size_t tarRealSize = 483;        // GNU sparse header: the file's real size
constexpr size_t tarExtensionGoesOn = 504; // a block of the sparse map: yet another follows
constexpr unsigned tarSparseBlocksMax = 4096;

constexpr size_t cpioMembersMax = tarMembersMax;
constexpr std::string_view cpioTrailer = "TRAILER!!!";
constexpr size_t cpioNameMax = 4096;

constexpr std::string_view arSignature = "!<arch>\n";
constexpr size_t arHeaderSize = 60;
constexpr size_t arNameField = 16;
constexpr size_t arSizeField = 48;
constexpr size_t arHeaderEnd = 58;  // the two bytes "`\n" that end every member header
constexpr size_t arMembersMax = tarMembersMax;

// A tar number: octal digits, or a base-256 number when the first byte has its high bit set.
uint64_t tarNumber(const FileWindow& w, size_t at, size_t length) {
    uint64_t value = 0;
    if (w.u8(at) & 0x80) {
        for (size_t k = 1; k < length; ++k) value = value << 8 | w.u8(at + k);
        return value;
    }
    size_t k = 0;
    while (k < length && w.u8(at + k) == ' ') ++k;
    for (; k < length && w.u8(at + k) >= '0' && w.u8(at + k) <= '7'; ++k) value = value * 8 + (w.u8(at + k) - '0');
    return value;
}

// The header checksum: the byte sum with the checksum field taken as blanks.
bool tarChecksumValid(const FileWindow& w) {
    if (!w.holds(0, tarBlock)) return false;
    // The whole block summed at once (at most 512 x 255), then the field's own bytes taken back out.
    const auto begin = w.bytes().begin();
    const unsigned field = std::accumulate(begin + tarChecksum, begin + tarChecksum + 8, 0u);
    const unsigned sum = std::accumulate(begin, begin + tarBlock, 0u) - field + 8 * ' ';
    return sum == tarNumber(w, tarChecksum, 8);
}

bool allZero(const FileWindow& w) {
    for (uint8_t b : w.bytes())
        if (b != 0) return false;
    return true;
}

// The records of a pax extended header ("30 GNU.sparse.realsize=52428800\n"):
// the size, which overrides the next header's, and the real size of a sparse file.
struct PaxSizes {
    bool sizeSet = false, realSizeSet = false;
    uint64_t size = 0, realSize = 0;
};

PaxSizes paxSizes(AnalysisContext& ctx, uint64_t dataAt, uint64_t dataSize) {
    const FileWindow pax = readWindow(ctx, dataAt, dataSize < tarPaxRecordsMax ? static_cast<size_t>(dataSize) : tarPaxRecordsMax);
    const std::string_view records = pax.view();
    PaxSizes p;
    // Each record gives its own length first, so every step moves forward by at least one byte.
    for (size_t at = 0; at < records.size();) {
        size_t length = 0, k = at;
        for (; k < records.size() && k < at + 20 && records[k] >= '0' && records[k] <= '9'; ++k)
            length = length * 10 + static_cast<size_t>(records[k] - '0');
        if (length == 0 || length > records.size() - at || k >= records.size() || records[k] != ' ') break;
        const std::string_view record = records.substr(k + 1, at + length - k - 1);
        const size_t equals = record.find('=');
        const std::string_view key = record.substr(0, equals);
        uint64_t value = 0;
        for (size_t d = equals + 1; equals != std::string_view::npos && d < record.size() && d < equals + 21 &&
                                    record[d] >= '0' && record[d] <= '9';
             ++d)
            value = value * 10 + static_cast<uint64_t>(record[d] - '0');
        if (key == "size") p.sizeSet = true, p.size = value;
        else if (key == "GNU.sparse.realsize" || key == "GNU.sparse.size") p.realSizeSet = true, p.realSize = value;
        at += length;
    }
    return p;
}

bool isArBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A member name without the blanks around it, as collapseBlanks would leave its ends.
std::string_view trimmedArName(std::string_view field) {
    while (!field.empty() && isArBlank(field.front())) field.remove_prefix(1);
    while (!field.empty() && isArBlank(field.back())) field.remove_suffix(1);
    return field;
}

uint64_t parseNumber(const FileWindow& w, size_t at, size_t length, unsigned base) {
    uint64_t value = 0;
    for (size_t k = 0; k < length; ++k) {
        const uint8_t c = w.u8(at + k);
        unsigned digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c == ' ') continue;
        else break;
        if (digit >= base) break;
        value = value * base + digit;
    }
    return value;
}

std::string sizeWithBound(const std::string& format, uint64_t total, bool boundReached) {
    std::string text = format;
    text.resize(6, ' ');
    return text + shortSize(total) + (boundReached ? "+" : "");
}

}  // namespace

void analyseTar(AnalysisContext& ctx) {
    FileWindow w = readWindow(ctx, 0, tarBlock);
    if (!entryUnclaimed(ctx) || !tarChecksumValid(w)) return;
    const bool gnu = w.matches(tarMagic, "ustar  \0"sv);
    std::string format = gnu ? "GNU" : w.matches(tarMagic, "ustar\0"sv) ? "ustar" : "v7";
    const uint64_t size = ctx.fileSize();
    uint64_t position = 0, members = 0, total = 0;
    PaxSizes pax;
    while (members < tarMembersMax && tarChecksumValid(w)) {
        const char type = static_cast<char>(w.u8(tarType));
        uint64_t dataSize = tarNumber(w, tarSize, 12);
        const bool extended = type == 'x' || type == 'g';
        if (pax.sizeSet && !extended) dataSize = pax.size;
        uint64_t dataAt = position + tarBlock;
        if (extended) {
            if (format == "ustar") format = "pax";
            if (type == 'x') pax = paxSizes(ctx, dataAt, dataSize);
        } else {
            // Long names ('L', 'K') and volume labels ('V') are not members.
            if (type != 'L' && type != 'K' && type != 'V') ++members;
            // A sparse file holds less data than its real size, which GNU's header or the pax records give.
            uint64_t fileSize = dataSize;
            if (type == 'S') fileSize = tarNumber(w, tarRealSize, 12);
            if (pax.realSizeSet) fileSize = pax.realSize;
            if (type == '0' || type == '\0' || type == '7' || type == 'S') total += fileSize;
            // GNU's sparse map may go on in blocks of its own before the data.
            bool mapGoesOn = type == 'S' && w.u8(tarIsExtended) != 0;
            for (unsigned k = 0; mapGoesOn && k < tarSparseBlocksMax; ++k) {
                mapGoesOn = readWindow(ctx, dataAt, tarBlock).u8(tarExtensionGoesOn) != 0;
                dataAt += tarBlock;
            }
            pax = PaxSizes{};
        }
        // Links, folders and devices carry no data whatever their size field says.
        const bool hasData = type != '1' && type != '2' && type != '3' && type != '4' && type != '5' && type != '6';
        const uint64_t blocks = hasData ? (dataSize + tarBlock - 1) / tarBlock : 0;
        if (dataAt > size || blocks > (size - dataAt) / tarBlock) break;  // data beyond the file's end
        position = dataAt + blocks * tarBlock;
        w = readWindow(ctx, position, tarBlock);
        if (w.size() < tarBlock || allZero(w)) break;  // the end of the archive
    }
    const bool boundReached = members >= tarMembersMax && tarChecksumValid(w);
    setArchiveEntry(ctx.entry, "TAR ", members, 0, 0, sizeWithBound(format, total, boundReached));
    if (boundReached) markPartial(ctx.entry, factFileCount);
}

void analyseCpio(AnalysisContext& ctx) {
    FileWindow w = readWindow(ctx, 0, 128);
    if (!entryUnclaimed(ctx)) return;
    enum class Layout { newc, crc, odc, binary, swappedBinary } layout;
    if (w.matches(0, "070701")) layout = Layout::newc;
    else if (w.matches(0, "070702")) layout = Layout::crc;
    else if (w.matches(0, "070707")) layout = Layout::odc;
    else if (w.le16(0) == 070707) layout = Layout::binary;
    else if (w.be16(0) == 070707) layout = Layout::swappedBinary;
    else return;
    static const char* const names[] = {"newc", "crc", "odc", "bin", "bin BE"};
    const uint64_t size = ctx.fileSize();
    uint64_t position = 0, members = 0, total = 0;
    bool ended = false;
    while (members < cpioMembersMax) {
        uint64_t nameSize = 0, dataSize = 0, headerSize = 0, align = 1;
        if (layout == Layout::newc || layout == Layout::crc) {
            if (!w.matches(0, "07070")) break;
            headerSize = 110, align = 4;
            dataSize = parseNumber(w, 54, 8, 16);
            nameSize = parseNumber(w, 94, 8, 16);
        } else if (layout == Layout::odc) {
            if (!w.matches(0, "070707")) break;
            headerSize = 76;
            nameSize = parseNumber(w, 59, 6, 8);
            dataSize = parseNumber(w, 65, 11, 8);
        } else {
            const bool big = layout == Layout::swappedBinary;
            auto word = [&](size_t at) { return big ? w.be16(at) : w.le16(at); };
            if (word(0) != 070707) break;
            headerSize = 26, align = 2;
            nameSize = word(20);
            dataSize = static_cast<uint64_t>(word(22)) << 16 | word(24);
        }
        if (nameSize == 0 || nameSize > cpioNameMax) break;
        const FileWindow name = readWindow(ctx, position + headerSize, static_cast<size_t>(nameSize));
        if (name.matches(0, cpioTrailer)) {
            ended = true;
            break;
        }
        ++members;
        total += dataSize;
        const uint64_t dataAt = (position + headerSize + nameSize + align - 1) / align * align;
        if (dataAt > size || dataSize > size - dataAt) break;
        position = (dataAt + dataSize + align - 1) / align * align;
        w = readWindow(ctx, position, 128);
    }
    const bool boundReached = !ended && members >= cpioMembersMax;
    setArchiveEntry(ctx.entry, "CPIO", members, 0, 0, sizeWithBound(names[static_cast<int>(layout)], total, boundReached));
    if (boundReached) markPartial(ctx.entry, factFileCount);
}

void analyseAr(AnalysisContext& ctx) {
    if (!entryUnclaimed(ctx) || !headerWindow(ctx).matches(0, arSignature)) return;
    const uint64_t size = ctx.fileSize();
    uint64_t position = arSignature.size(), members = 0, total = 0;
    bool debian = false;
    std::string dataMember, controlMember;
    uint64_t controlAt = 0, controlSize = 0;
    while (members < arMembersMax && position < size) {
        const FileWindow w = readWindow(ctx, position, arHeaderSize);
        if (!w.matches(arHeaderEnd, "`\n")) break;
        // The name field is padded with blanks; a text is made only of the names kept.
        std::string_view name = trimmedArName(w.view().substr(0, arNameField));
        if (name.size() > 1 && name.back() == '/') name.remove_suffix(1);  // GNU ar ends short names in "/"
        const uint64_t memberSize = parseNumber(w, arSizeField, 10, 10);
        // The symbol table and the long-name table are the archive's own, not members.
        if (name != "/" && name != "//" && !name.starts_with("__.SYMDEF")) {
            if (members == 0 && name == "debian-binary") debian = true;
            if (name.starts_with("data.tar")) dataMember = collapseBlanks(name);
            if (name.starts_with("control.tar"))
                controlMember = collapseBlanks(name), controlAt = position + arHeaderSize, controlSize = memberSize;
            ++members;
            total += memberSize;
        }
        const uint64_t next = position + arHeaderSize + memberSize + (memberSize & 1);
        if (next <= position) break;
        position = next;
    }
    if (debian) {
        // A package's own facts are in its control member: the name and version, and a line of md5sums per
        // file; its three ar members are no count of what it holds, and it keeps no unpacked size.
        DebianControl control;
        const bool read = !controlMember.empty() && readDebianControl(ctx, controlAt, controlSize, controlMember, control);
        const std::string method = read ? control.package + " " + control.version : dataMember;
        setArchiveEntry(ctx.entry, "DEB ", control.files, 0, 0, method);
        if (!control.filesKnown) markUnknown(ctx.entry, factFileCount);
        if (control.filesPartial) markPartial(ctx.entry, factFileCount);
        markUnknown(ctx.entry, factRatio);
        return;
    }
    setArchiveEntry(ctx.entry, "AR  ", members, total, total, std::string(storedMethod));
    // The walk stopped at its bound before a header that is there: the archive holds more.
    if (members >= arMembersMax && readWindow(ctx, position, arHeaderSize).matches(arHeaderEnd, "`\n"))
        markPartial(ctx.entry, factFileCount);
}
