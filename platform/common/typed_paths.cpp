// Paths as a user types them: DOS paths with drive letters, 8.3 names and
// aliases, and host paths with the names a shell shows, resolved against
// the host folders one component at a time.
#include <algorithm>

#include "platform/common/folder_walk.h"
#include "platform/common/layer.h"

namespace {

bool isSeparator(char c, bool hostPath) { return c == '/' || (!hostPath && c == '\\'); }

// The non-empty components of a typed path into `parts`, as views of it.
void typedComponents(std::string_view path, std::vector<std::string_view>& parts) {
    parts.clear();
    // Each separator is searched for (memchr) once past the last one found of its kind.
    size_t slash = path.find('/'), backslash = path.find('\\');
    for (size_t start = 0; start < path.size();) {
        const size_t end = std::min({slash, backslash, path.size()});
        if (end > start) parts.push_back(path.substr(start, end - start));
        if (end == slash) slash = path.find('/', end + 1);
        else if (end == backslash) backslash = path.find('\\', end + 1);
        start = end + 1;
    }
}

// A typed name in the form of a folder's DOS names: code page, upper case.
std::string dosForm(std::string_view typed) { return upperCaseCodePage(typedInCodePage(std::string(typed))); }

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

// The DOS name of a file that a typed name names exactly by its host name,
// as the names a shell expands do: found by its index, it costs no search
// result. False for anything else, which typedEntry finds.
bool exactFile(WalkFolder& folder, const std::string& typed, std::string& dosName) {
    uint32_t index = 0;
    if (!folder.exactEntry(typed, std::string(), index) || folder.entryMayBeFolder(index)) return false;
    dosName = folder.entryName(index);
    return true;
}

std::string dosPathOf(char drive, const std::vector<std::string>& parts) {
    std::string path{drive, ':'};
    for (const std::string& part : parts) path += "\\" + part;
    return path;
}

}  // namespace

struct TypedPathResolver::Start {
    char drive = 0;
    std::vector<std::string> parts;  // the DOS components of the drive's current folder
    std::string dosFolder;           // its DOS path with the closing "\", which a name in it follows
    // The folder as last walked to; the walk's cache owns it.
    std::weak_ptr<WalkFolder> folder;
};

struct TypedPathResolver::Folder {
    std::string typed;      // what was typed up to the name, its last separator included
    std::string dosFolder;  // its DOS path with the closing "\"
    std::string hostPrefix;
    bool fromCurrent = false;
    std::weak_ptr<WalkFolder> folder;
};

TypedPathResolver::TypedPathResolver() = default;
TypedPathResolver::~TypedPathResolver() = default;

TypedPathResolver::Start& TypedPathResolver::startOf(char drive) {
    for (Start& start : starts_)
        if (start.drive == drive) return start;
    Start& start = starts_.emplace_back();
    start.drive = drive;
    const std::string folder = currentDirectory(drive);
    typedComponents(folder, components_);
    start.parts.assign(components_.begin(), components_.end());
    start.dosFolder = dosPathOf(drive, start.parts) + "\\";
    return start;
}

// A name typed after the folder of the path before, as a shell expands
// "pics/*.gif": when it is a file there, found without walking the folders
// on the way again, while the walk is still in that folder.
bool TypedPathResolver::inLastFolder(const std::string& typed, TypedPath& out) {
    if (!lastFolder_) return false;
    const Folder& last = *lastFolder_;
    if (typed.size() <= last.typed.size() || typed.compare(0, last.typed.size(), last.typed) != 0) return false;
    const std::string name = typed.substr(last.typed.size());
    if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return false;
    const std::shared_ptr<WalkFolder> folder = last.folder.lock();
    std::string dosName;
    if (!folder || folder.get() != mostRecentFolder() || !folder->readable || !exactFile(*folder, name, dosName)) return false;
    out.dosPath = last.dosFolder + dosName;
    out.hostPrefix = last.hostPrefix;
    out.fromCurrent = last.fromCurrent;
    out.typedName = name;
    out.exactName = true;
    return true;
}

