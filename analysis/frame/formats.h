// The formats the analysers know, as data: one row per format with the
// extensions that reach it, the tags it writes, its kind and family, its
// signature and how far that signature may be trusted. The dispatch index,
// the passes by signature and the man page's tag table all come from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "analysis/frame/context.h"
#include "analysis/frame/file_window.h"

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

// Bytes at a file offset. Offsets past the header the frame reads cannot be
// tested before the analyser runs, and so never reject a file.
struct Magic {
    uint32_t offset;
    std::string_view bytes;
};

struct Signature {
    Strength strength = Strength::none;
    std::initializer_list<Magic> magics = {};  // any one of them may match
    // A further test on the header, for a magic whose strong part stands at
    // an offset that another field gives.
    bool (*confirm)(const FileWindow& header) = nullptr;
};

struct FormatRow {
    std::initializer_list<std::string_view> extensions;
    void (*analyser)(AnalysisContext&);
    RowRule rule = wholeExtension;
    ExtraPass extraPass = byExtensionOnly;
    Family family = Family::documents;
    uint8_t kind = kindNone;  // the kind the analyser gives its files
    // The tags it writes, blanks cut; "#" stands for a digit the file gives.
    std::initializer_list<std::string_view> tags = {};
    Signature signature = {};
};

// Every row, in the order they are tested.
std::span<const FormatRow> formatTable();

// True when the first bytes of a file may be of the row's format: one of its
// magic numbers matches (or stands beyond the bytes held) and the
// confirmation, if any, holds. A row without magic numbers always may.
bool signatureMayMatch(const FormatRow& row, const FileWindow& header);
