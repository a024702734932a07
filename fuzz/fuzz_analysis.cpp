// Fuzzes the analysis frame: the first byte picks an extension of the
// dispatch table (and /XX, /XF), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/frame.h"
#include "core/options.h"
#include "core/entry.h"
#include "listing/plain_listing.h"
#include "platform/dos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> extensions = dispatchExtensions();
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    const std::string ext = selector % (extensions.size() + 1) == extensions.size()
                                ? ""
                                : extensions[selector % (extensions.size() + 1)];
    extraTests = (selector & 0x80) != 0;
    wideOutput = (selector & 0x40) != 0;
    std::memset(headerBuf, 0, headerBufSize);
    SearchResult found;
    found.attr = attrArchive;
    found.name = ext.empty() ? "FUZZ" : "FUZZ." + ext;
    found.size = size - 1;
    entryCount = 0;
    createEntry(found);
    auto file = memoryAnalysisFile(std::vector<uint8_t>(data + 1, data + size));
    analyseOpenFile(*file);
    std::string line = entryLine(currentEntry());  // the listing must cope with whatever was stored
    destroyEntry(0);
    (void)line;
    return 0;
}
