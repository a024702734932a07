// Host names as DOS 8.3 names, and DOS wildcard matching on them.
#include <algorithm>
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

// The upper-case form of each byte below 80h that DOS takes in a name, 0
// for those it refuses: a name is checked and upper-cased by one look each.
constexpr std::array<uint8_t, 0x80> asciiInName = [] {
    std::array<uint8_t, 0x80> upper{};
    for (size_t c = 0; c < upper.size(); ++c)
        if (!refusedInName[c]) upper[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return upper;
}();

// The name as a valid 8.3 name in upper case, or empty when it is none (or,
// without `highBytes`, when it holds a byte from 80h up): one pass over it,
// as each name named on a command line asks.
std::string validShortName(std::string_view text, bool highBytes = true) {
    if (text.empty() || text.size() > labelMax + 1) return {};
    char up[labelMax + 1];
    size_t point = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        // Every character but the point between base and extension; a second point fails.
        if (c == '.' && point == std::string_view::npos) {
            point = i;
            up[i] = '.';
            continue;
        }
        if (c >= 0x80 && !highBytes) return {};
        const uint8_t upper = c < 0x80 ? asciiInName[c] : upperCaseCodePage(c);
        if (upper == 0 || !allowedInName(upper)) return {};
        up[i] = static_cast<char>(upper);
    }
    const size_t baseLength = point == std::string_view::npos ? text.size() : point;
    const size_t extLength = point == std::string_view::npos ? 0 : text.size() - point - 1;
    if (baseLength == 0 || baseLength > baseMax) return {};
    if (point != std::string_view::npos && (extLength == 0 || extLength > extensionMax)) return {};
    return std::string(up, text.size());
}

// A part of an alias: blanks and points dropped, every other character DOS
// refuses (control characters among them) as "_", at most `max` characters
// into out; returns how many.
size_t aliasPart(std::string_view text, size_t max, char* out) {
    size_t n = 0;
    for (char ch : text) {
        if (n == max) break;
        const auto c = static_cast<uint8_t>(ch);
        if (c == ' ' || c == '.') continue;
        out[n++] = allowedInName(c) ? static_cast<char>(upperCaseCodePage(c)) : '_';
    }
    return n;
}

// An alias is the first characters of the name, four hexadecimal digits of
// a hash of the whole host name, "~", a number and the extension, as
// long-name file systems make them: "report_final.txt" is RE3D2A~1.TXT
// whatever else the folder holds. Only names whose first characters,
// extension and hash are all the same take the numbers after 1.
constexpr size_t aliasLeadMax = 2;
constexpr size_t hashDigits = 4;
constexpr size_t aliasBaseMax = aliasLeadMax + hashDigits;
constexpr unsigned maxAliasNumber = 9999999;  // "~" and seven digits fill the base

// FNV-1a over the bytes of the host name, folded to 16 bits.
uint16_t nameHash(std::string_view hostName) {
    uint32_t h = 2166136261u;
    for (char c : hostName) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return static_cast<uint16_t>(h ^ (h >> 16));
}

// The parts an alias is made of: its base (lead and hash) and its extension,
// as the long-name aliases of DOS and Windows take them: leading points
// dropped, the extension after the last point.
struct AliasParts {
    char base[aliasBaseMax];
    size_t baseLength = 0;
    char ext[extensionMax];
    size_t extLength = 0;
};

AliasParts aliasParts(std::string_view text, std::string_view hostName) {
    AliasParts a;
    size_t start = text.find_first_not_of('.');
    if (start == std::string_view::npos) start = text.size();
    const size_t lastPoint = text.rfind('.');
    const bool hasExt = lastPoint != std::string_view::npos && lastPoint >= start;
    a.baseLength = aliasPart(text.substr(start, hasExt ? lastPoint - start : std::string_view::npos), aliasLeadMax, a.base);
    // A name of blanks and points alone leaves nothing to build on.
    if (a.baseLength == 0) a.base[a.baseLength++] = '_';
    if (hasExt) a.extLength = aliasPart(text.substr(lastPoint + 1), extensionMax, a.ext);
    static constexpr char hex[] = "0123456789ABCDEF";
    const uint16_t hash = nameHash(hostName);
    for (size_t k = 0; k < hashDigits; ++k) a.base[a.baseLength++] = hex[hash >> (4 * (hashDigits - 1 - k)) & 0xF];
    return a;
}

