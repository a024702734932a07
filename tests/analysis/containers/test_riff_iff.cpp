// The RIFF and IFF chunk walk: padding, sizes that run to the end, sizes
// past the list, and the INFO title that WAVE and AVI files carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/containers/riff_iff.h"
#include "support/analysis_harness.h"

namespace {

struct Walked {
    std::string ids;
    std::vector<uint64_t> sizes;
};

Walked walk(const Bytes& bytes, uint64_t from, uint64_t limit, bool bigEndian) {
    FileInContext f("A.BIN", bytes.data);
    ChunkWalk w(f.ctx, from, limit, bigEndian);
    Walked out;
    Chunk c;
    while (w.next(c)) {
        out.ids += std::string(c.id, 4) + " ";
        out.sizes.push_back(c.size);
    }
    return out;
}

std::string infoTitle(const Bytes& list) {
    FileInContext f("A.WAV", list.data);
    ChunkWalk w(f.ctx, 0, list.size(), false);
    Chunk c;
    return w.next(c) ? riffInfoTitle(f.ctx, c) : "(no list)";
}

}  // namespace

TEST(ChunkWalk, OddSizesArePaddedAndSizesEndWithWhatHoldsThem) {
    Bytes riff;
    riff.text("odd ").u32(3).text("abc").u8(0).text("next").u32(2).text("xy").text("last").u32(100).zeros(4);
    const Walked little = walk(riff, 0, riff.size(), false);
    EXPECT_EQ(little.ids, "odd  next last ");
    EXPECT_EQ(little.sizes, (std::vector<uint64_t>{3, 2, 4}));  // the last cut at the end of the file

    Bytes iff;
    iff.text("NAME").be32(5).text("Hello").u8(0).text("BODY").be32(0xFFFFFFFFu).zeros(10);
    const Walked big = walk(iff, 0, 1000, true);
    EXPECT_EQ(big.ids, "NAME BODY ");
    EXPECT_EQ(big.sizes, (std::vector<uint64_t>{5, 10}));  // FFFFFFFFh: to the end

    // The limit of the list ends the walk before the file's end.
    EXPECT_EQ(walk(riff, 0, 12, false).ids, "odd  ");
    // A header that does not fit before the limit is no chunk.
    EXPECT_EQ(walk(riff, 0, 7, false).ids, "");
}

TEST(ChunkWalk, AWalkOfEmptyChunksThroughZerosStopsAtItsCap) {
    Bytes zeros;
    zeros.zeros(8 * 70000);
    EXPECT_EQ(walk(zeros, 0, zeros.size(), false).sizes.size(), 65536u);
}

TEST(RiffInfoTitle, JoinsEveryInamChunkWithinTheList) {
    Bytes b;
    b.text("LIST").u32(0).text("INFO");
    b.text("INAM").u32(4).text("Abc").u8(0);
    b.text("ICMT").u32(3).text("xyz").u8(0);  // padded to even
    b.text("INAM").u32(3).text("De").u8(0).u8(0);
    b.put32(4, static_cast<uint32_t>(b.size() - 8));
    EXPECT_EQ(infoTitle(b), "AbcDe");

    // An INAM claiming more than its list holds ends with the list.
    Bytes cut;
    cut.text("LIST").u32(20).text("INFO").text("INAM").u32(400).fill('x', 400);
    EXPECT_EQ(infoTitle(cut), std::string(8, 'x'));
    // A list claiming far more than the file holds: the title is read once.
    Bytes past;
    past.text("LIST").u32(100000).text("INFO").text("INAM").u32(4).text("One").u8(0);
    EXPECT_EQ(infoTitle(past), "One");
}
