// Programs for a virtual machine: .NET assemblies, Java class files, Python
// bytecode, WebAssembly modules and Android DEX files.
#include <string>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "analysis/programs/cafebabe.h"

using namespace std::string_view_literals;

namespace {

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

}  // namespace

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
