// The control member of a Debian package: the package's name and version,
// and the number of files that its md5sums and conffiles name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/frame/context.h"

struct DebianControl {
    std::string package, version;
    uint64_t files = 0;
    bool filesKnown = false;    // the md5sums member was found
    bool filesPartial = false;  // ... and it went on past the bytes unpacked
};

// Reads the member control.tar, control.tar.gz or control.tar.xz of `size`
// bytes at a file offset (the first 64 KiB, unpacked to at most 256 KiB).
// False when the member is of another kind or names no package.
bool readDebianControl(AnalysisContext& ctx, uint64_t at, uint64_t size, std::string_view name, DebianControl& control);
