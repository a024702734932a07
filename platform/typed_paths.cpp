// Paths as a user types them: DOS paths with drive letters, 8.3 names and
// aliases, and host paths with the names a shell shows, resolved against
// the host folders one component at a time.
#include <sys/stat.h>

#include "platform/host.h"

namespace {

bool isSeparator(char c, bool hostPath) { return c == '/' || (!hostPath && c == '\\'); }

std::vector<std::string> typedComponents(const std::string& path, bool hostPath) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (!isSeparator(c, hostPath)) {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    if (!part.empty()) parts.push_back(part);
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
HostEntry* typedEntry(HostFolder& folder, const std::string& typed) {
    if (HostEntry* exact = folder.findHost(typed)) return exact;
    if (HostEntry* dos = folder.findDos(dosForm(typed))) return dos;
    const std::string key = folded(typed);
    HostEntry* found = nullptr;
    for (HostEntry& entry : folder.entries) {
        if (folded(entry.host) != key) continue;
        if (found) return nullptr;  // two names match: neither is meant
        found = &entry;
    }
    return found;
}

bool isFolderEntry(HostFolder& folder, HostEntry& entry) {
    return entryInfo(folder, entry) && (entry.info.attr & attrDirectory);
}

std::vector<std::string> splitDosFolder(const std::string& folder) {
    return typedComponents(folder, false);
}

std::string dosPathOf(char drive, const std::vector<std::string>& parts) {
    std::string path{drive, ':'};
    for (const std::string& part : parts) path += "\\" + part;
    return path;
}

}  // namespace

std::string typedInCodePage(const std::string& typed) {
    std::string converted;
    return localeIsUtf8() && utf8ToCodePage(typed, converted) ? converted : typed;
}

bool isHostPathParameter(const std::string& param) {
    if (param.empty() || param[0] != '/') return false;
    struct stat st{};
    return param == "/" || param.find('/', 1) != std::string::npos || lstat(param.c_str(), &st) == 0;
}

TypedPath resolveTypedPath(const std::string& typed) {
    const bool hostPath = isHostPathParameter(typed);
    char drive = 0;
    std::vector<std::string> parts;  // the DOS components from the drive's folder
    std::vector<std::string> typedParts;
    bool relative = false;
    bool fromCurrent = false;
    if (hostPath) {
        drive = driveOfHostPath(normalHostPath(typed), typedParts);
    } else {
        std::string rest = typed;
        if (rest.size() >= 2 && rest[1] == ':') {
            drive = static_cast<char>(upperCaseCodePage(static_cast<uint8_t>(rest[0])));
            rest.erase(0, 2);
        } else {
            drive = currentDrive();
            relative = true;
        }
        fromCurrent = rest.empty() || !isSeparator(rest[0], false);
        if (fromCurrent) parts = splitDosFolder(currentDirectory(drive));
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
    for (size_t i = 0; i < typedParts.size(); ++i) {
        const std::string& part = typedParts[i];
        const bool last = i + 1 == typedParts.size();
        if (part == "." || part == "..") {
            if (part == ".." && !parts.empty()) parts.pop_back();
            if (parts.size() < missingFrom) missingFrom = std::string::npos;
            typedPrefix += part + "/";
            if (last) out.folder = true;
            continue;
        }
        std::shared_ptr<HostFolder> folder =
            parts.size() >= missingFrom ? nullptr : folderAt(drive, parts, parts.size());
        if (!folder && missingFrom == std::string::npos) missingFrom = parts.size();
        HostEntry* entry = folder && folder->readable ? typedEntry(*folder, part) : nullptr;
        if (last && !out.folder && !(entry && isFolderEntry(*folder, *entry))) {
            // The name or pattern to search for in the folder.
            name = entry ? entry->dos : dosForm(part);
            break;
        }
        parts.push_back(entry ? entry->dos : dosForm(part));
        typedPrefix += (entry ? entry->host : part) + "/";
        if (last) out.folder = true;
    }
    out.dosPath = dosPathOf(drive, parts) + "\\" + name;
    if (relative) {
        out.hostPrefix = typedPrefix;
    } else {
        std::shared_ptr<HostFolder> folder = folderAt(drive, parts, parts.size());
        out.hostPrefix = folder ? childPath(folder->hostPath, "") : typedPrefix;
    }
    return out;
}

std::string hostFolderPath(const std::string& dosFolder) {
    char drive = 0;
    std::vector<std::string> parts;
    if (!splitDosPath(dosFolder, drive, parts)) return {};
    std::shared_ptr<HostFolder> folder = folderAt(drive, parts, parts.size());
    return folder ? folder->hostPath : std::string();
}
