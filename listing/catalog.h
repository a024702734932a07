// The catalog (/XJ): one JSON object per listed entry, one per line (JSON
// Lines), in place of the listing, for jq, scripts and spreadsheets.
#pragma once

#include <string>
#include <string_view>

#include "core/entry.h"

// Text as a JSON string, quotes included. Bytes that are not valid UTF-8
// become U+FFFD each; control characters, the C1 controls and the
// bidirectional controls are escaped, so the line is safe on a terminal
// too. Returns false when a byte was replaced.
bool appendJsonString(std::string& out, std::string_view utf8);

// Bytes in base64 (RFC 4648, with padding).
std::string base64Of(std::string_view bytes);

// The JSON object of an entry, without line end. `path` is its host path as
// the bare list with /XL gives it.
std::string catalogLine(const FileEntry& entry, std::string_view path);

struct Run;
// Writes the entries of the pass but "." and "..", a line each, and destroys
// them; `hostPrefix` goes before each host name.
void writeCatalog(Run& run, const std::string& hostPrefix);
