// Today's programs: ELF and Mach-O executables, libraries and objects, .NET
// assemblies, Java class files, Python bytecode, WebAssembly modules, Android
// DEX files and scripts that name their interpreter on a "#!" line.
#include <string>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "analysis/frame/frame.h"

using namespace std::string_view_literals;

namespace {

// A number of either byte order from a window.
struct Endian {
    const FileWindow& w;
    bool big;
    uint16_t u16(size_t at) const { return big ? w.be16(at) : w.le16(at); }
    uint32_t u32(size_t at) const { return big ? w.be32(at) : w.le32(at); }
    uint64_t u64(size_t at) const { return big ? w.be64(at) : w.le64(at); }
};

// --- ELF -------------------------------------------------------------------------

constexpr size_t elfClass = 4;
constexpr size_t elfData = 5;
constexpr uint8_t elfClass32 = 1, elfClass64 = 2;
constexpr uint8_t elfBigEndian = 2;
constexpr size_t elfType = 16;
constexpr size_t elfMachine = 18;
constexpr uint16_t elfRelocatable = 1, elfExecutable = 2, elfShared = 3, elfCore = 4;
constexpr uint32_t ptDynamic = 2, ptInterp = 3;
constexpr size_t elfProgramHeadersMax = 64;
constexpr size_t elfInterpreterMax = 256;
constexpr size_t elfDynamicMax = 16 * 1024;
constexpr uint64_t dtFlags1 = 0x6FFFFFFB;
constexpr uint64_t df1Pie = 0x08000000;

const struct {
    uint16_t number;
    const char* name;
} elfMachines[] = {
    {2, "SPARC"},      {3, "i386"},       {4, "m68k"},   {8, "MIPS"},    {15, "PA-RISC"},  {20, "PowerPC"},
    {21, "PowerPC64"}, {22, "S/390"},     {40, "ARM"},   {41, "Alpha"},  {42, "SuperH"},   {43, "SPARC V9"},
    {50, "IA-64"},     {62, "x86-64"},    {183, "AArch64"}, {243, "RISC-V"}, {247, "BPF"}, {258, "LoongArch"},
};

struct ElfLayout {
    uint64_t programHeaders;
    size_t entrySize, count;
    size_t typeAt, offsetAt, sizeAt;  // fields of a program header
    size_t dynamicEntry;
};

std::string elfMachineName(uint16_t machine) {
    for (const auto& known : elfMachines)
        if (known.number == machine) return known.name;
    return "machine " + std::to_string(machine);
}

// Whether a shared object is a position-independent program: its dynamic
// section carries the PIE flag; the program interpreter it names.
void elfSegments(AnalysisContext& ctx, const Endian& e, const ElfLayout& l, bool is64, bool& pie, std::string& interpreter) {
    const FileWindow table = readWindow(ctx, l.programHeaders, l.entrySize * l.count);
    const Endian t{table, e.big};
    for (size_t k = 0; k < l.count && table.holds(k * l.entrySize, l.entrySize); ++k) {
        const size_t at = k * l.entrySize;
        const uint32_t type = t.u32(at + l.typeAt);
        const uint64_t offset = is64 ? t.u64(at + l.offsetAt) : t.u32(at + l.offsetAt);
        const uint64_t size = is64 ? t.u64(at + l.sizeAt) : t.u32(at + l.sizeAt);
        if (type == ptInterp) {
            const std::string path = readWindow(ctx, offset, size < elfInterpreterMax ? size : elfInterpreterMax).text(0, elfInterpreterMax);
            interpreter = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
        } else if (type == ptDynamic) {
            const FileWindow dyn = readWindow(ctx, offset, size < elfDynamicMax ? static_cast<size_t>(size) : elfDynamicMax);
            const Endian d{dyn, e.big};
            for (size_t at2 = 0; dyn.holds(at2, l.dynamicEntry); at2 += l.dynamicEntry) {
                const uint64_t tag = is64 ? d.u64(at2) : d.u32(at2);
                const uint64_t value = is64 ? d.u64(at2 + 8) : d.u32(at2 + 4);
                if (tag == 0) break;
                if (tag == dtFlags1 && (value & df1Pie)) pie = true;
            }
        }
    }
}

// --- Mach-O ------------------------------------------------------------------------

constexpr uint32_t machO32 = 0xFEEDFACE, machO64 = 0xFEEDFACF;
constexpr uint32_t fatMagic = 0xCAFEBABE, fat64Magic = 0xCAFEBABF;
constexpr uint32_t fatArchesMax = 44;  // more would be a Java class file's version
constexpr size_t fatArchSize = 20, fat64ArchSize = 32;

const struct {
    uint32_t number;
    const char* name;
} machCpus[] = {{7, "x86"}, {0x01000007, "x86-64"}, {12, "ARM"}, {0x0100000C, "arm64"}, {0x0200000C, "arm64_32"},
                {18, "PowerPC"}, {0x01000012, "PowerPC64"}};
const char* const machFileTypes[] = {"file",    "object", "program", "fixed VM", "core",   "preload",
                                     "dylib",   "dylinker", "bundle", "stub",   "dSYM",   "kext"};

std::string machCpuName(uint32_t cpu) {
    for (const auto& known : machCpus)
        if (known.number == cpu) return known.name;
    return "cpu " + std::to_string(cpu & 0xFFFFFF);
}

// --- Java, Python, WebAssembly, DEX -------------------------------------------------

constexpr uint32_t javaFirstMajor = 45;
constexpr size_t javaMajor = 6;
constexpr size_t javaPoolCount = 8;
constexpr size_t classReadMax = windowMax;

// Bytes of each constant pool entry after its tag; 0 for a UTF-8 entry (its
// length follows), and "two" for the entries that take two slots.
struct PoolEntry {
    size_t size;
    bool twoSlots;
};
PoolEntry poolEntry(uint8_t tag, bool& known) {
    known = true;
    switch (tag) {
    case 1: return {0, false};
    case 3: case 4: case 9: case 10: case 11: case 12: case 17: case 18: return {4, false};
    case 5: case 6: return {8, true};
    case 7: case 8: case 16: case 19: case 20: return {2, false};
    case 15: return {3, false};
    default: known = false; return {0, false};
    }
}

// The simple name of the class a class file defines, from its constant pool; empty when it cannot be read.
std::string javaClassName(const FileWindow& w) {
    const size_t count = w.be16(javaPoolCount);
    std::vector<size_t> entryAt(count, 0);
    size_t at = javaPoolCount + 2;
    for (size_t k = 1; k < count; ++k) {
        if (!w.holds(at, 1)) return {};
        entryAt[k] = at;
        bool known = false;
        const PoolEntry e = poolEntry(w.u8(at), known);
        if (!known) return {};
        at += 1 + (e.size == 0 ? 2 + w.be16(at + 1) : e.size);
        if (e.twoSlots) ++k;
    }
    const size_t thisClass = w.be16(at + 2);
    if (thisClass == 0 || thisClass >= count || w.u8(entryAt[thisClass]) != 7) return {};
    const size_t nameIndex = w.be16(entryAt[thisClass] + 1);
    if (nameIndex == 0 || nameIndex >= count || w.u8(entryAt[nameIndex]) != 1) return {};
    const std::string name = w.slice(entryAt[nameIndex] + 3, w.be16(entryAt[nameIndex] + 1));
    return utf8ToDosText(name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1),
                         descriptionMax);
}

