// Compressed files and 7-Zip archives made by their tools, in the layouts
// that leave a figure unknown or make a walk long: concatenated streams and
// frames, stream padding up to a gigabyte, packed and encrypted headers, and
// member lists beyond the bound of a walk. Each is checked against the
// tool's own listing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/counted_work.h"
#include "support/dos_names.h"
#include "support/run_program.h"
#include "support/tool_output.h"

namespace {

// The words of the first line that starts with `key`, the key left out; none when no line does.
std::vector<std::string> wordsAfter(const std::string& out, const std::string& key) {
    for (const std::string& line : linesOf(out))
        if (line.rfind(key, 0) == 0) return wordsOf(line.substr(key.size()));
    return {};
}

// A value of the listing of a tool, which the test cannot go on without.
std::string wordAfter(const std::string& out, const std::string& key, size_t k = 0) {
    const std::vector<std::string> words = wordsAfter(out, key);
    if (k < words.size()) return words[k];
    ADD_FAILURE() << "no line " << key << " in\n" << out;
    return "0";
}

std::string rightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The ratio as the listing rounds it, held at -99 for an archive twice its contents or more.
std::string ratio(long long original, long long packed) {
    const long long r = std::llround(100.0 - 100.0 * static_cast<double>(packed) / static_cast<double>(original));
    return std::to_string(std::max(r, -99LL));
}

std::string archiveInfo(const std::string& tag, const std::string& members, const std::string& percent,
                        const std::string& method) {
    return " " + tag + rightAligned(members, 4) + " Files" + rightAligned(percent, 4) + " % " + method;
}

// The listing's type and info columns of one file (after its name, size, date and time, which end
// four columns after the time's colon).
std::string infoColumns(const std::string& out, const std::string& dosName) {
    const size_t point = dosName.find('.');
    const std::string base = dosName.substr(0, point), ext = point == std::string::npos ? "" : dosName.substr(point + 1);
    const std::string start = base + std::string(9 - base.size(), ' ') + ext + std::string(4 - ext.size(), ' ');
    for (const std::string& line : outputLines(out))
        if (line.compare(0, start.size(), start) == 0) {
            const size_t colon = line.find(':', start.size());
            return colon != std::string::npos && line.size() > colon + 4 ? line.substr(colon + 4) : std::string();
        }
    ADD_FAILURE() << dosName << " is not listed in\n" << out;
    return {};
}

std::string sampleText(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + " of the sample text\n";
    return text;
}

constexpr long long oneGiB = 1LL << 30;

// The reads of a listing of an empty folder: what the program's start costs (its libraries, and a
// sanitizer's own reads in such a build), taken from the counts of a test.
ReadCount startReads() {
    TempTree empty;
    return readsOf({}, empty.path());
}

}  // namespace

TEST(PackedRealFiles, XzStreamsAndPaddingAgainstXzList) {
    REQUIRE_TOOLS("xz");
    TempTree tree;
    tree.file("notes.txt", sampleText(3000));
    const std::string dir = tree.path();
    shellOk(dir, "xz -k notes.txt && cat notes.txt.xz notes.txt.xz > two.xz");
    // Stream padding: zero bytes in fours, after a stream or between two.
    shellOk(dir, "cp notes.txt.xz tail.xz && head -c 65540 /dev/zero >> tail.xz");
    shellOk(dir, "(cat notes.txt.xz; head -c 4100 /dev/zero; cat notes.txt.xz) > between.xz");
    shellOk(dir, "xz -t tail.xz between.xz");
    const RunResult r = runVxdir({}, dir);
    ASSERT_EQ(r.code, 0);
    // xz --robot -l: the totals line holds streams, blocks, compressed and uncompressed size.
    for (const std::string file : {"notes.txt.xz", "two.xz", "tail.xz", "between.xz"}) {
        const std::string xz = shellOk(dir, "xz --robot -l " + file);
        EXPECT_EQ(infoColumns(r.out, dosNameOf(file)),
                  archiveInfo("XZ  ", wordAfter(xz, "totals"),
                              ratio(std::stoll(wordAfter(xz, "totals", 3)), std::stoll(wordAfter(xz, "totals", 2))), "LZMA2"))
            << file;
    }
}

