// The directory search and the attribute query over the folders of the walk.
#include <algorithm>
#include <unordered_set>

#include "platform/common/folder_walk.h"
#include "platform/common/layer.h"

namespace {

// Finds the entries of one folder that match DOS patterns and attribute bits, and answers
// attribute queries for a single path. A search works in two stages: its constructor resolves the
// folder and gathers candidates by name alone, then fill looks one candidate up and decides
// whether it is listed. Callers therefore go through all indexes and skip those not listed. The
// attribute query needs no search; it asks the parent folder for the name directly.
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
    // The folder keeps its backslash: "C:\DOS\*.EXE" gives "C:\DOS\" and "*.EXE", while "A:*.*"
    // gives "A:" and "*.*". So the root "C:\" stays distinct from the bare drive "C:".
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

// A name given exactly is never "." or "..", nor the label.
bool matchesAny(const std::vector<NamePattern>& patterns, const std::string& name) {
    for (const NamePattern& pattern : patterns)
        if (!pattern.exact && matchesPattern(pattern.dos, name)) return true;
    return false;
}

std::vector<NamePattern> dosPatterns(const std::vector<std::string>& patterns) {
    std::vector<NamePattern> out;
    for (const std::string& pattern : patterns) out.push_back({pattern, "", false});
    return out;
}

// The names without extension and without wildcards ("README", typed as
// "README.*", "readme.*"): an entry matches when its DOS base is one of
// them, or its host name up to a point, or all of it, regardless of case,
// as the patterns match.
class StemSet {
public:
    bool add(const NamePattern& pattern) {
        const std::string& dos = pattern.dos;
        if (dos.size() < 3 || dos.compare(dos.size() - 2, 2, ".*") != 0 || holdsWildcard(dos.substr(0, dos.size() - 2)))
            return false;
        const std::string& host = pattern.host;
        if (!host.empty() && (host.size() < 3 || host.compare(host.size() - 2, 2, ".*") != 0 ||
                              holdsWildcard(host.substr(0, host.size() - 2))))
            return false;
        const std::string hostStem = host.substr(0, host.size() - 2);
        // A stem longer than a DOS base matches no DOS name (it is matched as typed).
        if (host.empty() || hostStem.size() <= 8) dosStems_.insert(dos.substr(0, dos.size() - 2));
        if (!host.empty()) hostStems_.insert(upperAscii(hostStem));
        return true;
    }
    bool empty() const { return dosStems_.empty() && hostStems_.empty(); }
    bool matches(const std::string& dosName, const std::string& hostName) const {
        if (!dosStems_.empty() && dosStems_.count(dosName.substr(0, dosName.find('.')))) return true;
        if (hostStems_.empty()) return false;
        const std::string folded = upperAscii(hostName);
        for (size_t point = folded.find('.'); point != std::string::npos; point = folded.find('.', point + 1))
            if (hostStems_.count(folded.substr(0, point))) return true;
        return hostStems_.count(folded) > 0;
    }

private:
    static std::string upperAscii(std::string text) {
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return text;
    }
    std::unordered_set<std::string> dosStems_, hostStems_;
};

// Looked up alone rather than compared with every entry: a name given
// exactly, or a DOS pattern without wildcards.
bool looksUpAlone(const NamePattern& pattern) {
    return pattern.exact || (pattern.host.empty() && !holdsWildcard(pattern.dos));
}

void addVolumeEntry(WalkFolder& root, const std::vector<NamePattern>& patterns, std::vector<SearchResult>& out) {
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

// Splits and walks the path only when walkToKnown has no answer. The result is null when the path
// can't be split, so callers must test it.
std::shared_ptr<WalkFolder> folderOfPath(const std::string& dosFolder) {
    if (std::shared_ptr<WalkFolder> known = walkToKnown(dosFolder)) return known;
    char drive = 0;
    std::vector<std::string> parts;
    if (!splitDosPath(dosFolder, drive, parts)) return nullptr;
    return walkTo(drive, parts, parts.size());
}

// Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the folder part is empty.
std::shared_ptr<WalkFolder> folderHolding(const std::string& dosPath) {
    return folderOfPath(dosPath.substr(0, dosPath.rfind('\\') + 1));
}

FolderSearch::FolderSearch(const std::string& dosPattern, uint8_t searchAttr) : searchAttr_(searchAttr) {
    std::string folderPath, pattern;
    splitPattern(dosPattern, folderPath, pattern);
    find(folderPath, {NamePattern{pattern, "", false}});
}

FolderSearch::FolderSearch(const std::string& dosFolder, const std::vector<std::string>& patterns, uint8_t searchAttr)
    : searchAttr_(searchAttr) {
    find(dosFolder, dosPatterns(patterns));
}

FolderSearch::FolderSearch(const std::string& dosFolder, const std::vector<NamePattern>& patterns, uint8_t searchAttr)
    : searchAttr_(searchAttr) {
    find(dosFolder, patterns);
}

FolderSearch::~FolderSearch() { closeDeferredFiles(); }

void FolderSearch::find(const std::string& dosFolder, const std::vector<NamePattern>& patterns) {
    folder_ = folderOfPath(dosFolder);
    if (!folder_ || !folder_->readable) return;
    if ((searchAttr_ & attrVolume) && folder_->isRoot) addVolumeEntry(*folder_, patterns, ready_);
    if (searchAttr_ == attrVolume) return;
    // A name given exactly is looked up alone; a name without extension
    // ("README", which lists README.*) is looked up in a set by each entry's
    // base; only the patterns with wildcards are compared with every entry.
    // So many names cost what they name, whatever the size of the folder.
    StemSet stems;
    std::vector<const NamePattern*> compared;
    bool everyName = false;
    for (const NamePattern& pattern : patterns) {
        if (looksUpAlone(pattern) || stems.add(pattern)) continue;
        compared.push_back(&pattern);
        everyName = everyName || (matchesEveryName(pattern.dos) &&
                                  (pattern.host.empty() || pattern.host == "*.*" || pattern.host == "*"));
    }
    // A folder that may be searched but not read finds named entries only:
    // a pattern needs its listing, and without one the folder yields nothing.
    if (!compared.empty() || !stems.empty()) {
        folder_->entryCount();
        if (!folder_->readable) return;
    }
    if (!folder_->isRoot && (searchAttr_ & attrDirectory)) {
        if (matchesAny(patterns, ".")) ready_.push_back(dotEntry(".", folder_->ownTime()));
        if (matchesAny(patterns, "..")) ready_.push_back(dotEntry("..", folder_->parentTime()));
    }
    const std::vector<uint32_t>* dosOrder = everyName ? folder_->entriesInDosOrder() : nullptr;
    if (dosOrder) {
        hostEntries_ = *dosOrder;  // every entry, in the order they are shown
    } else if (!compared.empty() || !stems.empty()) {
        for (size_t i = 0; i < folder_->entryCount(); ++i) {
            bool matched = everyName;
            if (!matched) {
                const std::string& dosName = folder_->entryName(i);
                const std::string hostName = folder_->entryHostName(i);
                matched = stems.matches(dosName, hostName);
                for (size_t k = 0; k < compared.size() && !matched; ++k)
                    matched = matchesName(*compared[k], dosName, hostName);
            }
            if (matched) hostEntries_.push_back(static_cast<uint32_t>(i));
        }
    }
    for (const NamePattern& pattern : patterns) {
        uint32_t index = 0;
        if (looksUpAlone(pattern) && folder_->exactEntry(pattern.host, pattern.dos, index)) hostEntries_.push_back(index);
    }
    // In the order of the names as they are shown, whatever the case of the host names;
    // names that are their own DOS names are in that order already. A name given
    // twice, or matched by a pattern too, is listed once.
    const auto shownOrder = [this](uint32_t a, uint32_t b) { return folder_->entryName(a) < folder_->entryName(b); };
    if (!std::is_sorted(hostEntries_.begin(), hostEntries_.end(), shownOrder))
        std::stable_sort(hostEntries_.begin(), hostEntries_.end(), shownOrder);
    hostEntries_.erase(std::unique(hostEntries_.begin(), hostEntries_.end(),
                                   [this](uint32_t a, uint32_t b) { return folder_->entryName(a) == folder_->entryName(b); }),
                       hostEntries_.end());
}

// One index runs over both lists, ready_ first: with "." and ".." in ready_, i = 5 is
// hostEntries_[3]. mayBeFolder and fill count the same way.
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
    // A hidden, system or directory entry is listed only if the search asked for each such bit it
    // has: a hidden folder is refused when only attrDirectory was given. Other bits, such as
    // read-only, exclude nothing. A file opened for a refused entry is let go here.
    if (!folder_->lookUp(entry, found.info, openForAnalysis ? &found.file : nullptr) ||
        (found.info.attr & exclusiveBits & ~searchAttr_)) {
        found.file.reset();
        return found;
    }
    found.listed = true;
    // Set after the lookup so that the names are the folder's own, the same that name(i) gives.
    found.info.name = folder_->entryName(entry);
    found.info.hostName = folder_->entryHostName(entry);
    return found;
}

namespace {

// Candidates that fill refuses are left out, so the result may be shorter than count().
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
    // The root has no parent folder to hold an entry for it, so reaching it is the test and its
    // attribute is given here.
    if (parts.empty()) {
        if (!walkTo(drive, parts, 0)) return false;
        attr = attrDirectory;
        return true;
    }
    // Walks to all parts but the last, then asks that folder for the last one. No attribute filter
    // applies, so hidden and system entries are found too; attr is left as it was when nothing is
    // found.
    std::shared_ptr<WalkFolder> folder = walkTo(drive, parts, parts.size() - 1);
    const SearchResult* entry = folder ? folder->namedEntry(parts.back()) : nullptr;
    if (!entry) return false;
    attr = entry->attr;
    return true;
}
