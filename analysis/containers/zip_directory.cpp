// The ZIP central directory and the members ZIP-based formats are known by.
#include "analysis/containers/zip_directory.h"

#include <string_view>

#include "analysis/frame/file_window.h"
#include "analysis/read/inflate.h"

namespace {

constexpr std::string_view endRecordMark = "PK\x05\x06";
constexpr std::string_view zip64LocatorMark = "PK\x06\x07";
constexpr std::string_view zip64EndMark = "PK\x06\x06";
constexpr std::string_view centralMark = "PK\x01\x02";
constexpr std::string_view localMark = "PK\x03\x04";

constexpr size_t endRecordSize = 22;
constexpr size_t endEntries = 10;           // entries in the whole directory
constexpr size_t endDirectorySize = 12;
constexpr size_t endDirectoryOffset = 16;
constexpr size_t zip64LocatorSize = 20;
constexpr size_t locatorEndOffset = 8;     // 64-bit offset of the ZIP64 end record
constexpr size_t zip64Entries = 32;
constexpr size_t zip64DirectorySize = 40;
constexpr size_t zip64DirectoryOffset = 48;
constexpr uint32_t zip64Marker = 0xFFFFFFFF;
constexpr uint16_t zip64CountMarker = 0xFFFF;

constexpr size_t centralSize = 46;
constexpr size_t centralMethod = 10;
constexpr size_t centralPacked = 20;
constexpr size_t centralOriginal = 24;
constexpr size_t centralNameLength = 28;
constexpr size_t centralExtraLength = 30;
constexpr size_t centralCommentLength = 32;
constexpr size_t centralLocalHeader = 42;

constexpr size_t localSize = 30;
constexpr size_t localFlags = 6;
constexpr size_t localNameLength = 26;
constexpr size_t localExtraLength = 28;
constexpr uint16_t flagEncrypted = 0x0001;
constexpr uint16_t methodStored = 0;
constexpr uint16_t methodDeflated = 8;
constexpr unsigned zipExtraFieldsMax = 64;

struct DirectoryPlace {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t entries = 0;  // the count the end record states
};

// The central directory's place from the end record (or its ZIP64 form), searched from the file's end.
// The end record ends the file unless a comment follows it: the last bytes are
// looked at first, and the longest comment's reach only when they do not hold it.
constexpr size_t shortTail = 1024;

bool findDirectory(AnalysisContext& ctx, DirectoryPlace& place) {
    FileWindow tail = tailWindow(ctx, shortTail);
    if (tail.find(endRecordMark) == std::string_view::npos && ctx.fileSize() > shortTail) tail = tailWindow(ctx, windowMax);
    if (tail.size() < endRecordSize) return false;
    for (size_t at = tail.size() - endRecordSize + 1; at-- > 0;) {
        if (!tail.matches(at, endRecordMark)) continue;
        place.offset = tail.le32(at + endDirectoryOffset);
        place.size = tail.le32(at + endDirectorySize);
        place.entries = tail.le16(at + endEntries);
        // Any field at its largest value may stand for a larger one in the ZIP64 end record.
        const bool atMarker = place.offset == zip64Marker || place.size == zip64Marker || place.entries == zip64CountMarker;
        if (atMarker && at >= zip64LocatorSize && tail.matches(at - zip64LocatorSize, zip64LocatorMark)) {
            const FileWindow end64 = readWindow(ctx, tail.le64(at - zip64LocatorSize + locatorEndOffset), 56);
            if (!end64.matches(0, zip64EndMark)) return false;
            place.offset = end64.le64(zip64DirectoryOffset);
            place.size = end64.le64(zip64DirectorySize);
            place.entries = end64.le64(zip64Entries);
        }
        return true;
    }
    return false;
}

constexpr uint16_t zip64ExtraId = 0x0001;
constexpr uint16_t aesExtraId = 0x9901;    // WinZip AES: version, "AE", strength, the real method
constexpr size_t aesStrength = 4;          // 1, 2, 3: 128, 192, 256-bit keys
constexpr size_t aesMethod = 5;
constexpr uint16_t methodAes = 99;
constexpr size_t centralFlags = 8;

// One central entry's facts: its method (the real one behind AES), its
// sizes, those of FFFFFFFFh replaced by the ZIP64 extra field's 64-bit
// values (original size first), and its encryption.
struct EntryFacts {
    uint16_t method = 0;
    uint64_t original = 0, packed = 0;
    bool zipCrypto = false;
    uint8_t aesStrength = 0;
};

EntryFacts entryFacts(const FileWindow& dir, size_t at) {
    EntryFacts f;
    f.method = dir.le16(at + centralMethod);
    f.original = dir.le32(at + centralOriginal);
    f.packed = dir.le32(at + centralPacked);
    const bool encrypted = dir.le16(at + centralFlags) & flagEncrypted;
    size_t extra = at + centralSize + dir.le16(at + centralNameLength);
    const size_t extraEnd = extra + dir.le16(at + centralExtraLength);
    for (unsigned fields = 0; extraEnd - extra >= 4 && fields < zipExtraFieldsMax; ++fields) {
        const size_t length = dir.le16(extra + 2);
        if (extraEnd - extra - 4 < length) break;
        const size_t field = extra + 4;
        if (dir.le16(extra) == zip64ExtraId) {
            size_t value = field;
            if (f.original == zip64Marker) f.original = dir.le64(value), value += 8;
            if (f.packed == zip64Marker) f.packed = dir.le64(value);
        } else if (dir.le16(extra) == aesExtraId && f.method == methodAes && length >= aesMethod + 2) {
            f.aesStrength = dir.u8(field + aesStrength);
            f.method = dir.le16(field + aesMethod);
        }
        extra += 4 + length;
    }
    f.zipCrypto = encrypted && f.aesStrength == 0;
    return f;
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool anyStartsWith(const std::vector<ZipMember>& members, std::string_view start) {
    for (const ZipMember& m : members)
        if (std::string_view(m.name).substr(0, start.size()) == start) return true;
    return false;
}

}  // namespace

namespace {

// The pass over the directory; the members' names are kept only when asked for.
bool walkDirectory(AnalysisContext& ctx, ZipDirectory& d, bool keepNames) {
    d = ZipDirectory{};
    DirectoryPlace place;
    if (!findDirectory(ctx, place)) return false;
    ZipTotals& t = d.totals;
    // The directory is read a window at a time; each window's last entry may be cut and is read again
    // with the next. The walk ends at the directory's end, at a broken entry or at its bound.
    uint64_t consumed = 0;
    while (consumed < place.size && consumed < zipDirectoryBytesMax) {
        const uint64_t left = place.size - consumed;
        const FileWindow dir = readWindow(ctx, place.offset + consumed, left < windowMax ? static_cast<size_t>(left) : windowMax);
        size_t at = 0;
        while (dir.holds(at, centralSize) && dir.matches(at, centralMark)) {
            const size_t nameLength = dir.le16(at + centralNameLength);
            const size_t entrySize =
                centralSize + nameLength + dir.le16(at + centralExtraLength) + dir.le16(at + centralCommentLength);
            if (!dir.holds(at, entrySize)) break;
            const EntryFacts f = entryFacts(dir, at);
            ++t.members;
            t.original += f.original;
            t.packed += f.packed;
            if (f.method > t.largestMethod) t.largestMethod = f.method;
            if (f.zipCrypto) t.zipCrypto = true;
            if (f.aesStrength > t.aesStrength) t.aesStrength = f.aesStrength;
            if (keepNames && d.members.size() < zipNamesMax) {
                ZipMember m;
                m.method = dir.le16(at + centralMethod);
                m.packed = dir.le32(at + centralPacked);
                m.original = dir.le32(at + centralOriginal);
                m.localHeader = dir.le32(at + centralLocalHeader);
                m.name = dir.slice(at + centralSize, nameLength);
                d.members.push_back(std::move(m));
            }
            at += entrySize;
        }
        if (at == 0) break;  // no whole entry in the window: the directory ends or is broken here
        consumed += at;
    }
    // A directory beyond the bound is counted by its end record; its sizes are those of the entries read.
    t.complete = consumed >= place.size;
    if (!t.complete && place.entries > t.members) t.members = place.entries;
    return t.members > 0;
}

}  // namespace

bool readZipDirectory(AnalysisContext& ctx, ZipDirectory& d) { return walkDirectory(ctx, d, true); }

std::vector<ZipMember> zipCentralDirectory(AnalysisContext& ctx) {
    ZipDirectory d;
    walkDirectory(ctx, d, true);
    return std::move(d.members);
}

bool zipDirectoryTotals(AnalysisContext& ctx, ZipTotals& totals) {
    ZipDirectory d;
    const bool found = walkDirectory(ctx, d, false);
    totals = d.totals;
    return found;
}

const ZipMember* findZipMember(const std::vector<ZipMember>& members, const std::string& name) {
    for (const ZipMember& m : members)
        if (m.name == name) return &m;
    return nullptr;
}

bool readZipMember(AnalysisContext& ctx, const ZipMember& member, std::string& bytes) {
    bytes.clear();
    if (member.packed > windowMax || member.original > inflatedMax) return false;  // refused at the cap
    const FileWindow local = readWindow(ctx, member.localHeader, localSize);
    if (!local.matches(0, localMark) || (local.le16(localFlags) & flagEncrypted)) return false;
    const uint64_t data = member.localHeader + localSize + local.le16(localNameLength) + local.le16(localExtraLength);
    const std::string packed = readWindow(ctx, data, static_cast<size_t>(member.packed)).slice(0, windowMax);
    if (packed.size() != member.packed) return false;
    if (member.method == methodStored) {
        bytes = packed;
        return true;
    }
    // The central directory's original size is not trusted: inflation stops at the cap whatever it says.
    return member.method == methodDeflated && inflateBounded(packed, false, inflatedMax, bytes);
}

ZipKind zipKindOf(AnalysisContext& ctx, const std::vector<ZipMember>& members) {
    static constexpr struct {
        std::string_view mimeType;
        ZipKind kind;
    } mimeTypes[] = {
        {"application/epub+zip", ZipKind::epub},
        {"application/vnd.oasis.opendocument.text", ZipKind::odt},
        {"application/vnd.oasis.opendocument.spreadsheet", ZipKind::ods},
        {"application/vnd.oasis.opendocument.presentation", ZipKind::odp},
        {"application/vnd.oasis.opendocument.graphics", ZipKind::odg},
    };
    if (const ZipMember* mime = findZipMember(members, "mimetype")) {
        std::string type;
        if (readZipMember(ctx, *mime, type))
            for (const auto& known : mimeTypes)
                if (collapseBlanks(type) == known.mimeType) return known.kind;
    }
    if (findZipMember(members, "[Content_Types].xml")) {
        if (anyStartsWith(members, "word/")) return ZipKind::docx;
        if (anyStartsWith(members, "xl/")) return ZipKind::xlsx;
        if (anyStartsWith(members, "ppt/")) return ZipKind::pptx;
    }
    if (findZipMember(members, "AndroidManifest.xml") && findZipMember(members, "classes.dex")) return ZipKind::apk;
    if (findZipMember(members, "META-INF/MANIFEST.MF")) return ZipKind::jar;
    for (const ZipMember& m : members)
        if (endsWith(m.name, ".class")) return ZipKind::jar;
    return ZipKind::plain;
}