// The alias of number n: as much of the base as "~n" leaves room for.
std::string aliasNumbered(const AliasParts& a, unsigned n) {
    char tail[baseMax + 1];
    size_t tailLength = 0;
    for (unsigned rest = n; rest > 0 && tailLength + 1 < baseMax; rest /= 10) tail[tailLength++] = static_cast<char>('0' + rest % 10);
    char out[labelMax + 1];
    size_t length = std::min(a.baseLength, baseMax - 1 - tailLength);
    std::copy(a.base, a.base + length, out);
    out[length++] = '~';
    while (tailLength > 0) out[length++] = tail[--tailLength];
    if (a.extLength > 0) {
        out[length++] = '.';
        for (size_t k = 0; k < a.extLength; ++k) out[length++] = a.ext[k];
    }
    return std::string(out, length);
}

// Which of the host names that share a valid 8.3 name it belongs to: the
// one that is that name itself, else its lower-case form, else the first of
// the others in byte order. So an upper- or lower-case name's claim is
// settled by asking for at most one other name, never by the listing.
enum CaseClaim : uint8_t { claimUpper, claimLower, claimOther, claimNone };

CaseClaim caseClaim(std::string_view hostName, const std::string& dosName) {
    if (dosName.empty()) return claimNone;
    if (hostName == dosName) return claimUpper;
    if (hostName.size() != dosName.size()) return claimOther;
    for (size_t i = 0; i < hostName.size(); ++i) {
        const char d = dosName[i];
        const char lower = d >= 'A' && d <= 'Z' ? static_cast<char>(d - 'A' + 'a') : d;
        if (hostName[i] != lower) return claimOther;
    }
    return claimLower;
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
    // Names in ASCII, most of them, stand as they are in the code page.
    const auto codePageText = [&](size_t i, std::string& converted, bool& exact) -> std::string_view {
        exact = true;
        if (!holdsHighBytes(hostNames[i])) return hostNames[i];
        CodePageName name = hostNameToCodePage(std::string(hostNames[i]));
        exact = name.exact;
        converted = std::move(name.text);
        return converted;
    };
    std::vector<uint8_t> claim(hostNames.size(), claimNone);
    std::string converted;
    for (size_t i = 0; i < hostNames.size(); ++i) {
        if (!dos[i].empty()) continue;
        bool exact = true;
        const std::string_view text = codePageText(i, converted, exact);
        if (exact) dos[i] = validShortName(text);
        claim[i] = caseClaim(hostNames[i], dos[i]);
    }
    // Of names equal but for case the upper-case one keeps the name, then
    // the lower-case one, then the first other; the rest get aliases.
    for (uint8_t round : {claimUpper, claimLower, claimOther})
        for (size_t i = 0; i < hostNames.size(); ++i)
            if (claim[i] == round && !taken.insert(i)) dos[i].clear();
    // The numbers after 1 are rare: only names whose bases and extensions
    // are the same need them. The next number to try per base and extension
    // makes many such names take one try each, not one for every name before them.
    std::unordered_map<std::string, unsigned> nextNumber;
    for (size_t i = 0; i < hostNames.size(); ++i) {
        if (!dos[i].empty()) continue;
        bool exact = true;
        const AliasParts parts = aliasParts(codePageText(i, converted, exact), hostNames[i]);
        dos[i] = aliasNumbered(parts, 1);
        if (taken.insert(i)) continue;
        unsigned& next = nextNumber[aliasNumbered(parts, 0)];
        // Ends: the numbers tried only grow, and a folder holds fewer names
        // than seven digits number (past them the last one tried stays).
        for (unsigned n = std::max(next, 2u); n <= maxAliasNumber; ++n) {
            dos[i] = aliasNumbered(parts, n);
            if (taken.insert(i)) {
                next = n + 1;
                break;
            }
        }
    }
    return dos;
}

