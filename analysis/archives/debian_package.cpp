// Debian packages: the tar archive in their control member, unpacked in part.
#include "analysis/archives/debian_package.h"

#include <algorithm>

#include "analysis/frame/file_window.h"
#include "analysis/read/inflate.h"
#include "analysis/read/lzma.h"

namespace {

constexpr size_t tarBlock = 512;
constexpr size_t tarNameLength = 100;
constexpr size_t tarSize = 124;
// Bounds the walk, since a member of length zero advances it by only one block.
constexpr unsigned controlMembersMax = 64;
constexpr size_t controlUnpackedMax = 256 * 1024;

// Spaces are skipped wherever they stand, and any other non-octal character, such as the closing
// NUL, ends the number: "0000644" gives 420. An empty field gives 0. Twelve digits fill at most 36
// bits, so the value cannot overflow.
uint64_t octal(std::string_view field) {
    uint64_t value = 0;
    for (char c : field) {
        if (c == ' ') continue;
        if (c < '0' || c > '7') break;
        value = value * 8 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// The value of a "Key: value" line of a control file.
std::string field(std::string_view control, std::string_view key) {
    for (size_t at = 0; at < control.size();) {
        // A last line without a newline ends at the text's end.
        const size_t end = std::min(control.find('\n', at), control.size());
        const std::string_view line = control.substr(at, end - at);
        // The colon must follow the key directly, so "Package" does not match "Package-Type:". The
        // size test keeps line[key.size()] in range.
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':')
            return collapseBlanks(line.substr(key.size() + 1));
        at = end + 1;
    }
    return {};
}

}  // namespace

// Line counts are added to control.files, so pass a fresh DebianControl.
bool readDebianControl(AnalysisContext& ctx, uint64_t at, uint64_t size, std::string_view name, DebianControl& control) {
    const FileWindow packed = readWindow(ctx, at, static_cast<size_t>(std::min<uint64_t>(size, windowMax)));
    std::string tar;
    if (name == "control.tar") tar = packed.slice(0, packed.size());
    else if (name == "control.tar.gz") inflateGzipStart(packed.view(), controlUnpackedMax, tar);
    else if (name == "control.tar.xz") unpackXzStart(packed.view(), controlUnpackedMax, tar);
    else return false;
    // The members of the unpacked tar: "./control" holds the fields, "./md5sums" a line per file.
    const std::string_view bytes = tar;
    size_t position = 0;
    // position stays below bytes.size() after each step, so the subtraction cannot wrap.
    for (unsigned members = 0; members < controlMembersMax && bytes.size() - position >= tarBlock; ++members) {
        const std::string_view header = bytes.substr(position, tarBlock);
        std::string_view member = header.substr(0, std::min(header.find('\0'), tarNameLength));
        if (member.substr(0, 2) == "./") member.remove_prefix(2);
        // A "./" directory entry is also empty by now, but its header starts with '.', so the walk
        // goes on.
        if (member.empty() && header[0] == '\0') break;  // the end blocks
        const uint64_t length = octal(header.substr(tarSize, 12));
        const size_t dataAt = position + tarBlock;
        // Clipped to the bytes unpacked; length keeps the declared size for the test below.
        const std::string_view data = bytes.substr(dataAt, static_cast<size_t>(std::min<uint64_t>(length, bytes.size() - dataAt)));
        if (member == "control") {
            control.package = field(data, "Package");
            control.version = field(data, "Version");
        } else if (member == "md5sums" || member == "conffiles") {
            // md5sums names every file but the configuration files, which conffiles names.
            control.files += static_cast<uint64_t>(std::count(data.begin(), data.end(), '\n'));
            if (member == "md5sums") control.filesKnown = true;
            if (data.size() < length) control.filesPartial = true;
        }
        // Data is padded to whole blocks: a length of 700 advances 1024 bytes past dataAt.
        const uint64_t next = dataAt + (length + tarBlock - 1) / tarBlock * tarBlock;
        if (next >= bytes.size()) break;
        position = static_cast<size_t>(next);
    }
    return !control.package.empty();
}
