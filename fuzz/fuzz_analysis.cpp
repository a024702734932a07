// Fuzzes the analysis frame: the first byte picks an extension of the
// dispatch table (and /XX, /XF), the rest is the file. Every input gets an
// entry and a context of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/frame.h"
#include "core/entry.h"
#include "core/options.h"
#include "listing/plain_listing.h"
#include "platform/analysis_file.h"
#include "platform/dos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> extensions = dispatchExtensions();
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    const size_t pick = selector % (extensions.size() + 1);
    const std::string ext = pick == extensions.size() ? "" : extensions[pick];
    AnalysisOptions options;
    options.extraTests = (selector & 0x80) != 0;
    options.wideOutput = (selector & 0x40) != 0;
    FileEntry entry;
    entry.attr = attrArchive;
    entry.size = size - 1;
    storeText(entry.name, ext.empty() ? "FUZZ" : "FUZZ." + ext, nameMax);
    auto file = memoryAnalysisFile(std::vector<uint8_t>(data + 1, data + size));
    analyseOpenFile(entry, *file, options);
    wideOutput = options.wideOutput;  // the listing takes its width from the program-wide option
    std::string line = entryLine(entry);  // the listing must cope with whatever was stored
    (void)line;
    return 0;
}
