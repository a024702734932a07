// Formats that no free tool writes (RAR 5, ACE, Amiga disks, Mach-O,
// DEX, .NET, binary EPS headers, PSF 2), and the bounds every walk and
// inflation keeps, on fixtures built in code from the formats' descriptions.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/entry.h"
#include "listing/catalog.h"
#include "support/analysis_harness.h"

namespace {

// --- RAR 5 ---------------------------------------------------------------------

// A RAR 5 number: seven bits a byte, the low group first.
void vint(Bytes& b, uint64_t v) {
    // The loop body runs before the test, so zero still gives one byte. 1000 gives two: 0xE8 (low
    // group 0x68 with the continuation bit), then 0x07.
    do {
        uint8_t x = v & 0x7F;
        v >>= 7;
        if (v) x |= 0x80;
        b.u8(x);
    } while (v);
}

// A block: CRC, header size, type, flags, the extra and data sizes when present, the
// type's own fields, the extra area, then the data.
void rar5Block(Bytes& b, uint64_t type, const Bytes& fields, uint64_t dataSize = 0, const Bytes& extra = {}) {
    // The body is built apart because its length must be written ahead of it, and that length
    // depends on how many bytes each number inside it took.
    Bytes body;
    vint(body, type);
    // Bit 0 announces an extra area and bit 1 a data area. Each size below is written only when
    // its bit is set, so flags and sizes must change together.
    vint(body, (extra.size() ? 1 : 0) | (dataSize ? 2 : 0));
    if (extra.size()) vint(body, extra.size());
    if (dataSize) vint(body, dataSize);
    body.data.insert(body.data.end(), fields.data.begin(), fields.data.end());
    body.data.insert(body.data.end(), extra.data.begin(), extra.data.end());
    // The CRC is left zero, so these fixtures only suit a reader that does not insist on a
    // matching header checksum.
    b.u32(0);
    // The size counts from the type field to the end of the extra area, leaving out the CRC,
    // itself and the data. The main header has a body of 3 bytes and so takes 4 + 1 + 3 = 8.
    vint(b, body.size());
    b.data.insert(b.data.end(), body.data.begin(), body.data.end());
    b.fill('d', dataSize);
}

// Builds the fields of a file header. Bit 0 of flags marks a folder; the bits for a modification
// time and a data CRC stay clear in these fixtures, which is why neither field is written between
// the attributes and the compression number.
Bytes rar5FileFields(uint64_t flags, uint64_t original, uint64_t method, bool solid, const std::string& name) {
    Bytes f;
    vint(f, flags);
    vint(f, original);
    vint(f, 0x20);  // attributes
    // The method sits above the low seven bits, and bit 6 is the solid flag. Method 5 with solid
    // gives 640 + 64 = 704, stored as 0xC0 0x05.
    vint(f, method << 7 | (solid ? 0x40 : 0));
    vint(f, 1);     // host: Unix
    vint(f, name.size());
    f.text(name);
    return f;
}

// Both files unpack to 1000 bytes from 400 and 200, so the ratio is (2000 - 600) / 2000 = 70 %.
// Their methods differ, 3 and 5, to show that the higher one is listed.
Bytes rar5Archive(bool solid, bool encryptedFile) {
    Bytes b;
    // The signature ends in a zero byte, so the length is given explicitly; a plain literal would
    // stop before it.
    b.text(std::string("Rar!\x1A\x07\x01\x00", 8));
    Bytes main;
    vint(main, solid ? 0x04 : 0);
    rar5Block(b, 1, main);
    rar5Block(b, 2, rar5FileFields(0, 1000, 3, false, "a.txt"), 400);
    rar5Block(b, 2, rar5FileFields(1, 0, 0, false, "folder"));  // a folder is no member
    Bytes extra;
    if (encryptedFile) {
        // The record size counts what follows it: one byte of type and one of content. A longer
        // record needs a new number here.
        vint(extra, 2);  // record size
        vint(extra, 1);  // encryption
        extra.u8(0);
    }
    // The solid bit is set on the second file only, as the first has nothing before it to build
    // on. The encryption record adds 3 bytes and its size field 1, which is why the solid
    // encrypted archive is 691 bytes against 687.
    rar5Block(b, 2, rar5FileFields(0, 1000, 5, solid, "b.bin"), 200, extra);
    Bytes end;
    vint(end, 0);
    rar5Block(b, 5, end);
    return b;
}

Bytes rar5EncryptedHeaders() {
    Bytes b;
    b.text(std::string("Rar!\x1A\x07\x01\x00", 8));
    Bytes encryption;
    vint(encryption, 0);
    encryption.zeros(20);
    // Block type 4 comes directly after the signature, since everything behind it would be
    // encrypted. The filler that follows is no valid block, so member count and ratio must come
    // out as unknown.
    rar5Block(b, 4, encryption);
    b.fill('e', 100);
    return b;
}

// --- ACE -----------------------------------------------------------------------

constexpr uint16_t aceAddedSize = 0x0001, acePassword = 0x4000;  // file header flags

Bytes aceArchive(bool encryptedFile = false) {
    Bytes b;
    // The header size leaves out the first two 16-bit fields, so 31 means the header ends at 4 +
    // 31 = 35. The magic lies at offset 7.
    b.u16(0).u16(31).u8(0).u16(0).text("**ACE**").padTo(35);  // main header
    const struct {
        uint32_t packed, original, attributes;
        uint8_t method;
        std::string name;
    } files[] = {{300, 1000, 0x20, 1, "READ.ME"}, {0, 0, 0x10, 0, "DOCS"}, {500, 500, 0x20, 0, "DATA.BIN"}};
    for (const auto& f : files) {
        const bool locked = encryptedFile && f.name == "DATA.BIN";
        // The fixed fields after the size come to 31 bytes and the name follows them. The
        // added-size flag says that packed data comes after the header, so a walk must skip that
        // many bytes to reach the next one.
        b.u16(0).u16(static_cast<uint16_t>(31 + f.name.size())).u8(1).u16(aceAddedSize | (locked ? acePassword : 0));
        b.u32(f.packed).u32(f.original).u32(0).u32(f.attributes).u32(0);
        b.u8(f.method).u8(0).u16(0).u16(0).u16(static_cast<uint16_t>(f.name.size())).text(f.name);
        b.fill('p', f.packed);
    }
    return b;
}

// --- Amiga disk ------------------------------------------------------------------

Bytes amigaDisk() {
    Bytes b;
    b.text("DOS").u8(1).padTo(901120);
    // The disk has 1760 blocks of 512 bytes, and the root block is the middle one.
    const size_t root = 880 * 512;
    // Slots 5 and 10 of the hash table, which starts at offset 24, point to header blocks 882 and
    // 884. With 883 chained behind 882 that makes three entries; the zeros in 883 and 884 end
    // their chains.
    b.putBe32(root, 2).putBe32(root + 24 + 4 * 5, 882).putBe32(root + 24 + 4 * 10, 884).putBe32(root + 508, 1);
    b.put8(root + 432, 9).putText(root + 433, "Workbench");
    b.putBe32(882 * 512 + 496, 883);  // a second header in the same hash chain
    return b;
}

// A hard-disk image: a master boot record whose first partition holds a FAT16
// volume of 32 MiB (cut short after its root directory), with a label and one file.
Bytes hardDiskImage() {
    Bytes b;
    // The first partition entry starts at 446, with its type at +4 and its first sector at +8.
    // Sector 1 puts the volume's boot sector at byte 512.
    b.padTo(512).put8(446 + 4, 0x06).put32(446 + 8, 1).put8(510, 0x55).put8(511, 0xAA);
    const size_t boot = 512;
    b.padTo(1024).put8(boot, 0xEB).put8(boot + 1, 0x3C).put8(boot + 2, 0x90).putText(boot + 3, "MSDOS5.0");
    // The geometry fixes where the root directory lies: 512-byte sectors, 4 to a cluster, 1
    // reserved sector, 2 FATs and 512 root entries.
    b.put16(boot + 11, 512).put8(boot + 13, 4).put16(boot + 14, 1).put8(boot + 16, 2).put16(boot + 17, 512);
    // 65536 sectors do not fit the 16-bit total at +19, which stays zero, so the count goes into
    // the 32-bit field at +32. 65536 * 512 is 32 MiB. The 0x29 marks the label field as present.
    b.put8(boot + 21, 0xF8).put16(boot + 22, 32).put32(boot + 32, 65536).put8(boot + 38, 0x29);
    b.putText(boot + 43, "DATA       ").put8(boot + 510, 0x55).put8(boot + 511, 0xAA);
    // One reserved sector and two FATs of 32 sectors come before the root directory: 512 + 65 *
    // 512 = 33792. This must follow the values in the boot sector if those change.
    const size_t root = boot + (1 + 2 * 32) * 512;
    b.padTo(root + 1024).putText(root, "DATA       ").put8(root + 11, 0x08);
    b.putText(root + 32, "README  TXT").put8(root + 32 + 11, 0x20);
    // The label entry (attribute 0x08) and this one must both be passed over, leaving README.TXT
    // as the only file counted.
    b.put8(root + 64, 0xE5).putText(root + 65, "LD     TXT");  // a deleted entry
    return b;
}

// --- Programs ----------------------------------------------------------------------

Bytes machO() {
    Bytes b;
    // The fields are the 64-bit magic, the CPU type of arm64, its subtype and file type 2, an
    // executable. There are no load commands, so the header alone must be enough for the listing.
    b.u32(0xFEEDFACF).u32(0x0100000C).u32(0).u32(2).u32(0).u32(0).u32(0).u32(0).padTo(64);
    return b;
}

// Unlike the Mach-O header above, this table is big-endian. Its two entries point to offsets 4096
// and 8192, beyond the 128 bytes present, so only the table itself can be read.
Bytes universalBinary() {
    Bytes b;
    b.be32(0xCAFEBABE).be32(2);
    b.be32(0x01000007).be32(3).be32(4096).be32(100).be32(12);
    b.be32(0x0100000C).be32(0).be32(8192).be32(100).be32(14);
    b.padTo(128);
    return b;
}

// A class file of version 52 (Java 8) whose constant pool names pkg/Hello.
Bytes javaClass() {
    Bytes b;
    // After the shared magic come the minor and major versions, which read as one 32-bit number
    // give 52; a universal binary has its architecture count there, 2 in the fixture above. The
    // pool count is one more than the last index, hence 5 for #1 to #4.
    b.be32(0xCAFEBABE).be16(0).be16(52).be16(5);
    b.u8(7).be16(2);                      // #1 Class, name #2
    b.u8(1).be16(9).text("pkg/Hello");    // #2 Utf8
    b.u8(5).be32(0).be32(7);              // #3 Long, which takes #3 and #4
    // Access flags, then this class as pool entry #1, which leads through #2 to the name. A
    // superclass of 0 is enough here.
    b.be16(0x21).be16(1).be16(0);
    return b;
}

// Only the 112-byte header exists. The number of class definitions is at offset 96, and the
// version is the three digits within the magic.
Bytes dex() {
    Bytes b;
    b.text(std::string("dex\n035\0", 8)).padTo(112).put32(96, 4);
    return b;
}

// An MZ program with a PE header whose optional header names a CLI header.
Bytes dotNetAssembly() {
    Bytes b;
    // The 32-bit value at 0x3C is the offset of the PE header, which therefore has to start
    // exactly at 0x80.
    b.text("MZ").padTo(0x40).put16(0x18, 0x40).put32(0x3C, 0x80).padTo(0x80);
    // Machine 0x14C is x86, 224 is the size of the optional header, and bit 0x2000 of the
    // characteristics makes the module a DLL.
    b.text(std::string("PE\0\0", 4)).u16(0x14C).u16(0).zeros(12).u16(224).u16(0x2102);
    const size_t optional = b.size();
    b.u16(0x10B).padTo(optional + 224);
    // The optional header declares 16 data directories of 8 bytes from offset 96. Number 14 is the
    // CLI header, given as address and size; a nonzero entry there is what sets a .NET assembly
    // apart from a plain PE.
    b.put32(optional + 92, 16).put32(optional + 96 + 14 * 8, 0x2008).put32(optional + 96 + 14 * 8 + 4, 72);
    return b.padTo(1024);
}

// The header is 30 bytes: magic, offset and length of the PostScript, then 18 zero bytes that
// leave the other sections empty. The text starts right behind it, matching the offset of 30.
Bytes binaryEps(const std::string& postScript) {
    Bytes b;
    b.be32(0xC5D0D3C6).u32(30).u32(static_cast<uint32_t>(postScript.size())).zeros(18).text(postScript);
    return b;
}

Bytes psf2() {
    Bytes b;
    // Flag 1 announces a Unicode table. Height comes before width, the reverse of the listing's
    // 12x16. Each row of 12 pixels takes 2 bytes, so a glyph is 16 * 2 = 32 bytes.
    b.u32(0x864AB572).u32(0).u32(32).u32(1).u32(512).u32(32).u32(16).u32(12).padTo(32 + 512 * 32);
    return b;
}

// --- ZIP ----------------------------------------------------------------------------

std::string rawDeflate(const std::string& data) {
    z_stream zs{};
    // Negative window bits select a raw stream without the zlib header and trailer, the form ZIP
    // members need.
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The buffer takes the worst-case size, so that the single call with Z_FINISH can complete the
    // stream; it is trimmed to the real length afterwards.
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// With deflated unset the data is stored as it is. A claimed size goes into the local header as
// well as the directory, so the two agree even when both are false.
struct ZipEntry {
    std::string name, data;
    bool deflated = false;
    uint32_t claimedOriginal = 0;  // the size the directory states; 0 for the true one
};

// Local headers with their data, the central directory and its end record.
Bytes zipArchive(const std::vector<ZipEntry>& entries) {
    Bytes b, central;
    for (const ZipEntry& e : entries) {
        const std::string packed = e.deflated ? rawDeflate(e.data) : e.data;
        const uint32_t original = e.claimedOriginal ? e.claimedOriginal : static_cast<uint32_t>(e.data.size());
        const uint16_t method = e.deflated ? 8 : 0;
        // Taken before the local header is written, since the directory entry must point to the
        // start of that header.
        const auto offset = static_cast<uint32_t>(b.size());
        b.text("PK").u16(0x0403).u16(20).u16(0).u16(method).u32(0).u32(0);
        b.u32(static_cast<uint32_t>(packed.size())).u32(original).u16(static_cast<uint16_t>(e.name.size())).u16(0);
        b.text(e.name).text(packed);
        central.text("PK").u16(0x0201).u16(20).u16(20).u16(0).u16(method).u32(0).u32(0);
        central.u32(static_cast<uint32_t>(packed.size())).u32(original).u16(static_cast<uint16_t>(e.name.size()));
        central.u16(0).u16(0).u16(0).u16(0).u32(0).u32(offset).text(e.name);
    }
    const auto directory = static_cast<uint32_t>(b.size());
    b.data.insert(b.data.end(), central.data.begin(), central.data.end());
    b.text("PK").u16(0x0605).u16(0).u16(0).u16(static_cast<uint16_t>(entries.size()));
    b.u16(static_cast<uint16_t>(entries.size())).u32(static_cast<uint32_t>(central.size())).u32(directory).u16(0);
    return b;
}

std::string coreXml(const std::string& title, size_t padding = 0) {
    return "<?xml version=\"1.0\"?><cp:coreProperties xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" + title +
           "</dc:title>" + std::string(padding, ' ') + "</cp:coreProperties>";
}

// Only the core properties are deflated, and only they can carry a false size; the first two
// members identify the package as a Word document.
Bytes wordDocument(const std::string& core, uint32_t claimedOriginal = 0) {
    return zipArchive({{"[Content_Types].xml", "<Types/>"},
                       {"word/document.xml", "<w:document/>"},
                       {"docProps/core.xml", core, true, claimedOriginal}});
}

// --- tar -----------------------------------------------------------------------------

// A ustar header for an empty regular file, with its checksum.
void tarHeader(Bytes& b, const std::string& name) {
    const size_t at = b.size();
    // Growing the buffer first leaves all fields not set below as zero bytes.
    b.padTo(at + 512);
    b.putText(at, name).putText(at + 100, "0000644").putText(at + 124, "00000000000").putText(at + 136, "00000000000");
    // The literal is split because "\000" would be read as a single octal escape, swallowing the
    // version digits.
    b.put8(at + 156, '0').putText(at + 257, std::string("ustar\0" "00", 8));
    // The checksum is defined with its own field counted as eight spaces, so they must be in place
    // before the sum is taken.
    b.putText(at + 148, "        ");
    unsigned sum = 0;
    for (size_t k = 0; k < 512; ++k) sum += b.data[at + k];
    char field[8];
    // Six octal digits suffice: the largest possible sum, 512 * 255 = 130560, is below 8^6 =
    // 262144.
    std::snprintf(field, sizeof field, "%06o", sum);
    b.putText(at + 148, std::string(field, 6)).put8(at + 154, 0).put8(at + 155, ' ');
}

Bytes tarOfEmptyFiles(size_t count) {
    Bytes b;
    for (size_t k = 0; k < count; ++k) tarHeader(b, "f" + std::to_string(k));
    // Two zero blocks mark the end of the archive. Three files thus give 3 * 512 + 1024 = 2560
    // bytes.
    b.zeros(1024);
    return b;
}

}  // namespace

TEST(TodayFormats, ArchivesThatNoFreeToolWrites) {
    expectLines({
        {"RAR 5: files counted, the folder not; the highest method", "R5.RAR", rar5Archive(false, false),
         "R5       RAR      687  03-07-95   1:45p RAR5   2 Files  70 % Best"},
        {"RAR 5: solid archive with an encrypted file", "R5S.RAR", rar5Archive(true, true),
         "R5S      RAR      691  03-07-95   1:45p RAR5   2 Files  70 % Best solid encrypted"},
        {"RAR 5: headers encrypted, nothing more to read", "R5E.RAR", rar5EncryptedHeaders(),
         "R5E      RAR      136  03-07-95   1:45p RAR5   ? Files   ? % encrypted headers"},
        {"ACE: the folder is no member; LZ77 beats stored", "A.ACE", aceArchive(),
         "A        ACE      959  03-07-95   1:45p ACE    2 Files  47 % LZ77      "},
        {"ACE: an encrypted file changes nothing the listing shows", "AE.ACE", aceArchive(true),
         "AE       ACE      959  03-07-95   1:45p ACE    2 Files  47 % LZ77      "},
        {"hard-disk image: its first FAT partition", "HD.IMG", hardDiskImage(),
         "HD       IMG    34816  03-07-95   1:45p HDI    1 Files   0 % 32M MSDOS5.0 DATA"},
        {"Amiga disk: hash chains counted", "WB.ADF", amigaDisk(),
         "WB       ADF   901120  03-07-95   1:45p ADF    3 Files   0 % FFS Workbench"},
    });
}

// What the catalog tells of these archives from their headers: whether a
// file is encrypted, and nothing where the headers hide it or were not all read.
TEST(TodayFormats, ArchivesThatNoFreeToolWritesInTheCatalog) {
    Bytes cut = aceArchive();
    // Of 959 bytes 359 remain, which ends inside the data of READ.ME (bytes 77 to 377). One member
    // is left, at 300 of 1000 bytes or 70 %, and the encrypted fact must be absent rather than
    // false.
    cut.data.resize(cut.size() - 600);  // the last file header is gone
    const struct {
        const char* what;
        std::string name;
        Bytes bytes;
        std::string facts;  // the line from its type tag on
    } cases[] = {
        {"RAR 5, every header read", "R5.RAR", rar5Archive(false, false),
         R"("tag":"RAR5","kind":"archive","facts":{"members":2,"ratio":70,"method":"Best","encrypted":false}})"},
        {"RAR 5, a file's encryption record", "R5S.RAR", rar5Archive(true, true),
         R"("tag":"RAR5","kind":"archive","facts":{"members":2,"ratio":70,"method":"Best solid encrypted","encrypted":true}})"},
        {"RAR 5, the archive encryption header", "R5E.RAR", rar5EncryptedHeaders(),
         R"("tag":"RAR5","kind":"archive","facts":{"members":null,"ratio":null,"method":"encrypted headers","encrypted":true}})"},
        {"ACE, every header read", "A.ACE", aceArchive(),
         R"("tag":"ACE","kind":"archive","facts":{"members":2,"ratio":47,"method":"LZ77","encrypted":false}})"},
        {"ACE, a file's password flag", "AE.ACE", aceArchive(true),
         R"("tag":"ACE","kind":"archive","facts":{"members":2,"ratio":47,"method":"LZ77","encrypted":true}})"},
        {"ACE cut short: its last header unread", "AC.ACE", cut,
         R"("tag":"ACE","kind":"archive","facts":{"members":1,"ratio":70,"method":"LZ77"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = catalogLine(analyseBytes(c.name, c.bytes), c.name);
        // The comparison runs to the end of the line, so an extra fact fails it too. If no tag is
        // found, substr throws and the test fails there.
        EXPECT_EQ(line.substr(line.find(R"("tag":)")), c.facts);
    }
}

TEST(TodayFormats, EmptyPostScriptSectionReadsNothing) {
    // A binary EPS header whose PostScript section is empty, inside the file: a window of no bytes.
    Bytes eps;
    // The offset of 12 lies within the 34 bytes, so only the zero length keeps the section from
    // being read.
    eps.be32(0xC5D0D3C6).u32(12).u32(0).zeros(18).text("%!PS");
    expectLines({{"empty PostScript section", "EMPTY.EPS", eps,
                  "EMPTY    EPS       34  03-07-95   1:45p EPS                       "}});
}

TEST(TodayFormats, ProgramsThatNoFreeToolWrites) {
    expectLines({
        {"Mach-O, 64-bit, little-endian", "TOOL.DYL", machO(),
         "TOOL     DYL       64  03-07-95   1:45p MACH  arm64 program       "},
        {"universal binary", "TOOL.BUN", universalBinary(),
         "TOOL     BUN      128  03-07-95   1:45p MACU  universal x86-64 arm"},
        {"Java class, not a universal binary, despite the same magic", "HELLO.CLA", javaClass(),
         "HELLO    CLA       40  03-07-95   1:45p JAVA  Java 8 Hello        "},
        {"Android DEX", "CLASSES.DEX", dex(),
         "CLASSES  DEX      112  03-07-95   1:45p DEX   DEX 035, 4 classes  "},
        {"a PE module with a CLI header is a .NET assembly", "APP.EXE", dotNetAssembly(),
         "APP      EXE     1024  03-07-95   1:45p .NET  PE32 DLL            "},
        {"PSF 2 console font", "TER.PSF", psf2(),
         "TER      PSF    16416  03-07-95   1:45p PSF2  512 glyphs 12x16 Uni"},
    });
}

TEST(TodayFormats, BinaryEpsTitleFromItsPostScript) {
    expectLines({{"title line", "CHART.EPS", binaryEps("%!PS-Adobe-3.0 EPSF-3.0\n%%Title: Sales chart\n"),
                  "CHART    EPS       75  03-07-95   1:45p EPS   Sales chart         "}});
}

// The title stands ahead of the padding, so a reader that kept the first inflated bytes would find
// it. The blank titles show that oversized metadata is dropped whole, whether its stated size is
// true or claims 200 bytes.
TEST(TodayFormats, OfficeTitleInflatedWithinTheCap) {
    expectLines({
        {"title from the deflated core properties", "R.DOC", wordDocument(coreXml("Quarterly report")),
         "R        DOC      486  03-07-95   1:45p DOCX  Quarterly report    "},
        // A megabyte of metadata packs into a kilobyte: it is refused at the cap, the document still named.
        {"metadata beyond the cap", "BOMB.DOC", wordDocument(coreXml("Never read", 1 << 20)),
         "BOMB     DOC     1527  03-07-95   1:45p DOCX                      "},
        {"metadata whose stated size lies", "LIAR.DOC", wordDocument(coreXml("Never read", 1 << 20), 200),
         "LIAR     DOC     1527  03-07-95   1:45p DOCX                      "},
        {"spreadsheet", "SHEET.XLS",
         zipArchive({{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", "<workbook/>"},
                     {"docProps/core.xml", coreXml("Budget &amp; plan")}}),
         "SHEET    XLS      513  03-07-95   1:45p XLSX  Budget & plan       "},
        {"OpenDocument kind from its mimetype member", "TALK.ODP",
         zipArchive({{"mimetype", "application/vnd.oasis.opendocument.presentation"},
                     {"meta.xml", "<office:meta><dc:title>Launch</dc:title></office:meta>", true}}),
         "TALK     ODP      292  03-07-95   1:45p ODP   Launch              "},
    });
}

TEST(TodayFormats, ZipKindsFromTheirMembers) {
    const Bytes apk = zipArchive({{"AndroidManifest.xml", "x"}, {"classes.dex", "dex\n035"}});
    const Bytes plain = zipArchive({{"readme.txt", "hello"}});
    expectLines({
        {"Android package", "APP.APK", apk, "APP      APK      242  03-07-95   1:45p APK    2 Files   0 % Stored    "},
        {"a plain ZIP under a Java name is not claimed", "LIB.JAR", plain, "LIB      JAR      123  03-07-95   1:45p"},
    });
}

// The plus sign marks a count that was cut off: 2001 headers must show as 2000+, while three are
// counted exactly.
TEST(TodayFormats, TarCountStopsAtItsBoundAndShowsIt) {
    expectLines({
        {"below the bound", "FEW.TAR", tarOfEmptyFiles(3),
         "FEW      TAR     2560  03-07-95   1:45p TAR    3 Files   0 % ustar 0"},
        {"beyond the bound", "MANY.TAR", tarOfEmptyFiles(2001),
         "MANY     TAR  1025536  03-07-95   1:45p TAR 2000+ Files   0 % ustar 0+"},
    });
}

TEST(TodayFormats, TextsFromFilesReachTheCodePageFiltered) {
    Bytes utf16;
    utf16.raw({0xFF, 0xFE});
    // Nine code units after the two-byte mark make the 20 bytes listed.
    for (char16_t c : std::u16string(u"\u03A9\u20ACx\u001B[2J\r\n")) utf16.u16(c);
    Bytes pdf;
    // The doubled backslash leaves the PDF its own octal escape \033, so the control character
    // only appears once the string is decoded; filtering has to come after that.
    pdf.text("%PDF-1.4\n1 0 obj << /Title (Esc\\033[31m red) >> endobj\ntrailer << /Info 1 0 R >>\n");
    expectLines({
        // Omega is in code page 437, the euro sign is not; the escape shows as "?".
        {"UTF-16 text", "U.TXT", utf16, "U        TXT       20  03-07-95   1:45p UT16  \xEA?x?[2J             "},
        {"a PDF title with an escape sequence", "E.PDF", pdf,
         "E        PDF       81  03-07-95   1:45p PDF   1.4 Esc?[31m red    "},
    });
}
