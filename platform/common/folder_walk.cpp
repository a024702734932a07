#include "platform/common/folder_walk.h"

#include "platform/common/layer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>

namespace {

// The folders in use, most recently used last. Their listings stay read for
// the run: a search, the subdirectory walk and the opens of one pass read a
// folder once, and its aliases stay the same all along. A folder that leaves
// the cache lets go of its host handle; the folders below it that are still
// in use keep it known through their `up`.
constexpr size_t cachedFolderCount = 16;
std::vector<std::shared_ptr<WalkFolder>> folderCache;

// True when nothing but `holds` references and the folders below hold a
// folder: no search or open is under way in it.
bool unused(const std::shared_ptr<WalkFolder>& folder, long holds) {
    return folder.use_count() - holds - folder->below <= 0;
}

// Leaves the cache: only what a folder below needs to reach it again stays.
// A folder still in use elsewhere keeps all until it goes.
void retire(const std::shared_ptr<WalkFolder>& folder) {
    if (!unused(folder, 1)) return;
    folder->release();
    std::string().swap(folder->key);
}

void remember(const std::shared_ptr<WalkFolder>& folder) {
    if (folderCache.size() >= cachedFolderCount) {
        retire(folderCache.front());
        folderCache.erase(folderCache.begin());
    }
    folderCache.push_back(folder);
}

void touch(size_t i) {
    std::shared_ptr<WalkFolder> found = std::move(folderCache[i]);
    folderCache.erase(folderCache.begin() + static_cast<std::ptrdiff_t>(i));
    folderCache.push_back(std::move(found));
}

std::string folderKey(char drive, const std::vector<std::string>& parts, size_t count) {
    std::string key{drive, ':'};
    for (size_t i = 0; i < count; ++i) {
        key += '\\';
        key += parts[i];
    }
    return key;
}

// The number of components that two DOS folder keys ("T:\A\B") share from
// the start; npos when their drives differ.
size_t sharedComponents(const std::string& a, const std::string& b) {
    if (a.size() < 2 || b.size() < 2 || a.compare(0, 2, b, 0, 2) != 0) return std::string::npos;
    size_t shared = 0;
    // At i both keys end or hold the backslash before a component.
    for (size_t i = 2; i < a.size() && i < b.size();) {
        size_t endA = a.find('\\', i + 1), endB = b.find('\\', i + 1);
        if (endA == std::string::npos) endA = a.size();
        if (endB == std::string::npos) endB = b.size();
        if (endA != endB || a.compare(i, endA - i, b, i, endB - i) != 0) break;
        ++shared;
        i = endA;
    }
    return shared;
}

// The folder in use whose key a path is, moved to the end of the cache;
// nullptr when none is.
std::shared_ptr<WalkFolder> cached(std::string_view key) {
    for (size_t i = folderCache.size(); i-- > 0;) {
        if (folderCache[i]->key.size() != key.size() || folderCache[i]->key != key) continue;
        touch(i);
        return folderCache.back();
    }
    return nullptr;
}

// A component as the keys hold it: upper case, neither "." nor "..".
bool isKeyComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && upperCaseCodePage(name) == name;
}

// Moves the walk one folder down, to the subfolder with a DOS name; a folder
// passed on the way that is not in use lets its handle go once the next one
// is open. False when there is no such subfolder.
bool stepDown(std::shared_ptr<WalkFolder>& folder, const std::string& name) {
    std::shared_ptr<WalkFolder> next = openSubfolder(*folder, name);
    if (next) {
        next->up = folder;
        ++folder->below;
        next->depth = folder->depth + 1;
    }
    // Held once here besides the folders below (`next` among them).
    if (folder->key.empty() && unused(folder, 1)) folder->release();
    if (!next) return false;
    folder = std::move(next);
    return true;
}

// The folder at the end of a walk, kept in use under its key.
std::shared_ptr<WalkFolder> kept(std::shared_ptr<WalkFolder> folder, std::string key) {
    for (size_t i = folderCache.size(); i-- > 0;) {
        if (folderCache[i] != folder) continue;  // a folder still in the cache, reached by going up
        touch(i);
        return folder;
    }
    folder->key = std::move(key);
    remember(folder);
    return folder;
}

}  // namespace

WalkFolder::~WalkFolder() {
    if (up) --up->below;
    // The folders above that only this one holds go one after the other, not
    // in a recursion as deep as the tree.
    std::shared_ptr<WalkFolder> above = std::move(up);
    while (above && above.use_count() == 1) {
        std::shared_ptr<WalkFolder> next = std::move(above->up);
        if (next) --next->below;
        above = std::move(next);
    }
}