TEST(PackedRealFiles, XzWithAGigabyteOfPaddingIsListedInAFewReads) {
    REQUIRE_TOOLS("xz", "strace");
    TempTree tree;
    tree.file("notes.txt", sampleText(3000));
    const std::string dir = tree.path();
    // Two streams with a gigabyte of padding after them, and two with it between them (sparse files).
    shellOk(dir, "xz -k notes.txt && cat notes.txt.xz notes.txt.xz > after.xz && truncate -s +1G after.xz");
    shellOk(dir, "cp notes.txt.xz between.xz && truncate -s +1G between.xz && cat notes.txt.xz >> between.xz");
    shellOk(dir, "rm notes.txt");
    const std::string one = shellOk(dir, "xz --robot -l notes.txt.xz");
    const long long streams = 2 * std::stoll(wordAfter(one, "totals")), original = 2 * std::stoll(wordAfter(one, "totals", 3));
    const ReadCount reads = readsOf({}, dir);
    for (const char* dosName : {"AFTER.XZ", "BETWEEN.XZ"})
        EXPECT_EQ(infoColumns(reads.out, dosName),
                  archiveInfo("XZ  ", std::to_string(streams), ratio(original, 2 * std::stoll(wordAfter(one, "totals", 2)) + oneGiB), "LZMA2"))
            << dosName;
    // Padding is not read through: probes double their distance to find its start, then halve it,
    // some forty reads of 4 KiB for a gigabyte; reading it in blocks of 64 KiB would take 16,384.
    const ReadCount start = startReads();
    EXPECT_LT(reads.calls - start.calls, 200u);
    EXPECT_LT(reads.bytes - start.bytes, 2u << 20);
}

TEST(PackedRealFiles, ZstdFramesAndSizesAgainstZstdList) {
    REQUIRE_TOOLS("zstd");
    TempTree tree;
    tree.file("notes.txt", sampleText(3000));
    const std::string dir = tree.path();
    shellOk(dir, "zstd -q -k notes.txt && cat notes.txt.zst notes.txt.zst > two.zst && zstd -q -c < notes.txt > piped.zst");
    const RunResult r = runVxdir({}, dir);
    ASSERT_EQ(r.code, 0);
    // zstd -lv: the frames, then each size with its unit and in bytes: "Compressed Size: 26.2 KiB (26870 B)".
    auto bytesOf = [](const std::string& listed, const std::string& key) { return std::stoll(wordAfter(listed, key, 2).substr(1)); };
    for (const std::string file : {"notes.txt.zst", "two.zst"}) {
        const std::string listed = shellOk(dir, "zstd -lv " + file);
        EXPECT_EQ(infoColumns(r.out, dosNameOf(file)),
                  archiveInfo("ZSTD", wordAfter(listed, "# Zstandard Frames:"),
                              ratio(bytesOf(listed, "Decompressed Size:"), bytesOf(listed, "Compressed Size:")), "Zstandard"))
            << file;
    }
    // A frame written into a pipe states no content size: zstd -l cannot tell it either.
    EXPECT_EQ(wordsAfter(shellOk(dir, "zstd -lv piped.zst"), "Decompressed Size:"), std::vector<std::string>{})
        << "zstd states a size for a piped frame";
    EXPECT_EQ(infoColumns(r.out, "PIPED.ZST"), archiveInfo("ZSTD", "1", "?", "Zstandard"));
}

