// Archives, disk images, programs, documents and fonts made by the
// real tools, listed by the built program and checked against what each tool
// itself reports about the file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/tool_output.h"

namespace {

// The text after "key" on the first line that holds it, without surrounding blanks.
std::string valueAfter(const std::string& out, const std::string& key) {
    for (const std::string& line : linesOf(out)) {
        const size_t at = line.find(key);
        if (at == std::string::npos) continue;
        std::string value = line.substr(at + key.size());
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t\r") + 1);
        return value;
    }
    return {};
}

std::string rightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

int ratio(long long original, long long packed) {
    return original == 0 ? 0 : static_cast<int>(std::lround(100.0 - 100.0 * static_cast<double>(packed) / static_cast<double>(original)));
}

std::string archiveInfo(const std::string& tag, long long members, int percent, const std::string& method) {
    return " " + tag + rightAligned(std::to_string(members), 4) + " Files" + rightAligned(std::to_string(percent), 4) +
           " % " + method;
}

// The listing's type and info columns of one file (after the 39 columns of name, size, date and time).
std::string infoColumns(const std::string& out, const std::string& dosName) {
    const size_t point = dosName.find('.');
    const std::string base = dosName.substr(0, point), ext = point == std::string::npos ? "" : dosName.substr(point + 1);
    const std::string start = base + std::string(9 - base.size(), ' ') + ext + std::string(4 - ext.size(), ' ');
    for (const std::string& line : outputLines(out))
        if (line.compare(0, start.size(), start) == 0) return line.size() > 39 ? line.substr(39) : std::string();
    ADD_FAILURE() << dosName << " is not listed in\n" << out;
    return {};
}

// A description padded as the wide listing shows it (/XW: 32 characters after two blanks);
// characters beyond ASCII count once however many bytes of UTF-8 they take.
std::string described(const std::string& tag, const std::string& text) {
    std::string cut;
    size_t characters = 0;
    for (char c : text) {
        const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts && characters == 32) break;
        characters += starts;
        cut.push_back(c);
    }
    return " " + tag + "  " + cut + std::string(32 - characters, ' ');
}

std::string sampleText() {
    std::string text;
    for (int i = 1; i <= 3000; ++i) text += "line " + std::to_string(i) + " of the sample text\n";
    return text;
}

long long fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<long long>(in.tellg());
}

}  // namespace

TEST(TodayRealFiles, CompressedFilesAgainstTheirToolsListings) {
    REQUIRE_TOOLS("gzip", "xz", "zstd", "lzip", "bzip2", "compress");
    TempTree tree;
    tree.file("notes.txt", sampleText());
    const std::string dir = tree.path();
    shellOk(dir, "gzip -9 -k notes.txt && xz -k notes.txt && zstd -q -k notes.txt && lzip -k notes.txt");
    shellOk(dir, "bzip2 -1 -c notes.txt > one.bz2 && bzip2 -9 -c notes.txt > nine.bz2 && compress -b 12 -c notes.txt > notes.Z");
    shellOk(dir, "cat notes.txt.xz notes.txt.xz > twice.xz");
    const RunResult r = runVxdir({}, dir);
    ASSERT_EQ(r.code, 0);

    // gzip -l: compressed and uncompressed size, then the stored name.
    const std::vector<std::string> gz = wordsOf(linesOf(shellOk(dir, "gzip -l notes.txt.gz")).at(1));
    EXPECT_EQ(infoColumns(r.out, "NO43B8~1.GZ"), archiveInfo("GZIP", 1, ratio(std::stoll(gz[1]), std::stoll(gz[0])), gz[3]));
    // xz --robot -l: the totals line holds streams, blocks, compressed and uncompressed size.
    for (const auto& [file, dosName] : {std::pair{"notes.txt.xz", "NOE17A~1.XZ"}, std::pair{"twice.xz", "TWICE.XZ"}}) {
        const std::vector<std::string> xz = wordsOf(valueAfter(shellOk(dir, std::string("xz --robot -l ") + file), "totals"));
        EXPECT_EQ(infoColumns(r.out, dosName), archiveInfo("XZ  ", std::stoll(xz[0]), ratio(std::stoll(xz[3]), std::stoll(xz[2])), "LZMA2"))
            << file;
    }
    // zstd -lv: "Decompressed Size: 34.1 KiB (34893 B)".
    const std::string zstdSize = valueAfter(shellOk(dir, "zstd -lv notes.txt.zst"), "Decompressed Size:");
    const long long original = std::stoll(zstdSize.substr(zstdSize.find('(') + 1));
    EXPECT_EQ(infoColumns(r.out, "NO2B76~1.ZST"),
              archiveInfo("ZSTD", 1, ratio(original, fileBytes(tree.at("notes.txt.zst"))), "Zstandard"));
    // lzip -l: uncompressed and compressed size.
    const std::vector<std::string> lz = wordsOf(linesOf(shellOk(dir, "lzip -l notes.txt.lz")).at(1));
    EXPECT_EQ(infoColumns(r.out, "NO1905~1.LZ"), archiveInfo("LZIP", 1, ratio(std::stoll(lz[0]), std::stoll(lz[1])), "LZMA"));
    // bzip2 and compress keep no sizes, so the ratio is unknown; the block size and code width are those asked for.
    EXPECT_EQ(infoColumns(r.out, "ONE.BZ2"), " BZ2    1 Files   ? % Block 100k");
    EXPECT_EQ(infoColumns(r.out, "NINE.BZ2"), " BZ2    1 Files   ? % Block 900k");
    EXPECT_EQ(infoColumns(r.out, "NOTES.Z"), " Z      1 Files   ? % LZW 12 bit");
}

