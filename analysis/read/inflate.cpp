// Bounded inflation through zlib.
#include "analysis/read/inflate.h"

#include <zlib.h>

namespace {

constexpr int rawDeflateWindow = -15;  // negative: no zlib header
constexpr int zlibWindow = 15;
constexpr int gzipWindow = 15 + 16;  // 16 added: a gzip header and trailer

}  // namespace

bool inflateBounded(std::string_view packed, bool zlibHeader, size_t outMax, std::string& out) {
    out.clear();
    if (outMax > inflatedMax) outMax = inflatedMax;
    // The zeroed fields leave zalloc and zfree null, which makes zlib use its own allocator.
    z_stream zs{};
    if (inflateInit2(&zs, zlibHeader ? zlibWindow : rawDeflateWindow) != Z_OK) return false;
    // One byte beyond the cap tells a stream that fits from one that would go on.
    out.resize(outMax + 1);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    // Z_FINISH suits a single call with all input and output space at hand. Only Z_STREAM_END
    // means the stream is whole; data that ends early gives another result.
    const int result = inflate(&zs, Z_FINISH);
    const size_t produced = zs.total_out;
    inflateEnd(&zs);
    // Both tests are needed: with outMax 100 the buffer holds 101 bytes, so a stream of exactly
    // 101 ends properly and only its count refuses it.
    if (result != Z_STREAM_END || produced > outMax) {
        out.clear();
        return false;
    }
    out.resize(produced);
    return true;
}

bool inflateGzipStart(std::string_view packed, size_t outMax, std::string& out) {
    out.clear();
    if (outMax > inflatedMax) outMax = inflatedMax;
    z_stream zs{};
    if (inflateInit2(&zs, gzipWindow) != Z_OK) return false;
    out.resize(outMax);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    // The result is not looked at, since a full buffer or broken data may still leave a usable
    // start; total_out says how much.
    inflate(&zs, Z_SYNC_FLUSH);
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return !out.empty();
}
