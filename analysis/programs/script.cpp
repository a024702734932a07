// Scripts that name their interpreter on a "#!" line.
#include <string>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"


namespace {

// Counted from the start of the file, so "#!" uses 2 and at most 126 characters of the line are
// kept.
constexpr size_t shebangLineMax = 128;

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void analyseScript(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, "#!")) return;
    std::string line;
    // Stopping at CR as well as LF keeps a CR out of the last word of a CRLF file.
    for (size_t k = 2; k < shebangLineMax && h.holds(k, 1) && h.u8(k) != '\n' && h.u8(k) != '\r'; ++k)
        line.push_back(static_cast<char>(h.u8(k)));
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
        const size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        const size_t end = line.find_first_of(" \t", start);
        // For the last word end is npos, so end - start is still huge and substr stops at the end
        // of the line.
        words.push_back(line.substr(start, end - start));
        at = end == std::string::npos ? line.size() : end;
    }
    if (words.empty()) return;
    std::string interpreter = baseName(words[0]);
    // "env" runs the program it is given, after its own options.
    if (interpreter == "env")
        for (size_t k = 1; k < words.size(); ++k)
            if (words[k][0] != '-') {
                // "#!/usr/bin/env -S python3 -u" gives "python3"; with only options after it the
                // name stays "env".
                interpreter = baseName(words[k]);
                break;
            }
    setDescribedEntry(ctx, kindProgram, "#!  ", utf8ToDosText(interpreter, descriptionMax));
}
