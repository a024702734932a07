// Bounded LZMA and LZMA2 unpacking through liblzma.
#include "analysis/read/lzma.h"

#if VXDIR_HAVE_LZMA
#include <lzma.h>

#include <cstdlib>
#endif

#if VXDIR_HAVE_LZMA

bool lzmaDecodingBuilt() { return true; }

bool unpackLzmaBounded(LzmaCoder coder, std::string_view properties, std::string_view packed, size_t unpackedSize,
                       std::string& out) {
    out.clear();
    if (unpackedSize > lzmaUnpackedMax) return false;
    const lzma_vli id = coder == LzmaCoder::lzma ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA2;
    lzma_filter filters[2] = {{id, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const uint8_t*>(properties.data()),
                               properties.size()) != LZMA_OK)
        return false;
    // The dictionary need hold no more than the output: a file that asks for
    // gigabytes costs what its output does.
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    const size_t dictionary = unpackedSize < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : unpackedSize;
    if (options->dict_size > dictionary) options->dict_size = static_cast<uint32_t>(dictionary);
    lzma_stream stream = LZMA_STREAM_INIT;
    const bool started = lzma_raw_decoder(&stream, filters) == LZMA_OK;
    free(filters[0].options);
    if (!started) return false;
    out.resize(unpackedSize);
    stream.next_in = reinterpret_cast<const uint8_t*>(packed.data());
    stream.avail_in = packed.size();
    stream.next_out = reinterpret_cast<uint8_t*>(out.data());
    stream.avail_out = out.size();
    // LZMA data in 7-Zip has no end mark: it ends when the output is full.
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK && stream.avail_out > 0 && stream.avail_in > 0) result = lzma_code(&stream, LZMA_RUN);
    if (result == LZMA_OK && stream.avail_out > 0) result = lzma_code(&stream, LZMA_FINISH);
    const bool whole = stream.avail_out == 0 && (result == LZMA_OK || result == LZMA_STREAM_END);
    lzma_end(&stream);
    if (!whole) out.clear();
    return whole;
}

bool unpackXzStart(std::string_view packed, size_t outMax, std::string& out) {
    out.clear();
    if (outMax > lzmaUnpackedMax) outMax = lzmaUnpackedMax;
    // The decoder's memory is capped too: a stream that asks for a larger dictionary is refused.
    constexpr uint64_t decoderMemoryMax = 64 * 1024 * 1024;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&stream, decoderMemoryMax, 0) != LZMA_OK) return false;
    out.resize(outMax);
    stream.next_in = reinterpret_cast<const uint8_t*>(packed.data());
    stream.avail_in = packed.size();
    stream.next_out = reinterpret_cast<uint8_t*>(out.data());
    stream.avail_out = out.size();
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK && stream.avail_out > 0 && stream.avail_in > 0) result = lzma_code(&stream, LZMA_RUN);
    out.resize(out.size() - stream.avail_out);
    lzma_end(&stream);
    // The bytes unpacked before the data ran out or broke off are kept: they are the start.
    return !out.empty();
}

#else

bool lzmaDecodingBuilt() { return false; }

bool unpackXzStart(std::string_view, size_t, std::string& out) {
    out.clear();
    return false;
}

bool unpackLzmaBounded(LzmaCoder, std::string_view, std::string_view, size_t, std::string& out) {
    out.clear();
    return false;
}

#endif
