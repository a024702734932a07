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
    if (std::shared_ptr<WalkFolder> known = walkToKnown(dosFolder)) return known;
    char drive = 0;
    std::vector<std::string> parts;
    if (!splitDosPath(dosFolder, drive, parts)) return nullptr;
    return walkTo(drive, parts, parts.size());
}

std::shared_ptr<WalkFolder> folderHolding(const std::string& dosPath) {
    return folderOfPath(dosPath.substr(0, dosPath.rfind('\\') + 1));
}

FolderSearch::FolderSearch(const std::string& dosPattern, uint8_t searchAttr) : searchAttr_(searchAttr) {
    std::string folderPath, pattern;
    splitPattern(dosPattern, folderPath, pattern);
    find(folderPath, {pattern});
}

FolderSearch::FolderSearch(const std::string& dosFolder, const std::vector<std::string>& patterns, uint8_t searchAttr)
    : searchAttr_(searchAttr) {
    find(dosFolder, patterns);
}

FolderSearch::~FolderSearch() { closeDeferredFiles(); }

void FolderSearch::find(const std::string& dosFolder, const std::vector<std::string>& patterns) {
    folder_ = folderOfPath(dosFolder);
    if (!folder_ || !folder_->readable) return;
    if ((searchAttr_ & attrVolume) && folder_->isRoot) addVolumeEntry(*folder_, patterns, ready_);
    if (searchAttr_ == attrVolume) return;
    if (!folder_->isRoot && (searchAttr_ & attrDirectory)) {
        if (matchesAny(patterns, ".")) ready_.push_back(dotEntry(".", folder_->ownTime()));
        if (matchesAny(patterns, "..")) ready_.push_back(dotEntry("..", folder_->parentTime()));
    }
    // Only the entries a pattern matches are looked at more closely; with "*.*" that is all of them.
    const bool everyName = std::any_of(patterns.begin(), patterns.end(), matchesEveryName);
    for (size_t i = 0; i < folder_->entryCount(); ++i)
        if (everyName || matchesAny(patterns, folder_->entryName(i))) hostEntries_.push_back(static_cast<uint32_t>(i));
    // In the order of the names as they are shown, whatever the case of the host names;
    // names that are their own DOS names are in that order already.
    const auto shownOrder = [this](uint32_t a, uint32_t b) { return folder_->entryName(a) < folder_->entryName(b); };
    if (!std::is_sorted(hostEntries_.begin(), hostEntries_.end(), shownOrder))
        std::sort(hostEntries_.begin(), hostEntries_.end(), shownOrder);
}

const std::string& FolderSearch::name(size_t i) const {
    return i < ready_.size() ? ready_[i].name : folder_->entryName(hostEntries_[i - ready_.size()]);
}

bool FolderSearch::mayBeFolder(size_t i) const {
    if (i < ready_.size()) return (ready_[i].attr & attrDirectory) != 0;
    return folder_->entryMayBeFolder(hostEntries_[i - ready_.size()]);
}

FolderSearch::Found FolderSearch::fill(size_t i, bool openForAnalysis) {
    Found found;
    if (i < ready_.size()) {
        found.listed = true;
        found.info = ready_[i];
        return found;
    }
    const uint32_t entry = hostEntries_[i - ready_.size()];
    if (!folder_->lookUp(entry, found.info, openForAnalysis ? &found.file : nullptr) ||
        (found.info.attr & exclusiveBits & ~searchAttr_)) {
        found.file.reset();
        return found;
    }
    found.listed = true;
    found.info.name = folder_->entryName(entry);
    found.info.hostName = folder_->entryHostName(entry);
    return found;
}

namespace {

std::vector<SearchResult> listedEntries(FolderSearch& search) {
    std::vector<SearchResult> out;
    for (size_t i = 0; i < search.count(); ++i) {
        FolderSearch::Found found = search.fill(i, false);
        if (found.listed) out.push_back(std::move(found.info));
    }
    return out;
}

}  // namespace

std::vector<SearchResult> findEntries(const std::string& dosPattern, uint8_t searchAttr) {
    FolderSearch search(dosPattern, searchAttr);
    return listedEntries(search);
}

std::vector<SearchResult> findEntries(const std::string& dosFolder, const std::vector<std::string>& patterns,
                                      uint8_t searchAttr) {
    FolderSearch search(dosFolder, patterns, searchAttr);
    return listedEntries(search);
}

std::vector<SearchResult> findFolders(const std::string& dosPattern, uint8_t searchAttr) {
    FolderSearch search(dosPattern, static_cast<uint8_t>(searchAttr | attrDirectory));
    std::vector<SearchResult> out;
    for (size_t i = 0; i < search.count(); ++i) {
        if (!search.mayBeFolder(i)) continue;
        FolderSearch::Found found = search.fill(i, false);
        if (found.listed && (found.info.attr & attrDirectory)) out.push_back(std::move(found.info));
    }
    return out;
}

int folderListError(const std::string& dosFolder) {
    if (std::shared_ptr<WalkFolder> known = folderOfPath(dosFolder)) return known->readable ? 0 : dosErrorAccessDenied;
    char drive = 0;
    std::vector<std::string> parts;
    if (!splitDosPath(dosFolder, drive, parts)) return dosErrorInvalidDrive;
    // The first folder on the way that cannot be reached tells why.
    std::shared_ptr<WalkFolder> folder = walkTo(drive, parts, 0);
    // A drive whose root is not there (a share that cannot be reached, a
    // mapped folder that is gone).
    if (!folder) return dosErrorPathNotFound;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!folder->readable) return dosErrorAccessDenied;
        std::shared_ptr<WalkFolder> next = walkTo(drive, parts, i + 1);
        if (!next) {
            const SearchResult* entry = folder->namedEntry(parts[i]);
            return entry && (entry->attr & attrDirectory) ? dosErrorAccessDenied : dosErrorPathNotFound;
        }
        folder = std::move(next);
    }
    return folder->readable ? 0 : dosErrorAccessDenied;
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
