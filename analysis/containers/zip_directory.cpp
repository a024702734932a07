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
constexpr size_t endDirectorySize = 12;
constexpr size_t endDirectoryOffset = 16;
constexpr size_t zip64LocatorSize = 20;
constexpr size_t locatorEndOffset = 8;     // 64-bit offset of the ZIP64 end record
constexpr size_t zip64DirectorySize = 40;
constexpr size_t zip64DirectoryOffset = 48;
constexpr uint32_t zip64Marker = 0xFFFFFFFF;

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

struct DirectoryPlace {
    uint64_t offset = 0;
    uint64_t size = 0;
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
        if (place.offset == zip64Marker && at >= zip64LocatorSize && tail.matches(at - zip64LocatorSize, zip64LocatorMark)) {
            const FileWindow end64 = readWindow(ctx, tail.le64(at - zip64LocatorSize + locatorEndOffset), 56);
            if (!end64.matches(0, zip64EndMark)) return false;
            place.offset = end64.le64(zip64DirectoryOffset);
            place.size = end64.le64(zip64DirectorySize);
        }
        return true;
    }
    return false;
}

constexpr uint16_t zip64ExtraId = 0x0001;

// The sizes of the central entry at `at`, those of FFFFFFFFh replaced by the
// ZIP64 extra field's 64-bit values (original size first).
void addEntrySizes(const FileWindow& dir, size_t at, ZipTotals& totals) {
    uint64_t original = dir.le32(at + centralOriginal), packed = dir.le32(at + centralPacked);
    size_t extra = at + centralSize + dir.le16(at + centralNameLength);
    const size_t extraEnd = extra + dir.le16(at + centralExtraLength);
    while (extraEnd - extra >= 4) {
        const size_t length = dir.le16(extra + 2);
        if (dir.le16(extra) == zip64ExtraId) {
            size_t field = extra + 4;
            if (original == zip64Marker) original = dir.le64(field), field += 8;
            if (packed == zip64Marker) packed = dir.le64(field);
            break;
        }
        if (extraEnd - extra - 4 < length) break;
        extra += 4 + length;
    }
    totals.original += original;
    totals.packed += packed;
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

std::vector<ZipMember> zipCentralDirectory(AnalysisContext& ctx) {
    std::vector<ZipMember> members;
    DirectoryPlace place;
    if (!findDirectory(ctx, place)) return members;
    // The directory is read a window at a time; each window's last entry may be cut and is read again with the next.
    uint64_t consumed = 0;
    while (consumed < place.size && members.size() < zipNamesMax) {
        const uint64_t left = place.size - consumed;
        const FileWindow dir = readWindow(ctx, place.offset + consumed, left < windowMax ? static_cast<size_t>(left) : windowMax);
        size_t at = 0;
        while (members.size() < zipNamesMax && dir.holds(at, centralSize) && dir.matches(at, centralMark)) {
            const size_t nameLength = dir.le16(at + centralNameLength);
            const size_t entrySize =
                centralSize + nameLength + dir.le16(at + centralExtraLength) + dir.le16(at + centralCommentLength);
            if (!dir.holds(at, entrySize)) break;
            ZipMember m;
            m.method = dir.le16(at + centralMethod);
            m.packed = dir.le32(at + centralPacked);
            m.original = dir.le32(at + centralOriginal);
            m.localHeader = dir.le32(at + centralLocalHeader);
            m.name = dir.slice(at + centralSize, nameLength);
            members.push_back(std::move(m));
            at += entrySize;
        }
        if (at == 0) break;  // no whole entry in the window: the directory ends or is broken here
        consumed += at;
    }
    return members;
}

bool zipDirectoryTotals(AnalysisContext& ctx, ZipTotals& totals) {
    totals = ZipTotals{};
    DirectoryPlace place;
    if (!findDirectory(ctx, place)) return false;
    // Window by window as above; the walk ends at the directory's end, at a broken entry or at the cap.
    uint64_t consumed = 0;
    while (consumed < place.size && totals.members < zipEntriesMax) {
        const uint64_t left = place.size - consumed;
        const FileWindow dir = readWindow(ctx, place.offset + consumed, left < windowMax ? static_cast<size_t>(left) : windowMax);
        size_t at = 0;
        while (totals.members < zipEntriesMax && dir.holds(at, centralSize) && dir.matches(at, centralMark)) {
            const size_t entrySize = centralSize + dir.le16(at + centralNameLength) + dir.le16(at + centralExtraLength) +
                                     dir.le16(at + centralCommentLength);
            if (!dir.holds(at, entrySize)) break;
            addEntrySizes(dir, at, totals);
            ++totals.members;
            if (dir.le16(at + centralMethod) > totals.largestMethod) totals.largestMethod = dir.le16(at + centralMethod);
            at += entrySize;
        }
        if (at == 0) break;
        consumed += at;
    }
    return totals.members > 0;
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
    static const struct {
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