TEST(PackedRealFiles, SevenZipPackedEncryptedAndOtherCodersAgainst7zList) {
    REQUIRE_TOOLS("7z");
    TempTree tree;
    tree.file("notes.txt", sampleText(3000));
    tree.file("small.txt", "tiny\n");
    tree.folder("sub");
    tree.file("sub/more.txt", "more\n");
    const std::string dir = tree.path();
    shellOk(dir, "7z a -bd -m0=lzma lzma.7z notes.txt small.txt sub >/dev/null");
    shellOk(dir, "7z a -bd -m0=bzip2 bzip2.7z notes.txt small.txt sub >/dev/null");
    shellOk(dir, "7z a -bd -pSECRET locked.7z notes.txt small.txt >/dev/null");
    shellOk(dir, "7z a -bd -pSECRET -mhe=on hidden.7z notes.txt small.txt >/dev/null");
    const RunResult r = runVxdir({}, dir);
    ASSERT_EQ(r.code, 0);
    // 7z l: the last line holds the date and time, the unpacked and packed totals, then "n files"; -slt names the coders.
    for (const auto& [file, dosName, method] : {std::tuple{"lzma.7z", "LZMA.7Z", "LZMA"}, std::tuple{"bzip2.7z", "BZIP2.7Z", "BZip2"},
                                                std::tuple{"locked.7z", "LOCKED.7Z", "LZMA2 encrypted"}}) {
        const std::vector<std::string> totals = wordsOf(linesOf(shellOk(dir, std::string("7z l -pSECRET ") + file)).back());
        const std::vector<std::string> coders = wordsAfter(shellOk(dir, std::string("7z l -slt -pSECRET ") + file), "Method = ");
        ASSERT_FALSE(coders.empty()) << file;
        const std::string data = coders[0].substr(0, coders[0].find(':'));
        const bool locked = coders.size() > 1 && coders[1].rfind("7zAES", 0) == 0;
        EXPECT_EQ(method, locked ? data + " encrypted" : data) << file;
        size_t files = 0;
        while (files < totals.size() && totals[files].rfind("files", 0) != 0) ++files;
        ASSERT_TRUE(files >= 3 && files < totals.size()) << "no totals in the listing of " << file;
        EXPECT_EQ(infoColumns(r.out, dosName),
                  archiveInfo("7Z  ", totals[files - 1], ratio(std::stoll(totals[files - 3]), std::stoll(totals[files - 2])), method))
            << file;
    }
    // Without the password 7z itself cannot list an encrypted header.
    int code = 0;
    commandOutput("cd '" + dir + "' && 7z l -p hidden.7z >/dev/null 2>&1", &code);
    EXPECT_NE(code, 0);
    EXPECT_EQ(infoColumns(r.out, "HIDDEN.7Z"), archiveInfo("7Z  ", "?", "?", "encrypted header"));
}

TEST(PackedRealFiles, ArArchiveBeyondTheWalksBoundShowsItsCountAsALeastOne) {
    REQUIRE_TOOLS("ar");
    TempTree tree;
    const std::string dir = tree.path();
    shellOk(dir, "for i in $(seq 1 2070); do echo $i > m$i.o; done && ar rc many.a m*.o && rm m*.o");
    const RunResult r = runVxdir({}, dir);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(linesOf(shellOk(dir, "ar t many.a")).size(), 2070u);
    EXPECT_EQ(infoColumns(r.out, "MANY.A"), " AR  2000+ Files   0 % Stored    ");
}

