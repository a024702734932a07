// The signature pass's lists of rows by the first byte of a header, laid
// out by the compiler from the formats table.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "analysis/frame/formats.h"

// The rows of the pass over files of any name by the first byte of a
// header: a row whose magics all stand at the start can match only a header
// that starts with the first byte of one of them, once the header holds them
// all; every other row of the pass is tried on every header.
constexpr bool magicsAtStart(const FormatRow& row) {
    bool atStart = row.signature.magics.size() > 0;
    for (const Magic& m : row.signature.magics) atStart = atStart && m.offset == 0 && !m.bytes.empty();
    return atStart;
}

// True when magic k of the row is the first of them to start with its byte.
constexpr bool firstWithItsByte(const FormatRow& row, size_t k) {
    const Magic* magics = row.signature.magics.begin();
    for (size_t j = 0; j < k; ++j)
        if (magics[j].bytes[0] == magics[k].bytes[0]) return false;
    return true;
}

// One entry for each first byte a row's magics start with (a byte once), and one for each row tried always.
constexpr size_t bucketEntryCount(std::span<const FormatRow> table) {
    size_t entries = 0;
    for (const FormatRow& row : table) {
        if (row.extraPass != anyName) continue;
        if (!magicsAtStart(row)) {
            ++entries;
            continue;
        }
        for (size_t k = 0; k < row.signature.magics.size(); ++k) entries += firstWithItsByte(row, k);
    }
    return entries;
}

template <size_t Entries>
struct SignatureBuckets {
    // Rows of byte b: rows[start[b] .. start[b + 1]); the rows tried always follow, from start[256].
    std::array<uint16_t, 257> start{};
    std::array<uint16_t, Entries> rows{};
    size_t magicsEnd = 0;  // the header length from which the buckets hold for every row
};

// A counting sort by first byte, the rows of each byte in table order: a
// few steps a row, within what a compiler evaluates for a constant.
template <size_t Entries>
constexpr SignatureBuckets<Entries> bucketRows(std::span<const FormatRow> table) {
    SignatureBuckets<Entries> buckets;
    std::array<uint16_t, 256> count{};
    for (const FormatRow& row : table) {
        if (row.extraPass != anyName || !magicsAtStart(row)) continue;
        for (size_t k = 0; k < row.signature.magics.size(); ++k) {
            const Magic& m = row.signature.magics.begin()[k];
            buckets.magicsEnd = std::max(buckets.magicsEnd, m.bytes.size());
            if (firstWithItsByte(row, k)) ++count[static_cast<uint8_t>(m.bytes[0])];
        }
    }
    for (size_t b = 0; b < 256; ++b) buckets.start[b + 1] = static_cast<uint16_t>(buckets.start[b] + count[b]);
    std::array<uint16_t, 257> next = buckets.start;
    for (size_t r = 0; r < table.size(); ++r) {
        const FormatRow& row = table[r];
        if (row.extraPass != anyName) continue;
        if (!magicsAtStart(row)) {
            buckets.rows[next[256]++] = static_cast<uint16_t>(r);
            continue;
        }
        for (size_t k = 0; k < row.signature.magics.size(); ++k)
            if (firstWithItsByte(row, k))
                buckets.rows[next[static_cast<uint8_t>(row.signature.magics.begin()[k].bytes[0])]++] = static_cast<uint16_t>(r);
    }
    return buckets;
}
