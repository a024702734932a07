// APEv2 tags at the end of a file (MP3 and others): a 32-byte footer
// "APETAGEX" with the tag's size and item count, before an ID3v1 tag when
// there is one; each item is a value size, flags, a key ending in a zero
// byte and the value in UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/frame/context.h"

// The Title item of the APEv2 tag that ends before `end` (the file's end, or
// an ID3v1 tag), in UTF-8; false when there is no such tag.
bool apeTagTitle(AnalysisContext& ctx, uint64_t end, std::string& title);