TEST(PackedRealFiles, ZipMethodsAndEncryptionAgainst7zList) {
    REQUIRE_TOOLS("zip", "7z");
    TempTree tree;
    tree.file("notes.txt", sampleText(3000));
    tree.file("small.txt", "tiny\n");
    const std::string dir = tree.path();
    shellOk(dir, "zip -q -P secret crypto.zip notes.txt small.txt");
    shellOk(dir, "7z a -bd -tzip -mem=AES256 -psecret aes.zip notes.txt small.txt >/dev/null");
    shellOk(dir, "7z a -bd -tzip -mem=AES128 -mm=BZip2 -psecret aesbzip2.zip notes.txt >/dev/null");
    for (const char* method : {"BZip2", "LZMA", "PPMd"})
        shellOk(dir, std::string("7z a -bd -tzip -mm=") + method + " " + method + ".zip notes.txt >/dev/null");
    const RunResult r = runVxdir({}, dir);
    ASSERT_EQ(r.code, 0);
    // 7z l -slt: "Method = AES-256 Deflate" per member, the cipher first when it is encrypted.
    const struct {
        std::string_view sevenZip, listed;
    } coders[] = {{"Deflate", "Deflated"}, {"BZip2", "BZip2"}, {"LZMA", "LZMA"}, {"PPMd", "PPMd"}};
    for (const char* file : {"crypto.zip", "aes.zip", "aesbzip2.zip", "BZip2.zip", "LZMA.zip", "PPMd.zip"}) {
        const std::string listed = shellOk(dir, std::string("7z l -slt -psecret ") + file);
        std::string coder, cipher;
        long long members = 0, original = 0, packed = 0;
        for (const std::string& line : linesOf(listed)) {
            if (line.rfind("Size = ", 0) == 0) ++members, original += std::stoll(line.substr(7));
            if (line.rfind("Packed Size = ", 0) == 0) packed += std::stoll(line.substr(14));
            if (line.rfind("Method = ", 0) != 0) continue;
            std::vector<std::string> words = wordsOf(line.substr(9));
            if (words.size() == 2) cipher = words[0];
            const std::string name = words.back().substr(0, words.back().find(':'));
            for (const auto& c : coders)
                if (name == c.sevenZip) coder = c.listed;
        }
        ASSERT_FALSE(coder.empty()) << listed;
        std::string method = cipher.empty() ? coder + std::string(10 - coder.size(), ' ') : coder + " " + cipher;
        EXPECT_EQ(infoColumns(r.out, dosNameOf(file)),
                  archiveInfo("ZIP ", std::to_string(members), ratio(original, packed), method))
            << file;
    }
}

TEST(PackedRealFiles, SparseTarMembersCountTheirRealSizeAgainstTarList) {
    REQUIRE_TOOLS("tar", "truncate", "dd");
    TempTree tree;
    const std::string dir = tree.path();
    // 52 MB with ten stretches of data: GNU's header holds four of them, the rest of its map takes a block of its own.
    shellOk(dir, "truncate -s 52M sparse.img && for k in 1 2 3 4 5 6 7 8 9 10; do "
                 "printf data | dd of=sparse.img bs=1 seek=$((k * 5000000)) conv=notrunc 2>/dev/null; done && echo x > small.txt");
    shellOk(dir, "tar --sparse --format=gnu -cf gnu.tar sparse.img small.txt");
    for (const char* version : {"0.0", "0.1", "1.0"})
        shellOk(dir, std::string("tar --sparse --format=pax --sparse-version=") + version + " -cf pax" + version + ".tar sparse.img small.txt");
    const RunResult r = runVxdir({}, dir);
    ASSERT_EQ(r.code, 0);
    for (const auto& [file, format] : {std::pair{"gnu.tar", "GNU   "}, std::pair{"pax0.0.tar", "pax   "},
                                       std::pair{"pax0.1.tar", "pax   "}, std::pair{"pax1.0.tar", "pax   "}}) {
        const std::string dosName = dosNameOf(file);
        // tar tv: one line per member, its (real) size in the third column.
        long long count = 0, total = 0;
        for (const std::string& line : linesOf(shellOk(dir, std::string("tar tvf ") + file))) {
            ++count;
            total += std::stoll(wordsOf(line).at(2));
        }
        EXPECT_EQ(count, 2) << file;
        std::string size = std::to_string((total + 1023) / 1024);
        size = std::to_string((std::stoll(size) + 1023) / 1024) + "M";  // beyond 9999 K the size shows in MiB
        EXPECT_EQ(infoColumns(r.out, dosName), archiveInfo("TAR ", std::to_string(count), "0", format + size)) << file;
    }
}

