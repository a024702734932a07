// GRASP animation libraries (GL): a directory of offsets and names.
#include "analysis/frame/analysers.h"

namespace {

constexpr uint16_t glEntrySize = 17;  // 4-byte offset and 13-byte name; the first entry is the directory

}  // namespace

void analyseGl(AnalysisContext& ctx) {
    const uint16_t directorySize = ctx.le16(0);
    // A directory holds at least its own entry.
    if (directorySize == 0 || directorySize % glEntrySize != 0) return;
    FileEntry& e = ctx.entry;
    e.kind = kindArchive;
    setTypeTag(e, "GL  ");
    e.fileCount = directorySize / glEntrySize - 1u;
    e.ratio = 0;
    setMethod(e, "Stored    ");
}