std::string plainShortName(const std::string& hostName) {
    return validShortName(std::string_view(hostName), false);
}

bool claimsAsUpperCase(const std::string& hostName, const std::string& dosName) {
    return !dosName.empty() && hostName == dosName;
}

bool claimsAsLowerCase(const std::string& hostName, const std::string& dosName) {
    return caseClaim(hostName, dosName) == claimLower;
}

bool isValidShortName(const std::string& hostName) {
    const CodePageName name = hostNameToCodePage(hostName);
    return name.exact && !validShortName(name.text).empty();
}

std::string hostNameInCodePage(const std::string& hostName) { return hostNameToCodePage(hostName).text; }

std::string lowerCaseAscii(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool matchesPattern(const std::string& pattern, const std::string& dosName) {
    const std::string p = entryForm(pattern);
    const std::string n = entryForm(dosName);
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}

bool matchesEveryName(const std::string& pattern) { return entryForm(pattern).find_first_not_of('?') == std::string::npos; }

namespace {

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The bytes of the character that starts at i: a UTF-8 sequence is one
// character for "?", any other byte is one on its own.
size_t characterLength(std::string_view text, size_t i) {
    size_t end = i + 1;
    if (static_cast<uint8_t>(text[i]) >= 0xC0)
        while (end < text.size() && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) ++end;
    return end - i;
}

// "*" any run of characters, "?" one character, letters regardless of case.
// A failed match goes back only to the last "*": at most pattern times name steps.
bool wildcardMatches(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += characterLength(name, n);
        } else if (p < pattern.size() && upperAscii(pattern[p]) == upperAscii(name[n])) {
            ++p;
            ++n;
        } else if (starP == std::string_view::npos) {
            return false;
        } else {
            p = starP;
            starN += characterLength(name, starN);
            n = starN;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// A pattern whose base and extension fit 8 and 3 characters, which the DOS
// name matches in its directory-entry form.
bool fitsShortForm(std::string_view pattern) {
    const size_t point = pattern.find('.');
    if (point == std::string_view::npos) return pattern.size() <= baseMax;
    return point <= baseMax && pattern.size() - point - 1 <= extensionMax &&
           pattern.find('.', point + 1) == std::string_view::npos;
}

}  // namespace

bool matchesTyped(std::string_view pattern, std::string_view name) {
    // As "READ.*" and "READ." in DOS: ".*" at the end also matches no
    // extension, "." at the end only that.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        wildcardMatches(pattern.substr(0, pattern.size() - 2), name))
        return true;
    if (pattern.size() >= 2 && pattern.back() == '.' && pattern[pattern.size() - 2] != '.')
        return name.find('.') == std::string_view::npos && wildcardMatches(pattern.substr(0, pattern.size() - 1), name);
    return wildcardMatches(pattern, name);
}

bool matchesName(const NamePattern& pattern, const std::string& dosName, std::string_view hostName) {
    if (pattern.host.empty() || fitsShortForm(pattern.host)) {
        if (matchesPattern(pattern.dos, dosName)) return true;
    } else if (matchesTyped(pattern.host, dosName)) {
        return true;
    }
    return !pattern.host.empty() && matchesTyped(pattern.host, hostName);
}

// A loop rather than find_first_of, which scans the two wildcards once per character.
bool holdsWildcard(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c == '*' || c == '?'; });
}

std::string volumeLabelText(const std::string& hostLabel) {
    std::string label = hostNameToCodePage(hostLabel).text;
    for (char& c : label)
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = '_';
    if (label.size() > labelMax) label.resize(labelMax);
    return label;
}
