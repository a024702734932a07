// What the analysers of media formats share: positioned reads into the
// buffer, UTF-16 texts, playing times and the start of sound and picture entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/frame/context.h"
#include "core/entry.h"

// --- Reads --------------------------------------------------------------------

// The largest read into the buffer at offset 0.
constexpr size_t mediaWindow = 4000;

// Reads up to count bytes (at most mediaWindow) at file offset pos into
// the buffer at 0; returns the bytes delivered, 0 when pos lies at or past the end.
size_t loadBuffer(AnalysisContext& ctx, uint64_t pos, size_t count);

// --- Texts ----------------------------------------------------------------------

// UTF-16 text that starts with its byte-order mark (little-endian without
// one) in the code page, as file_window.h converts the other encodings.
std::string utf16TextWithBom(std::string_view bytes);

// --- Entries ----------------------------------------------------------------------

// The duration field for a playing time: minus its tenths of a second
// (rounded, halves away from zero), at most the field's range; 0 for no time.
int32_t mediaDuration(double seconds);

// The sample rate field for a rate read from a header: whole hertz,
// 0 (not stated) for a rate that is none or beyond the field.
uint32_t sampleRateField(double rate);

// Starts a sound entry (kind sound or music) with tag, no title, no count, no time.
void startMediaSound(FileEntry& e, uint8_t kind, std::string_view tag);
// A width or height for the listing's 16-bit fields: pictures may
// pass 65535, the most those hold.
uint16_t clampedSize(uint64_t v);

// Starts a picture or video entry: initImageEntry, kind and tag, all sizes 0.
void startMediaPicture(AnalysisContext& ctx, uint8_t kind, std::string_view tag);
