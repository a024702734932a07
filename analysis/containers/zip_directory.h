// The member list of a ZIP archive from its central directory, and the small
// members that ZIP-based formats keep their kind and metadata in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/frame/context.h"

struct ZipMember {
    std::string name;
    uint16_t method = 0;
    uint64_t packed = 0;
    uint64_t original = 0;
    uint64_t localHeader = 0;  // file offset of the member's local header
};

// The members named by the central directory that the end record points to,
// at most zipNamesMax of them; empty when no end record is found in the last
// 64 KiB.
constexpr size_t zipNamesMax = 16384;
std::vector<ZipMember> zipCentralDirectory(AnalysisContext& ctx);

// What the central directory says of all its members: their count, their
// sizes (ZIP64 extra fields taking the place of 32-bit sizes of FFFFFFFFh),
// the highest method number (the real one behind AES) and the encryption.
// A directory beyond zipDirectoryBytesMax is read that far: its count is
// then the one its end record states, and its sizes are not complete.
struct ZipTotals {
    uint64_t members = 0;
    uint64_t packed = 0;
    uint64_t original = 0;
    uint16_t largestMethod = 0;
    bool zipCrypto = false;    // a member is encrypted the traditional way
    uint8_t aesStrength = 0;   // the strongest AES key of a member: 1, 2, 3 for 128, 192, 256 bits
    bool complete = true;      // every entry was read
};
constexpr uint64_t zipDirectoryBytesMax = 4 * 1024 * 1024;

// The members and the totals, from one pass over the central directory.
// False when there is no end record or no entry.
struct ZipDirectory {
    std::vector<ZipMember> members;  // the first zipNamesMax
    ZipTotals totals;
};
bool readZipDirectory(AnalysisContext& ctx, ZipDirectory& directory);
bool zipDirectoryTotals(AnalysisContext& ctx, ZipTotals& totals);

// The member with this name; nullptr when there is none.
const ZipMember* findZipMember(const std::vector<ZipMember>& members, const std::string& name);

// A stored or deflated member's bytes, at most inflatedMax of them; false
// when it is larger, packed otherwise, encrypted or broken.
bool readZipMember(AnalysisContext& ctx, const ZipMember& member, std::string& bytes);

// What a ZIP-based file is, from its member names and its "mimetype" member.
enum class ZipKind { plain, jar, apk, epub, odt, ods, odp, odg, docx, xlsx, pptx };
ZipKind zipKindOf(AnalysisContext& ctx, const std::vector<ZipMember>& members);
