// Paths as a user types them: DOS paths with drive letters, 8.3 names and
// aliases, and host paths with the names a shell shows, resolved against
// the host folders one component at a time.
#include "platform/common/folder_walk.h"
#include "platform/common/layer.h"

namespace {

bool isSeparator(char c, bool hostPath) { return c == '/' || (!hostPath && c == '\\'); }

std::vector<std::string> typedComponents(const std::string& path, bool hostPath) {
    std::vector<std::string> parts;
    const char* separators = hostPath ? "/" : "/\\";
    for (size_t start = 0; start < path.size();) {
        size_t end = path.find_first_of(separators, start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.emplace_back(path, start, end - start);
        start = end + 1;
    }
    return parts;
}

// A typed name in the form of a folder's DOS names: code page, upper case.
std::string dosForm(const std::string& typed) { return upperCaseCodePage(typedInCodePage(typed)); }

// A host name folded for a comparison regardless of case.
std::string folded(const std::string& name) {
    const CodePageName converted = hostNameToCodePage(name);
    if (converted.exact) return upperCaseCodePage(converted.text);
    std::string out = name;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The entry that a typed component names: its exact host name, else a DOS
// name or alias, else the one host name that matches it regardless of case.
const SearchResult* typedEntry(WalkFolder& folder, const std::string& typed) {
    if (const SearchResult* exact = folder.hostNamed(typed)) return exact;
    if (const SearchResult* dos = folder.namedEntry(dosForm(typed))) return dos;
    const std::string key = folded(typed);
    size_t found = folder.entryCount();
    for (size_t i = 0; i < folder.entryCount(); ++i) {
        if (folded(folder.entryHostName(i)) != key) continue;
        if (found != folder.entryCount()) return nullptr;  // two names match: neither is meant
        found = i;
    }
    return found == folder.entryCount() ? nullptr : folder.namedEntry(folder.entryName(found));
}

// The components of a drive's current folder, split once for the many
// names of a command line that each start there.
const std::vector<std::string>& currentComponents(char drive) {
    static char lastDrive = 0;
    static std::string lastFolder;
    static std::vector<std::string> lastParts;
    std::string folder = currentDirectory(drive);
    if (drive != lastDrive || folder != lastFolder) {
        lastParts = typedComponents(folder, false);
        lastFolder = std::move(folder);
        lastDrive = drive;
    }
    return lastParts;
}

std::string dosPathOf(char drive, const std::vector<std::string>& parts) {
    std::string path{drive, ':'};
    for (const std::string& part : parts) path += "\\" + part;
    return path;
}

}  // namespace

TypedPath resolveTypedPath(const std::string& typed) {
    char drive = 0;
    std::vector<std::string> parts;  // the DOS components from the drive's folder
    std::vector<std::string> typedParts;
    bool relative = false;
    bool fromCurrent = false;
    const bool hostPath = hostPathParts(typed, drive, typedParts);
    if (!hostPath) {
        std::string rest = typed;
        if (rest.size() >= 2 && rest[1] == ':') {
            drive = static_cast<char>(upperCaseCodePage(static_cast<uint8_t>(rest[0])));
            rest.erase(0, 2);
        } else {
            drive = currentDrive();
            relative = true;
        }
        fromCurrent = rest.empty() || !isSeparator(rest[0], false);
        if (fromCurrent) parts = currentComponents(drive);
        else relative = false;
        typedParts = typedComponents(rest, false);
    }
    TypedPath out;
    out.fromCurrent = fromCurrent;
    // A relative path's host names follow what was typed, so that they work
    // from the current folder; an absolute one's start at its folder's host path.
    std::string typedPrefix;
    out.folder = typedParts.empty() || isSeparator(typed.back(), hostPath);
    std::string name;
    // From the depth of a folder that is missing, none below it is looked up:
    // a long path that leads nowhere costs one lookup, not one per component.
    size_t missingFrom = std::string::npos;
    // The folder that `parts` name, walked one step per component: a walk
    // from the drive for each would make a path of n components cost n^2.
    std::shared_ptr<WalkFolder> current;
    for (size_t i = 0; i < typedParts.size(); ++i) {
        const std::string& part = typedParts[i];
        const bool last = i + 1 == typedParts.size();
        if (part == "." || part == "..") {
            if (part == ".." && !parts.empty()) {
                parts.pop_back();
                current = current ? current->up : nullptr;
            }
            if (parts.size() < missingFrom) missingFrom = std::string::npos;
            typedPrefix += part + hostPathSeparator;
            if (last) out.folder = true;
            continue;
        }
        if (!current && parts.size() < missingFrom) current = walkTo(drive, parts, parts.size());
        if (!current && missingFrom == std::string::npos) missingFrom = parts.size();
        const SearchResult* entry = current && current->readable ? typedEntry(*current, part) : nullptr;
        if (last && !out.folder && !(entry && (entry->attr & attrDirectory))) {
            // The name or pattern to search for in the folder.
            name = entry ? entry->name : dosForm(part);
            out.typedName = entry ? entry->hostName : part;
            out.exactName = entry != nullptr;
            break;
        }
        parts.push_back(entry ? entry->name : dosForm(part));
        typedPrefix += (entry ? entry->hostName : part) + hostPathSeparator;
        current = entry && (entry->attr & attrDirectory) ? walkDown(std::move(current), parts.back()) : nullptr;
        if (last) out.folder = true;
    }
    // The folder walked to stays in use for the listing that follows.
    if (current) current = keepWalked(std::move(current), drive, parts);
    out.dosPath = dosPathOf(drive, parts) + "\\" + name;
    if (relative) {
        out.hostPrefix = typedPrefix;
    } else {
        std::shared_ptr<WalkFolder> folder = current ? current : walkTo(drive, parts, parts.size());
        out.hostPrefix = folder ? folder->entryHostPrefix() : typedPrefix;
    }
    return out;
}

std::string hostFolderPath(const std::string& dosFolder) {
    std::shared_ptr<WalkFolder> folder = folderOfPath(dosFolder);
    return folder ? folder->folderHostPath() : std::string();
}