std::vector<std::string> dosPathComponents(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

bool splitDosPath(const std::string& dosPath, char& drive, std::vector<std::string>& parts) {
    std::string rest = dosPath;
    if (rest.size() >= 2 && rest[1] == ':') {
        drive = static_cast<char>(upperCaseCodePage(static_cast<uint8_t>(rest[0])));
        rest.erase(0, 2);
    } else {
        drive = currentDrive();
    }
    if (!driveMapped(drive)) return false;
    parts.clear();
    if (rest.empty() || rest[0] != '\\') {
        const std::string cwd = currentDirectory(drive);
        if (!cwd.empty()) rest = cwd + "\\" + rest;
    }
    for (const std::string& part : dosPathComponents(rest)) parts.push_back(upperCaseCodePage(part));
    return true;
}

std::shared_ptr<WalkFolder> walkTo(char drive, const std::vector<std::string>& parts, size_t count) {
    const std::string key = folderKey(drive, parts, count);
    if (std::shared_ptr<WalkFolder> known = cached(key)) return known;
    // The walk starts from the deepest folder that the most recently used one
    // shares with the path: a walk of a tree goes from a folder to one below
    // it or to one below a folder above it, so no path is walked again from
    // its drive's root, and the steps up add up to the number of folders.
    std::shared_ptr<WalkFolder> folder;
    const WalkFolder* from = nullptr;
    size_t levels = 0;
    if (!folderCache.empty()) {
        const std::shared_ptr<WalkFolder>& last = folderCache.back();
        const size_t shared = sharedComponents(last->key, key);
        if (shared != std::string::npos) {
            folder = last;
            from = last.get();
            while (folder->depth > shared) {
                folder = folder->up;
                ++levels;
            }
        }
    }
    if (!folder) {
        if (!driveMapped(drive) || !(folder = openDriveRoot(drive))) return nullptr;
        folder->isRoot = true;
    }
    if (!folder->reopen(from, levels)) return nullptr;
    // Down by the remaining components.
    for (size_t i = folder->depth; i < count; ++i)
        if (!stepDown(folder, parts[i])) return nullptr;
    return kept(std::move(folder), key);
}

std::shared_ptr<WalkFolder> walkToKnown(const std::string& dosFolder) {
    // "T:" alone is the current folder of T:, not its root.
    if (dosFolder.size() < 3 || dosFolder[1] != ':' || dosFolder[2] != '\\') return nullptr;
    std::string_view path = dosFolder;
    if (path.size() > 3 && path.back() == '\\') path.remove_suffix(1);
    if (path.size() == 3 && path[2] == '\\') path.remove_suffix(1);  // "T:\\", the root, is "T:"
    if (std::shared_ptr<WalkFolder> known = cached(path)) return known;
    const size_t slash = path.rfind('\\');
    if (slash == std::string_view::npos || slash < 2) return nullptr;
    const std::string name(path.substr(slash + 1));
    std::shared_ptr<WalkFolder> folder = cached(path.substr(0, slash));
    if (!folder || !isKeyComponent(name) || !folder->reopen(nullptr, 0) || !stepDown(folder, name)) return nullptr;
    return kept(std::move(folder), std::string(path));
}

bool WalkFolder::exactEntry(const std::string& hostName, const std::string& upperDosName, uint32_t& index) {
    (void)hostName;
    if (byDosName_.size() != entryCount()) {
        byDosName_.resize(entryCount());
        for (size_t i = 0; i < byDosName_.size(); ++i) byDosName_[i] = static_cast<uint32_t>(i);
        std::sort(byDosName_.begin(), byDosName_.end(), [this](uint32_t a, uint32_t b) { return entryName(a) < entryName(b); });
    }
    const auto it = std::lower_bound(byDosName_.begin(), byDosName_.end(), upperDosName,
                                     [this](uint32_t i, const std::string& name) { return entryName(i) < name; });
    if (it == byDosName_.end() || entryName(*it) != upperDosName) return false;
    index = *it;
    return true;
}

std::shared_ptr<WalkFolder> walkDown(std::shared_ptr<WalkFolder> folder, const std::string& name) {
    if (!folder || (!folder->held() && !folder->reopen(nullptr, 0)) || !stepDown(folder, name)) return nullptr;
    return folder;
}

std::shared_ptr<WalkFolder> keepWalked(std::shared_ptr<WalkFolder> folder, char drive, const std::vector<std::string>& parts) {
    if (!folder || !folder->reopen(nullptr, 0)) return nullptr;
    return kept(std::move(folder), folderKey(drive, parts, parts.size()));
}

const WalkFolder* mostRecentFolder() { return folderCache.empty() ? nullptr : folderCache.back().get(); }

void forgetFolders() { folderCache.clear(); }

namespace {

// Outside a batch of analysis only the walk's thread touches the cache;
// within one, only the threads that let folders go, one at a time.
std::mutex lettingGo;
// Whether the process ran short of descriptors or memory, which its exit
// status tells once: set from any thread.
std::atomic<bool> shortage = false;

}  // namespace

bool letGoOfIdleFolder() {
    std::lock_guard<std::mutex> lock(lettingGo);
    for (size_t i = 0; i + 1 < folderCache.size(); ++i) {
        if (!unused(folderCache[i], 1)) continue;
        retire(folderCache[i]);
        folderCache.erase(folderCache.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

void noteResourceShortage() { shortage.store(true, std::memory_order_relaxed); }

bool resourcesRanShort() { return shortage.load(std::memory_order_relaxed); }
