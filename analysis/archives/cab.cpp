// Microsoft cabinets: the header's counts, the first folder's compression and the file entries.
#include <algorithm>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"

namespace {

constexpr size_t cabCabinetSize = 8;
constexpr size_t cabFilesOffset = 16;
constexpr size_t cabFolderCount = 26;
constexpr size_t cabFileCount = 28;
constexpr size_t cabFlags = 30;
constexpr size_t cabHeaderSize = 36;
constexpr uint16_t cabReservePresent = 0x0004;
constexpr size_t cabFolderSize = 8;
constexpr size_t cabFolderCompression = 6;
constexpr size_t cabFileHeader = 16;  // cbFile, uoffFolderStart, iFolder, date, time, attribs; then the name
constexpr size_t cabFileNameMax = 256;
constexpr size_t cabFileNameCommon = 48;  // bytes a file's name takes in most cabinets, its zero included
const char* const cabMethods[] = {"Stored    ", "MSZIP     ", "Quantum   ", "LZX       "};

}  // namespace

void analyseCab(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, "MSCF") || h.le32(4) != 0) return;
    const uint16_t folders = h.le16(cabFolderCount), files = h.le16(cabFileCount);
    size_t folderAt = cabHeaderSize;
    size_t folderReserve = 0;
    if (h.le16(cabFlags) & cabReservePresent) {
        folderAt += 4 + h.le16(cabHeaderSize);
        folderReserve = h.u8(cabHeaderSize + 2);
    }
    // The folders' compression types: the highest one names the method.
    const FileWindow folderList = readWindow(ctx, folderAt, folders * (cabFolderSize + folderReserve));
    size_t highest = 0;
    for (size_t k = 0; k < folders; ++k) {
        const size_t type = folderList.le16(k * (cabFolderSize + folderReserve) + cabFolderCompression) & 0x0F;
        if (type > highest && type < std::size(cabMethods)) highest = type;
    }
    // The files' sizes, as far as their entries fit one window; a cut list gives no ratio. The window is
    // sized for names of common length, so that the data after the list is not read; longer names take
    // a second, full window.
    uint64_t original = 0;
    size_t seen = 0;
    for (size_t window : {std::min<size_t>(windowMax, size_t{files} * (cabFileHeader + cabFileNameCommon)), windowMax}) {
        const FileWindow fileList = readWindow(ctx, h.le32(cabFilesOffset), window);
        original = 0;
        size_t at = 0;
        for (seen = 0; seen < files && fileList.holds(at, cabFileHeader + 1); ++seen) {
            original += fileList.le32(at);
            const size_t name = fileList.text(at + cabFileHeader, cabFileNameMax).size();
            if (!fileList.holds(at + cabFileHeader, name + 1)) break;  // the name goes on past the window
            at += cabFileHeader + name + 1;
        }
        if (seen == files || fileList.size() < window) break;
    }
    setArchiveEntry(ctx.entry, "CAB ", files, original, h.le32(cabCabinetSize), cabMethods[highest]);
    if (seen != files) markUnknown(ctx.entry, factRatio);
}
