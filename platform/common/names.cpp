// Host names as DOS 8.3 names, and DOS wildcard matching on them.
#include <cstring>
#include <map>
#include <unordered_set>

#include "platform/common/layer.h"

namespace {

constexpr size_t baseMax = 8;
constexpr size_t extensionMax = 3;
constexpr size_t labelMax = baseMax + extensionMax;

// Characters DOS refuses in a name; control characters and the blank too.
bool allowedInName(uint8_t c) {
    if (c <= 0x20 || c == 0x7F) return false;
    return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

// The name as a valid 8.3 name in upper case, or empty when it is none.
std::string validShortName(const CodePageName& name) {
    if (!name.exact) return {};
    const std::string up = upperCaseCodePage(name.text);
    const size_t point = up.find('.');
    const std::string base = up.substr(0, point);
    const std::string ext = point == std::string::npos ? "" : up.substr(point + 1);
    if (base.empty() || base.size() > baseMax) return {};
    if (point != std::string::npos && (ext.empty() || ext.size() > extensionMax)) return {};
    for (char c : base + ext)
        if (!allowedInName(static_cast<uint8_t>(c))) return {};
    return up;
}

// A part of an alias: blanks and points dropped, every other character DOS
// refuses (control characters among them) as "_", at most `max` characters.
std::string aliasPart(const std::string& text, size_t max) {
    std::string out;
    for (char ch : text) {
        if (out.size() == max) break;
        const auto c = static_cast<uint8_t>(ch);
        if (c == ' ' || c == '.') continue;
        out.push_back(allowedInName(c) ? static_cast<char>(upperCaseCodePage(c)) : '_');
    }
    return out;
}

// The stem and extension of an alias, as the long-name aliases of DOS and
// Windows have them: leading points dropped, the extension after the last point.
void aliasStem(const CodePageName& name, std::string& stem, std::string& ext) {
    const std::string& text = name.text;
    size_t start = text.find_first_not_of('.');
    if (start == std::string::npos) start = text.size();
    const size_t lastPoint = text.rfind('.');
    const bool hasExt = lastPoint != std::string::npos && lastPoint >= start;
    stem = aliasPart(text.substr(start, hasExt ? lastPoint - start : std::string::npos), baseMax);
    ext = hasExt ? aliasPart(text.substr(lastPoint + 1), extensionMax) : "";
    // A name of blanks and points alone leaves nothing to build on.
    if (stem.empty()) stem = "_";
}

// The 11-character directory-entry form of a name or pattern: base and
// extension padded with blanks, "*" filling the rest of its part with "?".
std::string entryForm(const std::string& name) {
    std::string form(baseMax + extensionMax, ' ');
    const size_t point = name.find('.');
    auto fill = [&](const std::string& part, size_t at, size_t max) {
        for (size_t i = 0; i < part.size() && i < max; ++i) {
            if (part[i] == '*') {
                for (size_t k = i; k < max; ++k) form[at + k] = '?';
                return;
            }
            form[at + i] = static_cast<char>(upperCaseCodePage(static_cast<uint8_t>(part[i])));
        }
    };
    // "." and ".." are whole bases with no extension.
    if (name == "." || name == "..") {
        fill(name, 0, baseMax);
        return form;
    }
    fill(name.substr(0, point), 0, baseMax);
    if (point != std::string::npos) fill(name.substr(point + 1), baseMax, extensionMax);
    return form;
}

}  // namespace

std::vector<std::string> dosNamesOf(const std::vector<std::string>& hostNames,
                                    const std::vector<std::string>& volumeNames) {
    std::vector<std::string> dos(hostNames.size());
    std::vector<CodePageName> converted;
    converted.reserve(hostNames.size());
    std::unordered_set<std::string> taken;
    for (size_t i = 0; i < volumeNames.size() && i < hostNames.size(); ++i)
        if (!volumeNames[i].empty() && taken.insert(volumeNames[i]).second) dos[i] = volumeNames[i];
    for (size_t i = 0; i < hostNames.size(); ++i) {
        converted.push_back(hostNameToCodePage(hostNames[i]));
        if (!dos[i].empty()) continue;
        std::string shortName = validShortName(converted.back());
        // The first of names differing only in case keeps it; the others get aliases.
        if (!shortName.empty() && taken.insert(shortName).second) dos[i] = std::move(shortName);
    }
    // The next number to try per stem and extension, so that a folder of many
    // similar long names does not try every number again for each.
    std::map<std::pair<std::string, std::string>, unsigned> nextNumber;
    for (size_t i = 0; i < hostNames.size(); ++i) {
        if (!dos[i].empty()) continue;
        std::string stem, ext;
        aliasStem(converted[i], stem, ext);
        unsigned& n = nextNumber[{stem, ext}];
        if (n == 0) n = 1;
        // Ends: each entry takes one number, so a free one is at most the entry count away.
        for (;; ++n) {
            const std::string tail = "~" + std::to_string(n);
            std::string candidate = stem.substr(0, tail.size() < baseMax ? baseMax - tail.size() : 0) + tail;
            if (!ext.empty()) candidate += "." + ext;
            if (taken.insert(candidate).second) {
                dos[i] = std::move(candidate);
                ++n;
                break;
            }
        }
    }
    return dos;
}

bool matchesPattern(const std::string& pattern, const std::string& dosName) {
    const std::string p = entryForm(pattern);
    const std::string n = entryForm(dosName);
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}

std::string volumeLabelText(const std::string& hostLabel) {
    std::string label = hostNameToCodePage(hostLabel).text;
    for (char& c : label)
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = '_';
    if (label.size() > labelMax) label.resize(labelMax);
    return label;
}
