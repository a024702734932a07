// ELF and Mach-O executables, libraries and objects: the machine, the kind of
// file and, for ELF, the program interpreter; both byte orders.
#include <string>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "analysis/programs/cafebabe.h"


namespace {

// A number of either byte order from a window.
struct Endian {
    // Held by reference, so the window must outlive this reader.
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

// What differs between 32-bit and 64-bit files, so that one loop can walk both. The last field is
// the size of a dynamic entry, a tag and a value of equal width.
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
    // The caller has limited the count to 64 and checked the entry size, which keeps this product
    // small and every field read below inside its own entry. Both results keep the caller's values
    // when no matching segment turns up.
    const FileWindow table = readWindow(ctx, l.programHeaders, l.entrySize * l.count);
    const Endian t{table, e.big};
    for (size_t k = 0; k < l.count && table.holds(k * l.entrySize, l.entrySize); ++k) {
        const size_t at = k * l.entrySize;
        const uint32_t type = t.u32(at + l.typeAt);
        const uint64_t offset = is64 ? t.u64(at + l.offsetAt) : t.u32(at + l.offsetAt);
        const uint64_t size = is64 ? t.u64(at + l.sizeAt) : t.u32(at + l.sizeAt);
        if (type == ptInterp) {
            // Only the last part of the path is kept: "/lib64/ld-linux-x86-64.so.2" becomes
            // "ld-linux-x86-64.so.2", and analyseElf later cuts that at ".so".
            const std::string path = readWindow(ctx, offset, size < elfInterpreterMax ? size : elfInterpreterMax).text(0, elfInterpreterMax);
            interpreter = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
        } else if (type == ptDynamic) {
            const FileWindow dyn = readWindow(ctx, offset, size < elfDynamicMax ? static_cast<size_t>(size) : elfDynamicMax);
            const Endian d{dyn, e.big};
            // The walk ends at a zero tag or where the window no longer holds a whole entry. The
            // 16 KiB cap allows 1024 entries of a 64-bit file.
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
constexpr uint32_t fat64Magic = 0xCAFEBABF;
constexpr size_t fatArchSize = 20, fat64ArchSize = 32;

const struct {
    uint32_t number;
    const char* name;
} machCpus[] = {{7, "x86"}, {0x01000007, "x86-64"}, {12, "ARM"}, {0x0100000C, "arm64"}, {0x0200000C, "arm64_32"},
                {18, "PowerPC"}, {0x01000012, "PowerPC64"}};
// Indexed by the file type number, so the order matters: 2 is "program", 6 is "dylib". Numbers
// past the end are printed as "type N" by analyseMachO.
const char* const machFileTypes[] = {"file",    "object", "program", "fixed VM", "core",   "preload",
                                     "dylib",   "dylinker", "bundle", "stub",   "dSYM",   "kext"};

std::string machCpuName(uint32_t cpu) {
    for (const auto& known : machCpus)
        if (known.number == cpu) return known.name;
    // The top byte, which marks variants such as 64-bit, is dropped for an unknown processor:
    // 0x01000018 prints as "cpu 24".
    return "cpu " + std::to_string(cpu & 0xFFFFFF);
}

}  // namespace

void analyseElf(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    // The literal is in two pieces because a \x escape takes in every hex digit that follows, and
    // the "E" of "ELF" is one.
    if (!entryUnclaimed(ctx) || !h.matches(0, "\x7F" "ELF")) return;
    const uint8_t cls = h.u8(elfClass);
    if (cls != elfClass32 && cls != elfClass64) return;
    const bool is64 = cls == elfClass64;
    // Any data encoding other than 2 is read as little-endian.
    const Endian e{h, h.u8(elfData) == elfBigEndian};
    // The header's program header offset, entry size and count, then the positions of type, offset
    // and file size within an entry. The 64-bit form has wider addresses, which moves nearly all
    // of them.
    const ElfLayout layout = is64 ? ElfLayout{e.u64(32), e.u16(54), e.u16(56), 0, 8, 32, 16}
                                  : ElfLayout{e.u32(28), e.u16(42), e.u16(44), 0, 4, 16, 8};
    bool pie = false;
    std::string interpreter;
    // 56 and 32 bytes are the standard entry sizes. A smaller entry or a longer table skips the
    // segments but not the file: it is still described, without an interpreter, and a shared
    // object then shows as "shared".
    const bool headersFit = layout.entrySize >= (is64 ? 56u : 32u) && layout.count <= elfProgramHeadersMax;
    if (headersFit) elfSegments(ctx, e, layout, is64, pie, interpreter);
    std::string type;
    switch (e.u16(elfType)) {
    case elfRelocatable: type = "object"; break;
    case elfExecutable: type = "program"; break;
    // Position-independent programs and libraries share this type number, so only the flag found
    // in the dynamic section separates them.
    case elfShared: type = pie ? "PIE" : "shared"; break;
    case elfCore: type = "core"; break;
    default: type = "type " + std::to_string(e.u16(elfType)); break;
    }
    // A 64-bit little-endian PIE for machine 62 reads "x86-64 PIE LE64".
    std::string text = elfMachineName(e.u16(elfMachine)) + " " + type + " " + (e.big ? "BE" : "LE") + (is64 ? "64" : "32");
    // The interpreter's name without its ".so" version, and only where the listing's width leaves room.
    const std::string loader = utf8ToDosText(interpreter.substr(0, interpreter.find(".so")), descriptionMax);
    // The extra 1 is the space before the name. A name that does not fit is left out whole, not
    // cut.
    if (!loader.empty() && text.size() + 1 + loader.size() <= ctx.descriptionWidth()) text += " " + loader;
    setDescribedEntry(ctx, kindProgram, "ELF ", text);
}

void analyseMachO(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx)) return;
    // The universal header and its list are big-endian whatever the processors inside, so no
    // Endian is needed here.
    if (h.be32(0) == fatMagic || h.be32(0) == fat64Magic) {
        const uint32_t arches = h.be32(4);
        // A Java class file has its version in this word, 45 or more, and so is left to
        // analyseJavaClass, which takes only counts above the same limit.
        if (arches == 0 || arches > fatArchesMax) return;
        const size_t entrySize = h.be32(0) == fat64Magic ? fat64ArchSize : fatArchSize;
        // The list follows the magic and the count. At most 44 entries of 32 bytes are asked for,
        // 1408 bytes.
        const FileWindow list = readWindow(ctx, 8, arches * entrySize);
        std::string text = "universal";
        // The processor number is the first field in both entry sizes, so only the step between
        // entries differs.
        for (size_t k = 0; k < arches; ++k) text += " " + machCpuName(list.be32(k * entrySize));
        setDescribedEntry(ctx, kindProgram, "MACU", text);
        return;
    }
    // The magic number shows the byte order: if it comes out right when read as little-endian, the
    // remaining fields are little-endian too. A file that matches in neither order is left alone.
    const bool little = h.le32(0) == machO32 || h.le32(0) == machO64;
    if (!little && h.be32(0) != machO32 && h.be32(0) != machO64) return;
    const Endian e{h, !little};
    const uint32_t fileType = e.u32(12);
    const std::string type = fileType < std::size(machFileTypes) ? machFileTypes[fileType] : "type " + std::to_string(fileType);
    setDescribedEntry(ctx, kindProgram, "MACH", machCpuName(e.u32(4)) + " " + type);
}
