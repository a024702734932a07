#include "platform/common/folder_walk.h"

#include "platform/common/layer.h"

namespace {

// Cached folders, most recently used last. The listings of the folders in
// use stay read for the run: a search, the subdirectory walk and the opens
// of one pass read a folder once, and its aliases stay the same all along.
constexpr size_t cachedFolderCount = 16;
std::vector<std::shared_ptr<WalkFolder>> folderCache;

std::shared_ptr<WalkFolder> cachedFolder(const std::string& key) {
    for (size_t i = folderCache.size(); i-- > 0;) {
        if (folderCache[i]->key != key) continue;
        std::shared_ptr<WalkFolder> found = folderCache[i];
        folderCache.erase(folderCache.begin() + static_cast<std::ptrdiff_t>(i));
        folderCache.push_back(found);
        return found;
    }
    return nullptr;
}

void rememberFolder(const std::shared_ptr<WalkFolder>& folder) {
    if (folderCache.size() >= cachedFolderCount) folderCache.erase(folderCache.begin());
    folderCache.push_back(folder);
}

std::string folderKey(char drive, const std::vector<std::string>& parts, size_t count) {
    std::string key{drive, ':'};
    for (size_t i = 0; i < count; ++i) key += "\\" + parts[i];
    return key;
}

}  // namespace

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
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(upperCaseCodePage(part));
        }
        start = end + 1;
    }
    return true;
}

std::shared_ptr<WalkFolder> walkTo(char drive, const std::vector<std::string>& parts, size_t count) {
    const std::string key = folderKey(drive, parts, count);
    if (std::shared_ptr<WalkFolder> found = cachedFolder(key)) return found;
    std::shared_ptr<WalkFolder> folder;
    if (count == 0) {
        if (!driveMapped(drive)) return nullptr;
        folder = openDriveRoot(drive);
        if (folder) folder->isRoot = true;
    } else {
        std::shared_ptr<WalkFolder> parent = walkTo(drive, parts, count - 1);
        if (!parent) return nullptr;
        // The ancestors stay the most recently used, so that a walk that loads
        // many subfolders does not read their parents again.
        for (size_t i = 0; i + 1 < count; ++i) cachedFolder(folderKey(drive, parts, i));
        folder = openSubfolder(*parent, parts[count - 1]);
    }
    if (!folder) return nullptr;
    folder->key = key;
    rememberFolder(folder);
    return folder;
}

const WalkFolder* mostRecentFolder() { return folderCache.empty() ? nullptr : folderCache.back().get(); }

void forgetFolders() { folderCache.clear(); }
