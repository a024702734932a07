// Runs the analysis frame on bytes in memory, for analyser tests and the fuzzer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/frame/context.h"
#include "core/entry.h"
#include "platform/analysis_file.h"

// A fresh entry for a file named `name` of `size` bytes, as the scan makes it.
FileEntry freshEntry(const std::string& name, uint64_t size);

// Analyses a file named `name` holding `bytes` in a context of its own, as
// the scan would, and returns the entry the analysers filled.
FileEntry analyseBytes(const std::string& name, const std::vector<uint8_t>& bytes, const AnalysisOptions& options = {});

// A file in memory in a context of its own, for tests that call the
// analysers or the context's helpers directly and look at the buffer after.
struct FileInContext {
    FileInContext(const std::string& name, const std::vector<uint8_t>& bytes, const AnalysisOptions& options = {});
    AnalysisOptions options;
    FileEntry entry;
    std::unique_ptr<AnalysisFile> file;
    AnalysisContext ctx;
};

// The entry's line in the normal listing (no line end), with the given
// description width; a fixed date keeps the line stable.
std::string normalLine(const FileEntry& entry, bool wideOutput = false);
// The entry's descript.ion and files.bbs lines.
std::string descriptIonLine(const FileEntry& entry);
std::string filesBbsLine(const FileEntry& entry);

// One row of a table of fixtures: a file and the normal line it must show.
struct LineCase {
    const char* what;
    std::string name;
    std::vector<uint8_t> bytes;
    std::string line;
};
void expectLines(const std::vector<LineCase>& cases);

// Windows texts mapped with the code-page-850 table, where Windows e-acute (E9h)
// is 82h: analyseBytes in these tests takes that table.
class CodePage850Test : public ::testing::Test {
protected:
    static FileEntry analyseBytes(const std::string& name, const std::vector<uint8_t>& bytes,
                                  AnalysisOptions options = {});
};

// Builds byte fixtures in code: little- and big-endian numbers, texts, padding.
class Bytes {
public:
    Bytes& u8(uint8_t v);
    Bytes& u16(uint16_t v);
    Bytes& u32(uint32_t v);
    Bytes& be16(uint16_t v);
    Bytes& be32(uint32_t v);
    Bytes& text(const std::string& s);             // without terminator
    Bytes& raw(std::initializer_list<uint8_t> b);
    Bytes& zeros(size_t n);
    Bytes& fill(uint8_t v, size_t n);
    Bytes& padTo(size_t size, uint8_t v = 0);     // extends to size bytes
    Bytes& put8(size_t at, uint8_t v);             // overwrites, growing as needed
    Bytes& put16(size_t at, uint16_t v);
    Bytes& put32(size_t at, uint32_t v);
    Bytes& putBe16(size_t at, uint16_t v);
    Bytes& putBe32(size_t at, uint32_t v);
    Bytes& putText(size_t at, const std::string& s);
    size_t size() const { return data.size(); }
    operator const std::vector<uint8_t>&() const { return data; }
    std::vector<uint8_t> data;
};