// The first magic number of each Python release's bytecode (each release
// used a range while it was developed); the number sits before "\r\n".
const struct {
    uint16_t first;
    const char* version;
} pythonMagics[] = {
    {3000, "3.0"},  {3141, "3.1"},  {3160, "3.2"},  {3190, "3.3"},  {3250, "3.4"},  {3320, "3.5"},
    {3360, "3.6"},  {3390, "3.7"},  {3400, "3.8"},  {3420, "3.9"},  {3430, "3.10"}, {3450, "3.11"},
    {3500, "3.12"}, {3550, "3.13"}, {3600, "3.14"}, {3700, nullptr},
};
constexpr uint16_t python27Magic = 62211;

constexpr size_t wasmSectionsMax = 256;
constexpr uint8_t wasmCodeSection = 10;

// WebAssembly's numbers are base-128 (LEB128), at most five bytes for 32 bits.
uint32_t leb128(const FileWindow& w, size_t& at, bool& ok) { return static_cast<uint32_t>(w.base128(at, ok, 5)); }

constexpr size_t dexClassDefsSize = 96;

// --- Scripts ---------------------------------------------------------------------------

constexpr size_t shebangLineMax = 128;

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void analyseElf(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, "\x7F" "ELF")) return;
    const uint8_t cls = h.u8(elfClass);
    if (cls != elfClass32 && cls != elfClass64) return;
    const bool is64 = cls == elfClass64;
    const Endian e{h, h.u8(elfData) == elfBigEndian};
    const ElfLayout layout = is64 ? ElfLayout{e.u64(32), e.u16(54), e.u16(56), 0, 8, 32, 16}
                                  : ElfLayout{e.u32(28), e.u16(42), e.u16(44), 0, 4, 16, 8};
    bool pie = false;
    std::string interpreter;
    const bool headersFit = layout.entrySize >= (is64 ? 56u : 32u) && layout.count <= elfProgramHeadersMax;
    if (headersFit) elfSegments(ctx, e, layout, is64, pie, interpreter);
    std::string type;
    switch (e.u16(elfType)) {
    case elfRelocatable: type = "object"; break;
    case elfExecutable: type = "program"; break;
    case elfShared: type = pie ? "PIE" : "shared"; break;
    case elfCore: type = "core"; break;
    default: type = "type " + std::to_string(e.u16(elfType)); break;
    }
    std::string text = elfMachineName(e.u16(elfMachine)) + " " + type + " " + (e.big ? "BE" : "LE") + (is64 ? "64" : "32");
    // The interpreter's name without its ".so" version, and only where the listing's width leaves room.
    const std::string loader = utf8ToDosText(interpreter.substr(0, interpreter.find(".so")), descriptionMax);
    if (!loader.empty() && text.size() + 1 + loader.size() <= ctx.descriptionWidth()) text += " " + loader;
    setDescribedEntry(ctx, kindProgram, "ELF ", text);
}

