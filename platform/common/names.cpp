// Host names as DOS 8.3 names, and DOS wildcard matching on them.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/common/layer.h"

namespace {

constexpr size_t baseMax = 8;
constexpr size_t extensionMax = 3;
constexpr size_t labelMax = baseMax + extensionMax;

// Characters DOS refuses in a name; control characters and the blank too.
constexpr std::array<bool, 256> refusedInName = [] {
    std::array<bool, 256> refused{};
    for (size_t c = 0; c <= 0x20; ++c) refused[c] = true;
    refused[0x7F] = true;
    for (char c : std::string_view("\"*+,./:;<=>?[\\]|")) refused[static_cast<uint8_t>(c)] = true;
    return refused;
}();

bool allowedInName(uint8_t c) { return !refusedInName[c]; }

// The name as a valid 8.3 name in upper case, or empty when it is none.
std::string validShortName(const CodePageName& name) {
    if (!name.exact) return {};
    std::string up = upperCaseCodePage(name.text);
    const size_t point = up.find('.');
    const size_t baseLength = point == std::string::npos ? up.size() : point;
    const size_t extLength = point == std::string::npos ? 0 : up.size() - point - 1;
    if (baseLength == 0 || baseLength > baseMax) return {};
    if (point != std::string::npos && (extLength == 0 || extLength > extensionMax)) return {};
    // Every character but the point between base and extension; a second point fails.
    for (size_t i = 0; i < up.size(); ++i)
        if (i != point && !allowedInName(static_cast<uint8_t>(up[i]))) return {};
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

// The DOS names taken in a folder, as indices of the names, which stay in
// place: a table of open addressing in one block, four bytes a slot, where a
// set would allocate a node for every name of a folder of millions and leave
// those nodes to the allocator once freed.
class TakenNames {
public:
    TakenNames(const std::vector<std::string>& names) : names_(names) {
        size_t size = minSlots;
        while (size < names.size() * slotsPerName) size *= 2;
        slots_.assign(size, empty);
    }

    // False when the name of index i is taken already.
    bool insert(size_t i) {
        const std::string_view name = names_[i];
        const size_t mask = slots_.size() - 1;
        for (size_t at = std::hash<std::string_view>{}(name) & mask;; at = (at + 1) & mask) {
            if (slots_[at] == empty) {
                slots_[at] = static_cast<uint32_t>(i);
                return true;
            }
            if (names_[slots_[at]] == name) return false;
        }
    }

private:
    static constexpr uint32_t empty = UINT32_MAX;
    static constexpr size_t minSlots = 16;
    static constexpr size_t slotsPerName = 2;  // at most half full: probes stay short
    const std::vector<std::string>& names_;
    std::vector<uint32_t> slots_;
};

}  // namespace

std::vector<std::string> dosNamesOf(const std::vector<std::string>& hostNames,
                                    const std::vector<std::string>& volumeNames) {
    return dosNamesOf(std::vector<std::string_view>(hostNames.begin(), hostNames.end()), volumeNames);
}

std::vector<std::string> dosNamesOf(const std::vector<std::string_view>& hostNames,
                                    const std::vector<std::string>& volumeNames) {
    std::vector<std::string> dos(hostNames.size());
    TakenNames taken(dos);
    for (size_t i = 0; i < volumeNames.size() && i < hostNames.size(); ++i) {
        dos[i] = volumeNames[i];
        if (!dos[i].empty() && !taken.insert(i)) dos[i].clear();
    }
    for (size_t i = 0; i < hostNames.size(); ++i) {
        if (!dos[i].empty()) continue;
        dos[i] = validShortName(hostNameToCodePage(std::string(hostNames[i])));
        // The first of names differing only in case keeps it; the others get aliases.
        if (!dos[i].empty() && !taken.insert(i)) dos[i].clear();
    }
    // Each alias takes the lowest number free for its leading characters. The
    // numbers below the next one to try are all taken, per leading characters
    // (as many as the number leaves room for) and extension: so many long
    // names that share their first characters take one try each, not a try
    // for every alias before them.
    std::unordered_map<std::string, unsigned> nextNumber;
    for (size_t i = 0; i < hostNames.size(); ++i) {
        if (!dos[i].empty()) continue;
        std::string stem, ext;
        aliasStem(hostNameToCodePage(std::string(hostNames[i])), stem, ext);
        // Ends: n only grows, and each number tried and taken raises its counter for good.
        for (unsigned n = 1;;) {
            const std::string tail = "~" + std::to_string(n);
            const std::string prefix = stem.substr(0, tail.size() < baseMax ? baseMax - tail.size() : 0);
            unsigned& next = nextNumber[prefix + "." + ext];
            if (next > n) {
                n = next;
                continue;
            }
            dos[i] = prefix + tail;
            if (!ext.empty()) dos[i] += "." + ext;
            next = n + 1;
            if (taken.insert(i)) break;
            ++n;
        }
    }
    return dos;
}

std::string plainShortName(const std::string& hostName) {
    for (char c : hostName)
        if (static_cast<uint8_t>(c) >= 0x80) return {};
    return validShortName(CodePageName{hostName, true});
}

std::vector<std::string> caseVariants(const std::string& upperName) {
    std::vector<size_t> letters;
    for (size_t i = 0; i < upperName.size(); ++i)
        if (upperName[i] >= 'A' && upperName[i] <= 'Z') letters.push_back(i);
    // The first letter is the highest bit: counting up goes in byte order,
    // as an upper-case letter comes before its lower case.
    const size_t count = size_t{1} << letters.size();
    std::vector<std::string> variants(count, upperName);
    for (size_t mask = 0; mask < count; ++mask)
        for (size_t k = 0; k < letters.size(); ++k)
            if (mask >> (letters.size() - 1 - k) & 1) variants[mask][letters[k]] += 'a' - 'A';
    return variants;
}

bool matchesPattern(const std::string& pattern, const std::string& dosName) {
    const std::string p = entryForm(pattern);
    const std::string n = entryForm(dosName);
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}

bool matchesEveryName(const std::string& pattern) { return entryForm(pattern).find_first_not_of('?') == std::string::npos; }

std::string volumeLabelText(const std::string& hostLabel) {
    std::string label = hostNameToCodePage(hostLabel).text;
    for (char& c : label)
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = '_';
    if (label.size() > labelMax) label.resize(labelMax);
    return label;
}
