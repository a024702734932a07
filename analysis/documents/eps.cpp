// EPS files with a binary header: the title of the PostScript section.
#include <string>
#include <string_view>

#include "analysis/documents/text_window.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"

// Claims an unclaimed file whose first four bytes match the binary header's mark, and lists it
// with the text after %%Title: in its PostScript section, or with an empty title.
void analyseEpsBinary(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || h.be32(0) != 0xC5D0D3C6) return;
    constexpr size_t postScriptStart = 4, postScriptLength = 8;
    const uint32_t length = h.le32(postScriptLength);
    const FileWindow ps = readWindow(ctx, h.le32(postScriptStart), length < textWindow ? length : textWindow);
    std::string title;
    const size_t at = ps.find("%%Title:");
    if (at != std::string_view::npos) {
        // Skips the key's 8 characters; the title runs to the first CR or LF, or to the window's
        // end.
        const std::string_view rest = ps.view().substr(at + 8);
        title = latin1ToDosText(collapseBlanks(rest.substr(0, rest.find_first_of("\r\n"))), descriptionMax);
    }
    setDescribedEntry(ctx, kindText, "EPS ", title);
}