TEST(TodayRealFiles, TarCpioAndArAgainstTheirListings) {
    REQUIRE_TOOLS("tar", "cpio", "ar", "dpkg-deb");
    TempTree tree;
    tree.file("a.txt", std::string(1234, 'a'));
    tree.file("b.txt", std::string(2000, 'b'));
    tree.file(std::string(120, 'n') + ".txt", "long name\n");  // a GNU long-name header, pax path record
    tree.folder("sub");
    tree.file("sub/c.txt", std::string(300, 'c'));
    const std::string dir = tree.path();
    const std::string members = "a.txt b.txt sub " + std::string(120, 'n') + ".txt";
    shellOk(dir, "tar --format=gnu -cf gnu.tar " + members + " && tar --format=pax -cf pax.tar " + members);
    shellOk(dir, "tar --format=ustar -cf ustar.tar a.txt b.txt sub");
    shellOk(dir, "find a.txt b.txt sub | cpio -o -H newc > newc.cpi && find a.txt b.txt sub | cpio -o -H odc > odc.cpi");
    shellOk(dir, "ar rc lib.a a.txt b.txt");
    shellOk(dir, "mkdir -p pkg/DEBIAN pkg/usr/share/doc/t && cp a.txt b.txt pkg/usr/share/doc/t/ && "
                 "(cd pkg && md5sum usr/share/doc/t/* > DEBIAN/md5sums) && "
                 "printf 'Package: tools\\nVersion: 1.2-3\\nArchitecture: all\\nMaintainer: M <m@example.org>\\nDescription: t\\n' "
                 "> pkg/DEBIAN/control && dpkg-deb -Zxz -b pkg t.deb >/dev/null && dpkg-deb -Zgzip -b pkg tgz.deb >/dev/null && "
                 "dpkg-deb -Znone -b pkg none.deb >/dev/null");
    const RunResult r = runVxdir({}, dir);
    ASSERT_EQ(r.code, 0);

    // tar tv: one line per member, the size in the third column.
    for (const auto& [file, format] : {std::pair{"gnu.tar", "GNU   "}, std::pair{"pax.tar", "pax   "}, std::pair{"ustar.tar", "ustar "}}) {
        long long count = 0, total = 0;
        for (const std::string& line : linesOf(shellOk(dir, std::string("tar tvf ") + file))) {
            ++count;
            if (line[0] == '-') total += std::stoll(wordsOf(line)[2]);
        }
        std::string dosName = file;
        for (char& c : dosName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(infoColumns(r.out, dosName), archiveInfo("TAR ", count, 0, format + std::to_string(total))) << file;
    }
    // cpio -t lists every member; the sizes are those of the files packed.
    const long long cpioCount = static_cast<long long>(linesOf(shellOk(dir, "cpio -t < newc.cpi")).size());
    EXPECT_EQ(infoColumns(r.out, "NEWC.CPI"), archiveInfo("CPIO", cpioCount, 0, "newc  3534"));
    EXPECT_EQ(infoColumns(r.out, "ODC.CPI"), archiveInfo("CPIO", cpioCount, 0, "odc   3534"));
    // ar t: the members.
    EXPECT_EQ(infoColumns(r.out, "LIB.A"), archiveInfo("AR  ", static_cast<long long>(linesOf(shellOk(dir, "ar t lib.a")).size()), 0, "Stored    "));
    // A Debian package: its name and version as dpkg-deb -f reads them, its files as dpkg-deb -c lists
    // them (the regular ones and hard links, which md5sums and conffiles name); it keeps no unpacked size.
    for (const auto& [file, dosName] : {std::pair{"t.deb", "T.DEB"}, std::pair{"tgz.deb", "TGZ.DEB"}, std::pair{"none.deb", "NONE.DEB"}}) {
        const std::vector<std::string> fields = linesOf(shellOk(dir, std::string("dpkg-deb -f ") + file + " Package Version"));
        ASSERT_EQ(fields.size(), 2u) << file;
        long long files = 0;
        for (const std::string& line : linesOf(shellOk(dir, std::string("dpkg-deb -c ") + file))) files += line[0] == '-' || line[0] == 'h';
        EXPECT_EQ(infoColumns(r.out, dosName), " DEB " + rightAligned(std::to_string(files), 4) + " Files   ? % " +
                                                   valueAfter(fields[0], "Package:") + " " + valueAfter(fields[1], "Version:"))
            << file;
    }
}

TEST(TodayRealFiles, SevenZipCabAndJarAgainstTheirListings) {
    REQUIRE_TOOLS("7z", "gcab", "jar", "unzip");
    TempTree tree;
    tree.file("notes.txt", sampleText());
    tree.file("small.txt", "tiny\n");
    tree.folder("sub");
    tree.file("sub/more.txt", "more\n");
    const std::string dir = tree.path();
    shellOk(dir, "7z a -bd -mhc=off open.7z notes.txt small.txt sub >/dev/null && 7z a -bd packed.7z notes.txt small.txt sub >/dev/null");
    shellOk(dir, "gcab -c -z mszip.cab notes.txt small.txt && gcab -c stored.cab notes.txt small.txt");
    shellOk(dir, "jar cf lib.jar notes.txt small.txt");
    const RunResult r = runVxdir({}, dir);
    ASSERT_EQ(r.code, 0);

    // 7z l: the last line holds the unpacked and packed totals, then "n files"; a packed
    // header (7-Zip's default) is unpacked to the same figures. The method is the data's coder.
    for (const auto& [file, dosName] : {std::pair{"open.7z", "OPEN.7Z"}, std::pair{"packed.7z", "PACKED.7Z"}}) {
        const std::vector<std::string> totals = wordsOf(linesOf(shellOk(dir, std::string("7z l ") + file)).back());
        size_t files = 0;
        while (files < totals.size() && totals[files].rfind("files", 0) != 0) ++files;
        ASSERT_TRUE(files >= 3 && files < totals.size()) << "no totals in the listing of 7z";
        const std::string coder = valueAfter(shellOk(dir, std::string("7z l -slt ") + file), "Method = ");
        EXPECT_EQ(infoColumns(r.out, dosName),
                  archiveInfo("7Z  ", std::stoll(totals[files - 1]), ratio(std::stoll(totals[files - 3]), std::stoll(totals[files - 2])),
                              coder.substr(0, coder.find(':'))))
            << file;
    }
    // gcab -l: one line per file.
    const long long cabFiles = static_cast<long long>(linesOf(shellOk(dir, "gcab -l mszip.cab")).size());
    const long long cabOriginal = fileBytes(tree.at("notes.txt")) + fileBytes(tree.at("small.txt"));
    EXPECT_EQ(infoColumns(r.out, "MSZIP.CAB"), archiveInfo("CAB ", cabFiles, ratio(cabOriginal, fileBytes(tree.at("mszip.cab"))), "MSZIP     "));
    EXPECT_EQ(infoColumns(r.out, "STORED.CAB"), archiveInfo("CAB ", cabFiles, ratio(cabOriginal, fileBytes(tree.at("stored.cab"))), "Stored    "));
    // unzip -v: the last line holds the totals; the manifest jar adds is a member too.
    const std::vector<std::string> jar = wordsOf(linesOf(shellOk(dir, "unzip -v lib.jar")).back());
    EXPECT_EQ(infoColumns(r.out, "LIB.JAR"), archiveInfo("JAR ", std::stoll(jar[3]), ratio(std::stoll(jar[0]), std::stoll(jar[1])), "Deflated  "));
}

TEST(TodayRealFiles, DiskImagesAgainstTheirTools) {
    REQUIRE_TOOLS("genisoimage", "isoinfo", "mkfs.fat", "mcopy", "mdir");
    TempTree tree;
    tree.folder("cd");
    tree.file("cd/readme.txt", "read me\n");
    tree.file("cd/data.bin", std::string(5000, 'd'));
    tree.folder("cd/docs");
    tree.file("cd/docs/a.txt", "a\n");
    tree.file("a.txt", "a\n");
    tree.file("b.txt", "bb\n");
    const std::string dir = tree.path();
    shellOk(dir, "genisoimage -quiet -V Backup_2024 -o plain.iso cd && genisoimage -quiet -J -V 'Holiday Photos' -o joliet.iso cd");
    shellOk(dir, "mkfs.fat -C -n DISK1 f144.img 1440 >/dev/null && mcopy -i f144.img a.txt b.txt :: && mkfs.fat -C f720.img 720 >/dev/null");
    const RunResult r = runVxdir({}, dir);
    ASSERT_EQ(r.code, 0);

    for (const auto& [file, dosName] : {std::pair{"plain.iso", "PLAIN.ISO"}, std::pair{"joliet.iso", "JOLIET.ISO"}}) {
        const std::string info = shellOk(dir, std::string("isoinfo -d -i ") + file + (std::string(file) == "joliet.iso" ? " -J" : ""));
        long long rootEntries = 0;
        for (const std::string& path : linesOf(shellOk(dir, std::string("isoinfo -f -i ") + file)))
            if (path.find('/', 1) == std::string::npos) ++rootEntries;
        EXPECT_EQ(infoColumns(r.out, dosName), archiveInfo("ISO ", rootEntries, 0, valueAfter(info, "Volume id:"))) << file;
    }
    // mdir: the volume label and the count of files in the root directory.
    const std::string mdir = shellOk(dir, "mdir -i f144.img ::");
    const std::string label = wordsOf(valueAfter(mdir, "Volume in drive : is")).at(0);
    long long files = 0;
    for (const std::string& line : linesOf(mdir))
        if (const std::vector<std::string> w = wordsOf(line); w.size() >= 2 && w[1] == "files") files = std::stoll(w[0]);
    // The maker's name that mkfs.fat writes into the boot sector (bytes 3 to 10), blanks cut.
    auto oemName = [&](const char* file) {
        std::string name = commandOutput("dd if='" + tree.at(file) + "' bs=1 skip=3 count=8 2>/dev/null");
        return name.erase(name.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(infoColumns(r.out, "F144.IMG"), archiveInfo("FAT ", files, 0, "1.44M " + oemName("f144.img") + " " + label));
    EXPECT_EQ(infoColumns(r.out, "F720.IMG"), archiveInfo("FAT ", 0, 0, "720K " + oemName("f720.img")));
}

TEST(TodayRealFiles, ProgramsAgainstReadelfJavapAndTheirMakers) {
    REQUIRE_TOOLS("gcc", "readelf", "javac", "javap", "python3", "wat2wasm", "wasm-objdump");
    TempTree tree;
    tree.file("m.c", "int main(void) { return 0; }\n");
    tree.file("Hello.java", "public class Hello { public static void main(String[] a) {} }\n");
    tree.file("tool.py", "#!/usr/bin/env python3\nprint('hello')\n");
    tree.file("code.wat", "(module (func (export \"a\")) (func) (func))\n");
    const std::string dir = tree.path();
    shellOk(dir, "gcc -o pie.elf m.c && gcc -static -o static.elf m.c && gcc -shared -fPIC -o lib.so m.c && gcc -c -o m.o m.c");
    shellOk(dir, "javac Hello.java && /usr/bin/python3 -m py_compile tool.py && cp __pycache__/*.pyc tool.pyc && wat2wasm code.wat -o code.wasm");
    const RunResult r = runVxdir({"/XW"}, dir);
    ASSERT_EQ(r.code, 0);

    // readelf -h: class, byte order, type and machine; readelf -l: the interpreter.
    const struct {
        const char* readelfMachine;
        const char* name;
    } machines[] = {{"Advanced Micro Devices X86-64", "x86-64"}, {"AArch64", "AArch64"}, {"Intel 80386", "i386"},
                    {"RISC-V", "RISC-V"}, {"ARM", "ARM"}, {"PowerPC64", "PowerPC64"}, {"IBM S/390", "S/390"}};
    const struct {
        const char* readelfType;
        const char* name;
    } types[] = {{"EXEC (Executable file)", "program"}, {"DYN (Position-Independent Executable file)", "PIE"},
                 {"DYN (Shared object file)", "shared"}, {"REL (Relocatable file)", "object"}};
    for (const auto& [file, dosName] : {std::pair{"pie.elf", "PIE.ELF"}, std::pair{"static.elf", "STATIC.ELF"},
                                        std::pair{"lib.so", "LIB.SO"}, std::pair{"m.o", "M.O"}}) {
        const std::string header = shellOk(dir, std::string("readelf -h ") + file);
        std::string text;
        for (const auto& m : machines)
            if (valueAfter(header, "Machine:") == m.readelfMachine) text = m.name;
        ASSERT_FALSE(text.empty()) << "a machine this test does not know: " << valueAfter(header, "Machine:");
        for (const auto& t : types)
            if (valueAfter(header, "Type:") == t.readelfType) text += std::string(" ") + t.name;
        text += valueAfter(header, "Data:").find("little") != std::string::npos ? " LE" : " BE";
        text += valueAfter(header, "Class:") == "ELF64" ? "64" : "32";
        // The interpreter's name up to ".so", where the 32 columns leave room.
        std::string interpreter = valueAfter(shellOk(dir, std::string("readelf -l ") + file + " || true"), "program interpreter: ");
        interpreter = interpreter.substr(interpreter.rfind('/') + 1);
        interpreter = interpreter.substr(0, interpreter.find(".so"));
        if (!interpreter.empty() && text.size() + 1 + interpreter.size() <= 32) text += " " + interpreter;
        EXPECT_EQ(infoColumns(r.out, dosName), described("ELF ", text)) << file;
    }
    // javap -v: the class file's major version; Java 17 writes 61.
    const int major = std::stoi(valueAfter(shellOk(dir, "javap -v Hello.class"), "major version:"));
    EXPECT_EQ(infoColumns(r.out, "HE2468~1.CLA"), described("JAVA", "Java " + std::to_string(major - 44) + " Hello"));
    const std::string python = valueAfter(shellOk(dir, "/usr/bin/python3 -c 'import sys; print(\"v\", \"%d.%d\" % sys.version_info[:2])'"), "v");
    EXPECT_EQ(infoColumns(r.out, "TOOL.PYC"), described("PYC ", "Python " + python));
    EXPECT_EQ(infoColumns(r.out, "TOOL.PY"), described("#!  ", "python3"));
    // wasm-objdump -h: the code section's count is the number of function bodies.
    const std::string code = valueAfter(shellOk(dir, "wasm-objdump -h code.wasm"), "Code start=");
    EXPECT_EQ(infoColumns(r.out, "CO37B4~1.WAS"), described("WASM", "wasm 1, " + code.substr(code.rfind(' ') + 1) + " functions"));
}

TEST(TodayRealFiles, DocumentsAgainstTheirMakers) {
    REQUIRE_TOOLS("pandoc", "ps2pdf", "pdfinfo", "iconv");
    TempTree tree;
    tree.file("doc.md", "---\ntitle: Annual Report K\xC3\xB6ln\n---\n\n# First heading\n\nSome text.\n");
    tree.file("talk.ps", "%!PS-Adobe-3.0\n%%Title: Two Pages\n%%Pages: 2\n%%EndComments\n"
                         "/Courier findfont 12 scalefont setfont 72 720 moveto (One) show showpage "
                         "72 720 moveto (Two) show showpage\n");
    tree.file("note.txt", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\nzweite Zeile\n");
    const std::string dir = tree.path();
    shellOk(dir, "for k in docx odt epub pptx; do pandoc doc.md -o doc.$k; done && ps2pdf talk.ps talk.pdf");
    shellOk(dir, "iconv -f UTF-8 -t UTF-16 note.txt > wide.txt");
    // Code page 437 lacks the sharp s that 850 has; the listing shows the code page's text in UTF-8.
    const RunResult r = runVxdir({"/XW"}, dir, {{"VXDIR_CODEPAGE", "850"}, {"LC_ALL", "C.UTF-8"}});
    ASSERT_EQ(r.code, 0);

    const std::string title = "Annual Report K\xC3\xB6ln";
    const struct {
        const char* dosName;
        const char* tag;
    } office[] = {{"DO1313~1.DOC", "DOCX"}, {"DOC.ODT", "ODT "}, {"DO1FFF~1.EPU", "EPUB"}, {"DO3337~1.PPT", "PPTX"}};
    for (const auto& o : office) EXPECT_EQ(infoColumns(r.out, o.dosName), described(o.tag, title)) << o.dosName;
    EXPECT_EQ(infoColumns(r.out, "DOC.MD"), described("MD  ", "First heading"));
    // pdfinfo: version, page count and title.
    const std::string pdf = shellOk(dir, "pdfinfo talk.pdf");
    EXPECT_EQ(infoColumns(r.out, "TALK.PDF"),
              described("PDF ", valueAfter(pdf, "PDF version:") + " " + valueAfter(pdf, "Pages:") + "p " + valueAfter(pdf, "Title:")));
    const std::string firstLine = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln";
    EXPECT_EQ(infoColumns(r.out, "NOTE.TXT"), described("UTF8", firstLine));
    EXPECT_EQ(infoColumns(r.out, "WIDE.TXT"), described("UT16", firstLine));
}

TEST(TodayRealFiles, FontsAgainstFontToolsAndTheConsoleFonts) {
    const std::string dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string console = "/usr/share/consolefonts/Lat15-Fixed16.psf.gz";
    REQUIRE_TOOLS("python3", "bdftopcf", "fc-scan", dejaVu, console);
    TempTree tree;
    tree.file("tiny.bdf", "STARTFONT 2.1\nFONT -misc-tiny-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
                          "FONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 3\nFAMILY_NAME \"Tiny Sans\"\nFONT_ASCENT 7\nFONT_DESCENT 1\n"
                          "ENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n"
                          "18\n24\n42\n7E\n42\n42\n42\n00\nENDCHAR\nENDFONT\n");
    const std::string dir = tree.path();
    const std::string serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    // WOFF and WOFF2 (Brotli) forms, and a collection of two fonts; fontTools reads each name back.
    const std::string convert = "from fontTools.ttLib import TTFont, TTCollection\n"
                                "for name, font, flavor in (('sans', '" + dejaVu + "', 'woff'), ('serif', '" + serif +
                                "', 'woff2')):\n"
                                "    f = TTFont(font); f.flavor = flavor; f.save(name + '.' + flavor)\n"
                                "c = TTCollection(); c.fonts = [TTFont('" + serif + "'), TTFont('" + dejaVu + "')]\n"
                                "c.save('pair.ttc')\n"
                                "print(TTFont('sans.woff')['name'].getDebugName(4))\n"
                                "print('woff2', TTFont('serif.woff2')['name'].getDebugName(4))\n";
    tree.file("convert.py", convert);
    const std::string names = shellOk(dir, "/usr/bin/python3 convert.py");
    const std::string fullName = valueAfter(names, "");
    const std::string woff2Name = valueAfter(names, "woff2");
    // fc-scan: one line per font of the collection, in its order.
    const std::vector<std::string> faces = linesOf(shellOk(dir, "fc-scan --format '%{fullname[0]}\\n' pair.ttc"));
    shellOk(dir, "bdftopcf -o tiny.pcf tiny.bdf && gunzip -c " + console + " > lat15.psf");
    const RunResult r = runVxdir({"/XW"}, dir);
    ASSERT_EQ(r.code, 0);

    EXPECT_EQ(infoColumns(r.out, "SA2A19~1.WOF"), described("WOFF", fullName));
#ifdef VXDIR_HAVE_BROTLI  // the name is read only where the build has a Brotli decoder
    EXPECT_EQ(infoColumns(r.out, "SECF76~1.WOF"), described("WOF2", woff2Name));
#endif
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(infoColumns(r.out, "PAIR.TTC"), described("TTC ", "2 fonts: " + faces[0]));
    EXPECT_EQ(infoColumns(r.out, "TINY.PCF"), described("PCF ", "Tiny Sans"));
    EXPECT_EQ(infoColumns(r.out, "TINY.BDF"), described("BDF ", "Tiny Sans"));
    // The PSF 1 header: 36h 04h, the mode (bit 0: 512 glyphs, bit 1: a Unicode
    // table follows them) and the glyph height; glyphs are 8 pixels wide.
    const std::string psf = commandOutput("head -c 4 '" + tree.at("lat15.psf") + "'");
    ASSERT_EQ(psf.substr(0, 2), "\x36\x04");
    const int mode = static_cast<unsigned char>(psf[2]), height = static_cast<unsigned char>(psf[3]);
    EXPECT_EQ(infoColumns(r.out, "LAT15.PSF"),
              described("PSF1", std::to_string(mode & 1 ? 512 : 256) + " glyphs 8x" + std::to_string(height) +
                                    (mode & 2 ? " Unicode" : "")));
}