void analyseMachO(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx)) return;
    if (h.be32(0) == fatMagic || h.be32(0) == fat64Magic) {
        const uint32_t arches = h.be32(4);
        if (arches == 0 || arches > fatArchesMax) return;
        const size_t entrySize = h.be32(0) == fat64Magic ? fat64ArchSize : fatArchSize;
        const FileWindow list = readWindow(ctx, 8, arches * entrySize);
        std::string text = "universal";
        for (size_t k = 0; k < arches; ++k) text += " " + machCpuName(list.be32(k * entrySize));
        setDescribedEntry(ctx, kindProgram, "MACU", text);
        return;
    }
    const bool little = h.le32(0) == machO32 || h.le32(0) == machO64;
    if (!little && h.be32(0) != machO32 && h.be32(0) != machO64) return;
    const Endian e{h, !little};
    const uint32_t fileType = e.u32(12);
    const std::string type = fileType < std::size(machFileTypes) ? machFileTypes[fileType] : "type " + std::to_string(fileType);
    setDescribedEntry(ctx, kindProgram, "MACH", machCpuName(e.u32(4)) + " " + type);
}

void analyseDotNet(AnalysisContext& ctx) {
    // A PE module already named by the executable analyser: a CLI header makes it an assembly.
    FileEntry& entry = ctx.entry;
    if (entry.kind != kindProgram || entry.typeTag != "COFF") return;
    constexpr size_t mzNewHeader = 0x3C;
    constexpr size_t peOptionalHeader = 24;
    constexpr uint16_t pe32 = 0x10B, pe32Plus = 0x20B;
    constexpr size_t cliDirectory = 14;
    const uint32_t pe = headerWindow(ctx).le32(mzNewHeader);
    const FileWindow w = readWindow(ctx, pe, 512);
    if (!w.matches(0, "PE\0\0"sv)) return;
    const uint16_t magic = w.le16(peOptionalHeader);
    if (magic != pe32 && magic != pe32Plus) return;
    const size_t directoryCount = peOptionalHeader + (magic == pe32 ? 92 : 108);
    const size_t directories = directoryCount + 4;
    if (w.le32(directoryCount) <= cliDirectory || w.le32(directories + 8 * cliDirectory) == 0) return;
    setTypeTag(entry, ".NET");
}