TEST(PackedRealFiles, TarWalkReadsItsHeadersNotTheMembersBetweenThem) {
    REQUIRE_TOOLS("tar", "strace");
    TempTree tree;
    const std::string dir = tree.path();
    // Forty members of 5,000 to 8,900 bytes, a little more than the first block each.
    shellOk(dir, "mkdir m && for k in $(seq 50 89); do head -c $((k * 100)) /dev/zero > m/f$k; done && tar --format=ustar -cf m.tar m && rm -r m");
    const ReadCount reads = readsOf({}, dir);
    const long long members = static_cast<long long>(linesOf(shellOk(dir, "tar tf m.tar")).size());
    EXPECT_EQ(infoColumns(reads.out, "M.TAR"), archiveInfo("TAR ", std::to_string(members), "0", "ustar 272K"));  // 278,000 bytes
    // A block of 4 KiB for each header; blocks that doubled as the walk went on read the whole 317 KB.
    EXPECT_LT(reads.bytes - startReads().bytes, static_cast<uint64_t>(members + 4) * 4096);
}

// Members far larger than a block: each jump to the next header reads that
// header, not a block of the member after it.
TEST(PackedRealFiles, TarWalkOverLargeMembersReadsLittleMoreThanTheHeaders) {
    REQUIRE_TOOLS("tar", "strace");
    TempTree tree;
    const std::string dir = tree.path();
    // Sixty members of 20,000 to 79,000 bytes.
    shellOk(dir, "mkdir m && for k in $(seq 20 79); do head -c $((k * 1000)) /dev/zero > m/f$k; done && tar --format=ustar -cf m.tar m && rm -r m");
    const ReadCount reads = readsOf({}, dir);
    const long long members = static_cast<long long>(linesOf(shellOk(dir, "tar tf m.tar")).size());
    // The members' bytes as tar tv gives them, shown in KiB rounded up.
    const long long bytes = std::stoll(shellOk(dir, "tar tvf m.tar | awk '{s += $3} END {print s}'"));
    EXPECT_EQ(infoColumns(reads.out, "M.TAR"),
              archiveInfo("TAR ", std::to_string(members), "0", "ustar " + std::to_string((bytes + 1023) / 1024) + "K"));
    // A 512-byte header each, and the first block; a block of 4 KiB per header would read 250 KB.
    EXPECT_LT(reads.bytes - startReads().bytes, static_cast<uint64_t>(members) * 1024 + 4096);
}

TEST(PackedRealFiles, ArArchiveOfTextIsAnArchiveUnderAnyNameWithExtraTests) {
    REQUIRE_TOOLS("ar");
    TempTree tree;
    const std::string dir = tree.path();
    tree.file("notes.txt", sampleText(20));
    shellOk(dir, "ar rc texts.ar notes.txt && cp texts.ar texts && rm notes.txt");
    const RunResult r = runVxdir({"/XX"}, dir);
    ASSERT_EQ(r.code, 0);
    const std::string members = std::to_string(linesOf(shellOk(dir, "ar t texts.ar")).size());
    for (const char* dosName : {"TEXTS.AR", "TEXTS"})
        EXPECT_EQ(infoColumns(r.out, dosName), archiveInfo("AR  ", members, "0", "Stored    ")) << dosName;
}

