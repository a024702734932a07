// The directory search and the attribute query over the folders of the walk.
#include <algorithm>

#include "platform/common/folder_walk.h"
#include "platform/common/layer.h"

namespace {

constexpr uint8_t exclusiveBits = attrHidden | attrSystem | attrDirectory;
constexpr size_t labelBaseLength = 8;

SearchResult dotEntry(const char* name, uint32_t time) {
    SearchResult r;
    r.attr = attrDirectory;
    r.time = time;
    r.name = name;
    r.hostName = name;
    return r;
}

// The folder part of a search pattern and the pattern itself.
void splitPattern(const std::string& dosPattern, std::string& folder, std::string& pattern) {
    const size_t slash = dosPattern.rfind('\\');
    if (slash != std::string::npos) {
        folder = dosPattern.substr(0, slash + 1);
        pattern = dosPattern.substr(slash + 1);
    } else if (dosPattern.size() >= 2 && dosPattern[1] == ':') {
        folder = dosPattern.substr(0, 2);
        pattern = dosPattern.substr(2);
    } else {
        folder.clear();
        pattern = dosPattern;
    }
}

bool matchesAny(const std::vector<std::string>& patterns, const std::string& name) {
    for (const std::string& pattern : patterns)
        if (matchesPattern(pattern, name)) return true;
    return false;
}

void addVolumeEntry(WalkFolder& root, const std::vector<std::string>& patterns, std::vector<SearchResult>& out) {
    // The label of more than eight characters comes with a point after the eighth.
    std::string label = root.volumeLabel();
    if (label.size() > labelBaseLength) label.insert(labelBaseLength, ".");
    if (label.empty() || !matchesAny(patterns, label)) return;
    SearchResult r;
    r.attr = attrVolume;
    r.time = root.ownTime();
    r.name = label;
    out.push_back(r);
}

}  // namespace

std::shared_ptr<WalkFolder> folderOfPath(const std::string& dosFolder) {
    char drive = 0;
    std::vector<std::string> parts;
    if (!splitDosPath(dosFolder, drive, parts)) return nullptr;
    return walkTo(drive, parts, parts.size());
}

std::shared_ptr<WalkFolder> folderHolding(const std::string& dosPath) {
    return folderOfPath(dosPath.substr(0, dosPath.rfind('\\') + 1));
}

std::vector<SearchResult> findEntries(const std::string& dosPattern, uint8_t searchAttr) {
    std::string folderPath, pattern;
    splitPattern(dosPattern, folderPath, pattern);
    return findEntries(folderPath, std::vector<std::string>{pattern}, searchAttr);
}

std::vector<SearchResult> findEntries(const std::string& dosFolder, const std::vector<std::string>& patterns,
                                      uint8_t searchAttr) {
    std::vector<SearchResult> out;
    std::shared_ptr<WalkFolder> folder = folderOfPath(dosFolder);
    if (!folder || !folder->readable) return out;
    if ((searchAttr & attrVolume) && folder->isRoot) addVolumeEntry(*folder, patterns, out);
    if (searchAttr == attrVolume) return out;
    if (!folder->isRoot && (searchAttr & attrDirectory)) {
        if (matchesAny(patterns, ".")) out.push_back(dotEntry(".", folder->ownTime()));
        if (matchesAny(patterns, "..")) out.push_back(dotEntry("..", folder->parentTime()));
    }
    const size_t named = out.size();
    // Only the entries a pattern matches are looked at more closely.
    for (size_t i = 0; i < folder->entryCount(); ++i) {
        if (!matchesAny(patterns, folder->entryName(i))) continue;
        const SearchResult* r = folder->entryResult(i);
        if (!r || (r->attr & exclusiveBits & ~searchAttr)) continue;
        out.push_back(*r);
    }
    // In the order of the names as they are shown, whatever the case of the host names.
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(named), out.end(),
              [](const SearchResult& a, const SearchResult& b) { return a.name < b.name; });
    return out;
}

bool queryAttributes(const std::string& dosPath, uint8_t& attr) {
    char drive = 0;
    std::vector<std::string> parts;
    if (!splitDosPath(dosPath, drive, parts)) return false;
    if (parts.empty()) {
        if (!walkTo(drive, parts, 0)) return false;
        attr = attrDirectory;
        return true;
    }
    std::shared_ptr<WalkFolder> folder = walkTo(drive, parts, parts.size() - 1);
    const SearchResult* entry = folder ? folder->namedEntry(parts.back()) : nullptr;
    if (!entry) return false;
    attr = entry->attr;
    return true;
}