void analyseJavaClass(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || h.be32(0) != fatMagic || h.be32(4) <= fatArchesMax) return;
    const uint16_t major = h.be16(javaMajor);
    if (major < javaFirstMajor) return;
    const std::string release = major <= 48 ? "1." + std::to_string(major - 44) : std::to_string(major - 44);
    const std::string name = javaClassName(readWindow(ctx, 0, classReadMax));
    setDescribedEntry(ctx, kindProgram, "JAVA", "Java " + release + (name.empty() ? "" : " " + name));
}

void analysePythonBytecode(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(2, "\r\n")) return;
    const uint16_t magic = h.le16(0);
    const char* version = magic == python27Magic ? "2.7" : nullptr;
    for (size_t k = 0; k + 1 < std::size(pythonMagics); ++k)
        if (magic >= pythonMagics[k].first && magic < pythonMagics[k + 1].first) version = pythonMagics[k].version;
    if (!version) return;
    setDescribedEntry(ctx, kindProgram, "PYC ", std::string("Python ") + version);
}

void analyseWasm(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, "\0asm"sv)) return;
    const uint64_t size = ctx.fileSize();
    uint64_t position = 8;
    std::string functions;
    for (size_t k = 0; k < wasmSectionsMax && position < size; ++k) {
        const FileWindow s = readWindow(ctx, position, 16);
        bool ok = true;
        size_t at = 1;
        const uint32_t length = leb128(s, at, ok);
        if (!ok) break;
        if (s.u8(0) == wasmCodeSection) {
            size_t countAt = at;
            const uint32_t count = leb128(s, countAt, ok);
            if (ok) functions = ", " + std::to_string(count) + " functions";
            break;
        }
        position += at + uint64_t{length};
    }
    setDescribedEntry(ctx, kindProgram, "WASM", "wasm " + std::to_string(h.le32(4)) + functions);
}

void analyseDex(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, "dex\n") || h.u8(7) != 0) return;
    setDescribedEntry(ctx, kindProgram, "DEX ",
                      "DEX " + h.slice(4, 3) + ", " + std::to_string(h.le32(dexClassDefsSize)) + " classes");
}

void analyseScript(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, "#!")) return;
    std::string line;
    for (size_t k = 2; k < shebangLineMax && h.holds(k, 1) && h.u8(k) != '\n' && h.u8(k) != '\r'; ++k)
        line.push_back(static_cast<char>(h.u8(k)));
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
        const size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        const size_t end = line.find_first_of(" \t", start);
        words.push_back(line.substr(start, end - start));
        at = end == std::string::npos ? line.size() : end;
    }
    if (words.empty()) return;
    std::string interpreter = baseName(words[0]);
    // "env" runs the program it is given, after its own options.
    if (interpreter == "env")
        for (size_t k = 1; k < words.size(); ++k)
            if (words[k][0] != '-') {
                interpreter = baseName(words[k]);
                break;
            }
    setDescribedEntry(ctx, kindProgram, "#!  ", utf8ToDosText(interpreter, descriptionMax));
}