TEST(PackedRealFiles, RpmPackageAgainstRpmQuery) {
    REQUIRE_TOOLS("rpmbuild", "rpm", "rpm2cpio");
    TempTree tree;
    const std::string dir = tree.path();
    // Two files and 2,000 more: a main header of some 300 KB, beyond any one window of the analysis.
    tree.file("t.spec", "Name: tools\nVersion: 1.2\nRelease: 3\nSummary: t\nLicense: MIT\nBuildArch: noarch\n"
                        "%description\nt\n%install\nmkdir -p %{buildroot}/usr/share/t %{buildroot}/usr/share/many\n"
                        "seq 1 3000 > %{buildroot}/usr/share/t/a.txt\necho b > %{buildroot}/usr/share/t/b.txt\n"
                        "for i in $(seq 1 2000); do echo $i > %{buildroot}/usr/share/many/file_$i.txt; done\n"
                        "%files\n/usr/share/t/a.txt\n/usr/share/t/b.txt\n/usr/share/many/*\n");
    shellOk(dir, "rpmbuild -bb --define '_topdir " + dir + "/top' --define '_binary_payload w9.xzdio' t.spec >/dev/null && "
                 "cp top/RPMS/noarch/*.rpm tools.rpm && rm -r top t.spec");
    const RunResult r = runVxdir({}, dir);
    ASSERT_EQ(r.code, 0);
    const std::vector<std::string> q =
        wordsOf(shellOk(dir, "rpm -qp --qf '%{NAME} %{VERSION}-%{RELEASE} %{ARCH} %{SIGSIZE}\\n' tools.rpm"));
    ASSERT_EQ(q.size(), 4u);
    const std::string files = std::to_string(linesOf(shellOk(dir, "rpm -qpl tools.rpm")).size());
    const long long unpacked = std::stoll(shellOk(dir, "rpm2cpio tools.rpm | wc -c"));
    // The xz payload follows the headers, which SIGSIZE counts with it from their start.
    std::ifstream in(tree.at("tools.rpm"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t payload = bytes.find(std::string("\xFD" "7zXZ\0", 6), bytes.size() - std::stoull(q[3]));
    ASSERT_NE(payload, std::string::npos);
    EXPECT_EQ(infoColumns(r.out, "TOOLS.RPM"),
              archiveInfo("RPM ", files, ratio(unpacked, static_cast<long long>(bytes.size() - payload)), q[0] + " " + q[1] + " " + q[2]));
}

TEST(PackedRealFiles, LzopFilesAgainstLzopList) {
    REQUIRE_TOOLS("lzop");
    TempTree tree;
    tree.file("notes.txt", sampleText(3000));
    const std::string dir = tree.path();
    // Several blocks of 256 KiB, the fast and the best method; piped in, with no name.
    shellOk(dir, "for k in 1 2 3 4 5 6 7 8 9 10 11 12; do cat notes.txt; done > long.txt && lzop -1 long.txt && lzop -9 notes.txt && "
                 "lzop -c < notes.txt > piped.lzo");
    const RunResult r = runVxdir({}, dir);
    ASSERT_EQ(r.code, 0);
    // lzop -l: method, compressed and uncompressed size, ratio, name.
    for (const std::string file : {"long.txt.lzo", "notes.txt.lzo", "piped.lzo"}) {
        const std::string dosName = dosNameOf(file);
        const std::vector<std::string> w = wordsOf(linesOf(shellOk(dir, std::string("lzop -l ") + file)).at(1));
        ASSERT_GE(w.size(), 3u) << file;
        EXPECT_EQ(infoColumns(r.out, dosName), archiveInfo("LZO ", "1", ratio(std::stoll(w[2]), std::stoll(w[1])), w[0])) << file;
    }
}

TEST(PackedRealFiles, CabinetReadsItsFileListNotTheDataAfterIt) {
    REQUIRE_TOOLS("gcab", "strace");
    TempTree tree;
    tree.file("notes.txt", sampleText(3000));
    tree.file("more.txt", sampleText(2000));
    const std::string dir = tree.path();
    shellOk(dir, "head -c 200000 /dev/urandom > noise.bin && gcab -c -z notes.cab notes.txt more.txt noise.bin && "
                 "rm notes.txt more.txt noise.bin");
    const ReadCount reads = readsOf({}, dir);
    // gcab -l: a line per file.
    const std::string files = std::to_string(linesOf(shellOk(dir, "gcab -l notes.cab")).size());
    EXPECT_EQ(infoColumns(reads.out, "NOTES.CAB").substr(0, 15), " CAB " + rightAligned(files, 4) + " Files");
    // A few KiB for the header and the list of three files; a window of 64 KiB for the list read the
    // packed data after it too.
    EXPECT_LT(reads.bytes - startReads().bytes, 16u * 1024);
}
