// Brotli through libbrotlidec's streaming decoder: packed bytes in blocks, the
// decoded bytes passed through a block of their own and only the wanted ones kept.
#include "analysis/read/brotli.h"

#include <algorithm>
#include <memory>

#ifdef VXDIR_HAVE_BROTLI
#include <brotli/decode.h>
#endif

namespace {

constexpr size_t packedBlock = 16 * 1024;
constexpr size_t decodedBlock = 16 * 1024;
constexpr size_t sliceMax = 64 * 1024;

}  // namespace

#ifdef VXDIR_HAVE_BROTLI

bool brotliSlice(const PackedReader& read, uint64_t packedSize, uint64_t from, size_t length, std::string& out) {
    out.clear();
    length = std::min(length, sliceMax);
    if (from > brotliDecodedMax || length > brotliDecodedMax - from) return false;
    std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!state) return false;
    uint8_t packed[packedBlock], decoded[decodedBlock];
    uint64_t packedAt = 0, decodedAt = 0;
    size_t availableIn = 0;
    const uint8_t* nextIn = packed;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    while (out.size() < length) {
        // More input only when the decoder has used up what it had and asks for it.
        if (availableIn == 0 && result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
            if (packedAt >= packedSize) return false;  // the stream ends before the slice
            availableIn = read(packedAt, packed, static_cast<size_t>(std::min<uint64_t>(packedBlock, packedSize - packedAt)));
            if (availableIn == 0) return false;  // a read that delivers nothing ends the walk
            packedAt += availableIn;
            nextIn = packed;
        }
        size_t availableOut = decodedBlock;
        uint8_t* nextOut = decoded;
        result = BrotliDecoderDecompressStream(state.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        if (result == BROTLI_DECODER_RESULT_ERROR) return false;
        const size_t got = decodedBlock - availableOut;
        // The part of this block that lies in the slice.
        const uint64_t blockEnd = decodedAt + got;
        if (blockEnd > from && decodedAt < from + length) {
            const uint64_t first = std::max(from, decodedAt), last = std::min<uint64_t>(from + length, blockEnd);
            out.append(reinterpret_cast<const char*>(decoded) + (first - decodedAt), static_cast<size_t>(last - first));
        }
        decodedAt = blockEnd;
        if (decodedAt > brotliDecodedMax) return false;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) break;
    }
    return out.size() == length;
}

#else

bool brotliSlice(const PackedReader&, uint64_t, uint64_t, size_t, std::string& out) {
    out.clear();
    return false;
}

#endif
