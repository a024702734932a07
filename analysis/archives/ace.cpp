// ACE archives: the chain of block headers after the "**ACE**" mark.

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"

namespace {

constexpr size_t aceSignatureAt = 7;
constexpr size_t aceBlocksMax = 4096;
constexpr size_t aceHeaderSize = 2;   // word: header bytes after the size field
constexpr size_t aceHeaderType = 4;
constexpr size_t aceHeaderFlags = 5;
constexpr size_t acePacked = 7;       // file header: packed size (the added data)
constexpr size_t aceOriginal = 11;
constexpr size_t aceAttributes = 19;
constexpr size_t aceCompression = 27;
constexpr uint8_t aceFileBlock = 1;
constexpr uint16_t aceAddedSize = 0x0001;  // flag: a data size follows the flags
constexpr uint16_t acePassword = 0x4000;   // file header flag: the file's data is encrypted
constexpr uint32_t aceDirectoryAttr = 0x10;
const char* const aceMethods[] = {"Stored    ", "LZ77      ", "Blocked   "};

}  // namespace

void analyseAce(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(aceSignatureAt, "**ACE**")) return;
    const uint64_t size = ctx.fileSize();
    uint64_t position = 0, files = 0, original = 0, packed = 0;
    size_t highest = 0, blocks = 0;
    bool encrypted = false;
    for (; blocks < aceBlocksMax && position < size; ++blocks) {
        const FileWindow w = readWindow(ctx, position, 64);
        const uint64_t headerSize = w.le16(aceHeaderSize);
        if (!w.holds(0, 7) || headerSize == 0) break;
        const uint16_t flags = w.le16(aceHeaderFlags);
        const uint64_t added = flags & aceAddedSize ? w.le32(acePacked) : 0;
        if (w.u8(aceHeaderType) == aceFileBlock && !(w.le32(aceAttributes) & aceDirectoryAttr)) {
            ++files;
            if (flags & acePassword) encrypted = true;
            packed += w.le32(acePacked);
            original += w.le32(aceOriginal);
            const size_t method = w.u8(aceCompression);
            if (method > highest && method < std::size(aceMethods)) highest = method;
        }
        position += 4 + headerSize + added;
    }
    FileEntry& e = ctx.entry;
    setArchiveEntry(e, "ACE ", files, original, packed, aceMethods[highest]);
    if (blocks == aceBlocksMax && position < size) markPartial(e, factFileCount);
    // Only a walk that read every header, up to the file's last byte, tells
    // that no file is encrypted.
    if (encrypted) e.encryption = encryptionPresent;
    else if (position == size) e.encryption = encryptionNone;
}