TypedPath TypedPathResolver::resolve(const std::string& typed) {
    TypedPath out;
    if (inLastFolder(typed, out)) return out;
    char drive = 0;
    std::vector<std::string>& parts = parts_;  // the DOS components from the drive's root
    parts.clear();
    std::vector<std::string> hostParts;
    Start* start = nullptr;  // the current folder the path starts at, while `parts` are its own
    bool relative = false;
    bool fromCurrent = false;
    const bool hostPath = hostPathParts(typed, drive, hostParts);
    if (hostPath) {
        components_.assign(hostParts.begin(), hostParts.end());
    } else {
        std::string_view rest = typed;
        if (rest.size() >= 2 && rest[1] == ':') {
            drive = static_cast<char>(upperCaseCodePage(static_cast<uint8_t>(rest[0])));
            rest.remove_prefix(2);
        } else {
            if (!currentDrive_) currentDrive_ = currentDrive();
            drive = currentDrive_;
            relative = true;
        }
        fromCurrent = rest.empty() || !isSeparator(rest[0], false);
        if (fromCurrent) {
            start = &startOf(drive);
            parts = start->parts;
        } else {
            relative = false;
        }
        typedComponents(rest, components_);
    }
    out.fromCurrent = fromCurrent;
    // A relative path's host names follow what was typed, so that they work
    // from the current folder; an absolute one's start at its folder's host path.
    std::string typedPrefix;
    out.folder = components_.empty() || isSeparator(typed.back(), hostPath);
    std::string name;
    // From the depth of a folder that is missing, none below it is looked up:
    // a long path that leads nowhere costs one lookup, not one per component.
    size_t missingFrom = std::string::npos;
    // The folder that `parts` name, walked one step per component: a walk
    // from the drive for each would make a path of n components cost n^2.
    std::shared_ptr<WalkFolder> current;
    bool steppedDown = false;  // `current` is not where the walk left it
    std::string partText;
    for (size_t i = 0; i < components_.size(); ++i) {
        // A name typed alone, as a shell expands them, is used as it is.
        const std::string& part = components_[i].size() == typed.size() ? typed : partText.assign(components_[i]);
        const bool last = i + 1 == components_.size();
        if (part == "." || part == "..") {
            if (part == ".." && !parts.empty()) {
                parts.pop_back();
                start = nullptr;
                current = current ? current->up : nullptr;
                steppedDown = true;
            }
            if (parts.size() < missingFrom) missingFrom = std::string::npos;
            typedPrefix += part + hostPathSeparator;
            if (last) out.folder = true;
            continue;
        }
        if (!current && parts.size() < missingFrom) {
            // The names of one folder, as a shell expands them, walk to it once.
            std::shared_ptr<WalkFolder> known = start ? start->folder.lock() : nullptr;
            current = known && known.get() == mostRecentFolder() ? std::move(known) : walkTo(drive, parts, parts.size());
            if (start) start->folder = current;
        }
        if (!current && missingFrom == std::string::npos) missingFrom = parts.size();
        if (last && !out.folder && current && current->readable && exactFile(*current, part, name)) {
            out.typedName = part;
            out.exactName = true;
            break;
        }
        const SearchResult* entry = current && current->readable ? typedEntry(*current, part) : nullptr;
        if (last && !out.folder && !(entry && (entry->attr & attrDirectory))) {
            // The name or pattern to search for in the folder.
            name = entry ? entry->name : dosForm(part);
            out.typedName = entry ? entry->hostName : part;
            out.exactName = entry != nullptr;
            break;
        }
        parts.push_back(entry ? entry->name : dosForm(part));
        start = nullptr;
        typedPrefix += (entry ? entry->hostName : part) + hostPathSeparator;
        current = entry && (entry->attr & attrDirectory) ? walkDown(std::move(current), parts.back()) : nullptr;
        steppedDown = true;
        if (last) out.folder = true;
    }
    // The folder walked to stays in use for the listing that follows.
    if (current && steppedDown) current = keepWalked(std::move(current), drive, parts);
    out.dosPath = (start ? start->dosFolder : dosPathOf(drive, parts) + "\\") + name;
    if (relative) {
        out.hostPrefix = typedPrefix;
    } else {
        std::shared_ptr<WalkFolder> folder = current ? current : walkTo(drive, parts, parts.size());
        out.hostPrefix = folder ? folder->entryHostPrefix() : typedPrefix;
    }
    // A file named after a folder typed before it ("/" alone may be a host
    // path or an option's start, so it is left out).
    const size_t slash = components_.size() > 1 ? typed.rfind('/') : std::string::npos;
    const size_t backslash = components_.size() > 1 ? typed.rfind('\\') : std::string::npos;
    const size_t separator = slash == std::string::npos ? backslash : backslash == std::string::npos ? slash : std::max(slash, backslash);
    if (out.exactName && current && separator != std::string::npos && separator > 0 &&
        separator + 1 + out.typedName.size() == typed.size()) {
        if (!lastFolder_) lastFolder_ = std::make_unique<Folder>();
        lastFolder_->typed.assign(typed, 0, separator + 1);
        lastFolder_->dosFolder = out.dosPath.substr(0, out.dosPath.size() - name.size());
        lastFolder_->hostPrefix = out.hostPrefix;
        lastFolder_->fromCurrent = out.fromCurrent;
        lastFolder_->folder = current;
    }
    return out;
}

std::string hostFolderPath(const std::string& dosFolder) {
    std::shared_ptr<WalkFolder> folder = folderOfPath(dosFolder);
    return folder ? folder->folderHostPath() : std::string();
}
