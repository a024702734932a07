// The formats the analysers know, as data: one row per format with the
// extensions that reach it, the tags it writes, its kind and family, its
// signature and how far that signature may be trusted. The dispatch index
// and the passes by signature are built from it, and the man page's tag
// table is held to it by a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "analysis/frame/context.h"
#include "analysis/frame/file_window.h"

// The longest extension a name carries, and so the longest the table names.
constexpr size_t extensionMax = 3;

enum RowRule : uint8_t {
    wholeExtension,
    scPrefix,          // also fires for any extension starting with "SC"
    onlyUnrecognised,  // fires only while the entry has no kind yet
};

// Which files besides those of its extensions a row may be tried on.
enum ExtraPass : uint8_t {
    byExtensionOnly,
    // Under /XX, on files that nothing else recognised, after programs and text.
    bySignatureToo,
    // Under /XX before programs and text, and on a POSIX host on every
    // regular file that no extension row names: only for a strong signature.
    anyName,
};

enum class Family : uint8_t { pictures, video, sound, music, archives, diskImages, programs, fonts, documents, tables };

// How far the signature alone names the format.
enum class Strength : uint8_t {
    none,    // no magic number: the analyser judges the header's plausibility
    weak,    // a short or common magic number that other files may start with
    strong,  // four or more distinctive bytes, or a magic confirmed by a field it points to
};

// An extension or a tag in a row. Built from the literal itself, so that
// the table is a constant the compiler lays out, with no copy made at
// start-up (a list of string_views converted from literals is not).
struct TableName {
    std::string_view text;
    template <size_t N>
    constexpr TableName(const char (&literal)[N]) : text(literal, N - 1) {}
    constexpr operator std::string_view() const { return text; }
};

// Bytes at a file offset. Offsets past the header the frame reads cannot be
// tested before the analyser runs, and so never reject a file. A literal
// counts every byte it holds, zeros included.
struct Magic {
    uint32_t offset;
    std::string_view bytes;
    template <size_t N>
    constexpr Magic(uint32_t at, const char (&literal)[N]) : offset(at), bytes(literal, N - 1) {}
    constexpr Magic(uint32_t at, std::string_view text) : offset(at), bytes(text) {}
};

struct Signature {
    Strength strength = Strength::none;
    std::initializer_list<Magic> magics = {};  // any one of them may match
    // A further test on the header, for a magic whose strong part stands at
    // an offset that another field gives.
    bool (*confirm)(const FileWindow& header) = nullptr;
};

struct FormatRow {
    std::initializer_list<TableName> extensions;
    void (*analyser)(AnalysisContext&);
    RowRule rule = wholeExtension;
    ExtraPass extraPass = byExtensionOnly;
    Family family = Family::documents;
    uint8_t kind = kindNone;  // the kind the analyser gives its files
    // The tags it writes, blanks cut; "#" stands for a digit the file gives.
    std::initializer_list<TableName> tags = {};
    Signature signature = {};
};

// Every row, in the order they are tested.
std::span<const FormatRow> formatTable();

// The places in the table (from 0, in table order) of the rows whose
// extensions hold an extension of up to three characters; the "SC" prefix
// rule is not among them.
std::span<const uint16_t> rowsOfExtension(std::string_view ext);

// The places in the table (in table order) of the rows of the pass over
// files of any name that a header starting with byte b may match, and of
// those tried on every header; the first list holds for a header of at least
// signatureBucketsHoldFrom() bytes.
std::span<const uint16_t> signatureRowsStartingWith(uint8_t b);
std::span<const uint16_t> signatureRowsTriedAlways();
size_t signatureBucketsHoldFrom();

// True when the first bytes of a file may be of the row's format: one of its
// magic numbers matches (or stands beyond the bytes held) and the
// confirmation, if any, holds. A row without magic numbers always may.
bool signatureMayMatch(const FormatRow& row, const FileWindow& header);
