// The byte total of a folder's summary.
#pragma once

#include <cstdint>
#include <limits>

// Adds a file's size to a total. A total that would pass 2^64 - 1 stays at
// that maximum (shown as 18446744073709551615), never wrapping to a small
// figure: sparse files can claim sizes near 2^63 each.
inline void addToByteTotal(uint64_t& total, uint64_t size) {
    constexpr uint64_t most = std::numeric_limits<uint64_t>::max();
    total = size > most - total ? most : total + size;
}
