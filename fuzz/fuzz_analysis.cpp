// Fuzzes the analysis frame: the first byte picks the options (bit 7 /XX,
// bit 6 /XF), the next three the extension, the rest is the file. Every
// input gets an entry and a context of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/frame/frame.h"
#include "core/entry.h"
#include "core/options.h"
#include "listing/plain_listing.h"
#include "platform/analysis_file.h"
#include "platform/dos.h"

namespace {

constexpr size_t extensionBytes = 3;
constexpr size_t fileStart = 1 + extensionBytes;

// The extension named by three NUL-padded bytes; all three zero is none. An
// extension that no row names stands for the row its bytes count to, so
// that mutated inputs still reach the analysers and the seeds keep their
// meaning however the table grows.
std::string extensionOf(const uint8_t* bytes, const std::vector<std::string>& extensions) {
    std::string named;
    for (size_t k = 0; k < extensionBytes && bytes[k] != 0; ++k) named.push_back(static_cast<char>(bytes[k]));
    if (named.empty() && bytes[1] == 0 && bytes[2] == 0) return {};
    for (const std::string& ext : extensions)
        if (ext == named) return ext;
    const size_t pick = bytes[0] | static_cast<size_t>(bytes[1]) << 8 | static_cast<size_t>(bytes[2]) << 16;
    return extensions[pick % extensions.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> extensions = dispatchExtensions();
    if (size < fileStart) return 0;
    const uint8_t selector = data[0];
    const std::string ext = extensionOf(data + 1, extensions);
    AnalysisOptions options;
    options.extraTests = (selector & 0x80) != 0;
    options.wideOutput = (selector & 0x40) != 0;
    FileEntry entry;
    entry.attr = attrArchive;
    entry.size = size - fileStart;
    entry.name = ext.empty() ? "FUZZ" : "FUZZ." + ext;
    auto file = memoryAnalysisFile(std::vector<uint8_t>(data + fileStart, data + size));
    analyseOpenFile(entry, *file, options);
    wideOutput = options.wideOutput;  // the listing takes its width from the program-wide option
    std::string line = entryLine(entry);  // the listing must cope with whatever was stored
    (void)line;
    return 0;
}
