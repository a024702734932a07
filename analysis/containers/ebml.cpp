/*
 * Decodes EBML element headers and steps from one element to the next. Both walks rely on
 * ebmlElementAt: EbmlWalk moves through bytes already in the buffer, while EbmlFileWalk loads the
 * buffer at its file position first and decodes at offset 0. The value readers take their bytes
 * from that same buffer, so an element's contents must be read before another load replaces them.
 */
#include "analysis/containers/ebml.h"

#include <cstring>

#include "analysis/frame/media_entry.h"

namespace {

constexpr int elementCap = 64;  // elements looked at in one walk
constexpr size_t idLengthMax = 4, sizeLengthMax = 8;

// The length of a field from its first byte's leading zero bits; 0 past maxLength.
size_t fieldLength(uint8_t first, size_t maxLength) {
    // Counts up to the first set bit: 0x42 (0100 0010) gives 2, and 0x08 gives 5, which is too
    // long for an ID.
    size_t length = 1;
    while (length <= maxLength && !(first & (0x80 >> (length - 1)))) ++length;
    return length <= maxLength ? length : 0;
}

}  // namespace

bool ebmlElementAt(const AnalysisContext& ctx, size_t at, size_t end, EbmlElement& element) {
    if (at >= end) return false;
    const size_t idLength = fieldLength(ctx.u8(at), idLengthMax);
    // The extra byte guarantees that the size field's first byte lies before end.
    if (idLength == 0 || end - at < idLength + 1) return false;
    element.id = 0;
    for (size_t k = 0; k < idLength; ++k) element.id = element.id << 8 | ctx.u8(at + k);
    const size_t sizeAt = at + idLength;
    const uint8_t sizeFirst = ctx.u8(sizeAt);
    const size_t sizeLength = fieldLength(sizeFirst, sizeLengthMax);
    if (sizeLength == 0 || end - sizeAt < sizeLength) return false;
    element.size = sizeFirst & (0xFF >> sizeLength);
    // An eight-byte size has no value bits in its first byte (mask 0), so the seven bytes after it
    // decide.
    bool allOnes = element.size == (0xFFu >> sizeLength);
    for (size_t k = 1; k < sizeLength; ++k) {
        element.size = element.size << 8 | ctx.u8(sizeAt + k);
        allOnes = allOnes && ctx.u8(sizeAt + k) == 0xFF;
    }
    element.unknownSize = allOnes;
    element.data = sizeAt + sizeLength;
    // Compared in 64 bits, so the cast to size_t only sees sizes that fit.
    element.end = element.unknownSize || element.size > end - element.data ? end
                                                                           : element.data + static_cast<size_t>(element.size);
    return true;
}

bool EbmlWalk::next(EbmlElement& element) {
    if (steps_ >= elementCap || !ebmlElementAt(ctx_, at_, end_, element)) return false;
    ++steps_;
    at_ = element.end;  // past the header at least: every step moves forward
    return true;
}

EbmlFileWalk::EbmlFileWalk(AnalysisContext& ctx, uint64_t from, uint64_t limit, size_t read)
    : ctx_(ctx), pos_(from), limit_(limit < ctx.fileSize() ? limit : ctx.fileSize()), read_(read) {}

bool EbmlFileWalk::next(EbmlElement& element) {
    if (steps_ >= elementCap || pos_ >= limit_) return false;
    ++steps_;
    const size_t got = loadBuffer(ctx_, pos_, read_);
    // The load may run past the limit; a header crossing it must not count.
    const size_t held = limit_ - pos_ < got ? static_cast<size_t>(limit_ - pos_) : got;
    if (!ebmlElementAt(ctx_, 0, held, element)) return false;
    // Comparing with the room left avoids a sum that a huge stated size could overflow.
    const uint64_t room = limit_ - pos_ - element.data;
    const bool toLimit = element.unknownSize || element.size > room;
    element.start = pos_;
    element.fileEnd = toLimit ? limit_ : pos_ + element.data + element.size;
    pos_ = element.fileEnd;  // the limit after an element of unknown size
    return true;
}

uint64_t ebmlUnsigned(const AnalysisContext& ctx, const EbmlElement& element) {
    uint64_t value = 0;
    for (uint64_t k = 0; k < element.size && k < sizeof value; ++k) value = value << 8 | ctx.u8(element.data + k);
    return value;
}

double ebmlFloat(const AnalysisContext& ctx, const EbmlElement& element) {
    const uint64_t bits = ebmlUnsigned(ctx, element);
    // The bytes were assembled by value, so the copy works in either host byte order: 3F 80 00 00
    // gives 1.0.
    if (element.size == sizeof(float)) {
        float f;
        const auto bits32 = static_cast<uint32_t>(bits);
        static_assert(sizeof f == sizeof bits32);
        std::memcpy(&f, &bits32, sizeof f);
        return f;
    }
    if (element.size == sizeof(double)) {
        double d;
        static_assert(sizeof d == sizeof bits);
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    return 0;
}

std::string ebmlText(const AnalysisContext& ctx, const EbmlElement& element) {
    return ctx.slice(element.data, element.end - element.data);
}
