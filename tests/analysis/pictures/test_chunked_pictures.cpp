// IFF and WebP pictures read through the chunk reader: the chunk that holds
// the facts found past odd-sized chunks (padded to even) and past chunks it
// does not know, and chunks that claim more than the file holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/analysis_harness.h"

namespace {

constexpr size_t fixtureSize = 256;

// A FORM of the given chunks (id and data) with its size stated.
std::vector<uint8_t> form(const std::string& type, const std::vector<std::pair<std::string, Bytes>>& chunks,
                          size_t padTo = fixtureSize) {
    Bytes b;
    b.text("FORM").be32(0).text(type);
    for (const auto& [id, data] : chunks) {
        b.text(id).be32(static_cast<uint32_t>(data.size()));
        b.data.insert(b.data.end(), data.data.begin(), data.data.end());
        if (data.size() & 1) b.u8(0);
    }
    b.putBe32(4, static_cast<uint32_t>(b.size() - 8));
    return b.padTo(padTo).data;
}

Bytes bitmapHeader(uint16_t w, uint16_t h, uint8_t planes, uint8_t compression) {
    Bytes b;
    b.be16(w).be16(h).be16(0).be16(0).u8(planes).u8(0).u8(compression).u8(0).be16(0).u8(10).u8(11).be16(w).be16(h);
    return b;
}

// A RIFF WEBP of an extended header (VP8X, 320 x 200) and the given chunks.
std::vector<uint8_t> extendedWebp(const std::vector<std::pair<std::string, Bytes>>& chunks, uint8_t flags = 0) {
    Bytes b;
    b.text("RIFF").u32(0).text("WEBP").text("VP8X").u32(10).u8(flags).zeros(3).raw({63, 1, 0, 199, 0, 0});
    for (const auto& [id, data] : chunks) {
        b.text(id).u32(static_cast<uint32_t>(data.size()));
        b.data.insert(b.data.end(), data.data.begin(), data.data.end());
        if (data.size() & 1) b.u8(0);
    }
    b.put32(4, static_cast<uint32_t>(b.size() - 8));
    return b.padTo(fixtureSize).data;
}

}  // namespace

TEST(ChunkedPictures, IlbmFindsItsBitmapHeaderAmongOtherChunks) {
    const Bytes odd = Bytes().text("by me");  // 5 bytes, padded to 6
    expectLines({
        {"BMHD after an odd-sized annotation", "PIC.LBM", form("ILBM", {{"ANNO", odd}, {"BMHD", bitmapHeader(320, 256, 5, 1)}}),
         "PIC      LBM      256  03-07-95   1:45p ILBM   320 x 256 x  32            BRL  "},
        {"BMHD after a colour map and an odd author", "PIC.IFF",
         form("PBM ", {{"AUTH", odd}, {"CMAP", Bytes().zeros(48)}, {"BMHD", bitmapHeader(64, 48, 4, 0)}}),
         "PIC      IFF      256  03-07-95   1:45p PBM     64 x  48 x  16                 "},
        {"no BMHD before the body", "PIC.LBM", form("ILBM", {{"BODY", Bytes().zeros(20)}, {"BMHD", bitmapHeader(9, 9, 1, 0)}}),
         "PIC      LBM      256  03-07-95   1:45p ILBM     ? x   ? x   ?                 "},
        {"a file that ends with its BMHD, after a padded chunk of one byte", "PIC.LBM",
         form("ILBM", {{"ANNO", Bytes().text("x")}, {"BMHD", bitmapHeader(320, 200, 8, 1)}}, 0),
         "PIC      LBM       50  03-07-95   1:45p ILBM   320 x 200 x 256            BRL  "},
    });
}

TEST(ChunkedPictures, IlbmCutShortOrClaimingTooMuch) {
    // The first chunk claims 4,000 bytes of a file of 256: the walk ends with the file.
    std::vector<uint8_t> claims = form("ILBM", {{"ANNO", Bytes().text("ab")}, {"BMHD", bitmapHeader(320, 200, 8, 1)}});
    claims[16] = 0, claims[17] = 0, claims[18] = 0x0F, claims[19] = 0xA0;
    // The BMHD claims 4,000 bytes: its fields are all held, and read.
    std::vector<uint8_t> longHeader = form("ILBM", {{"BMHD", bitmapHeader(320, 200, 8, 1)}});
    longHeader[16] = 0, longHeader[17] = 0, longHeader[18] = 0x0F, longHeader[19] = 0xA0;
    // The file ends inside the BMHD, before the compression byte.
    std::vector<uint8_t> cut = form("ILBM", {{"BMHD", bitmapHeader(320, 200, 8, 1)}}, 0);
    cut.resize(12 + 8 + 9);
    expectLines({
        {"a chunk before the BMHD that runs past the file", "PIC.LBM", claims,
         "PIC      LBM      256  03-07-95   1:45p ILBM     ? x   ? x   ?                 "},
        {"a BMHD that runs past the file", "PIC.LBM", longHeader,
         "PIC      LBM      256  03-07-95   1:45p ILBM   320 x 200 x 256            BRL  "},
        {"a file that ends inside the BMHD", "PIC.LBM", cut,
         "PIC      LBM       29  03-07-95   1:45p ILBM     ? x   ? x   ?                 "},
    });
}

TEST(ChunkedPictures, ExtendedWebpFindsItsImageChunkPastOddChunks) {
    const Bytes profile = Bytes().zeros(13);  // an odd-sized colour profile, padded to 14
    const Bytes lossless = Bytes().u8(0x2F).u32(0);
    const Bytes lossy = Bytes().raw({0x50, 0x01, 0x00, 0x9D, 0x01, 0x2A}).u16(320).u16(200);
    Bytes frame;  // an animation frame: position, size, timing, then an odd alpha chunk and the image
    frame.zeros(16).text("ALPH").u32(3).raw({1, 2, 3, 0}).text("VP8 ").u32(static_cast<uint32_t>(lossy.size()));
    frame.data.insert(frame.data.end(), lossy.data.begin(), lossy.data.end());
    expectLines({
        {"lossless after an odd colour profile", "A.WEB", extendedWebp({{"ICCP", profile}, {"VP8L", lossless}}),
         "A        WEB      256  03-07-95   1:45p WEBP   320 x 200 x   0  16777216  VPL  "},
        {"lossy after an odd colour profile and an odd alpha chunk", "A.WEB",
         extendedWebp({{"ICCP", profile}, {"ALPH", Bytes().zeros(7)}, {"VP8 ", lossy}}, 0x10),
         "A        WEB      256  03-07-95   1:45p WEBP   320 x 200 x   0  16777216  VP8AL"},
        {"lossy inside an animation frame, past its odd alpha chunk", "A.WEB",
         extendedWebp({{"ANIM", Bytes().zeros(6)}, {"ANMF", frame}}, 0x02),
         "A        WEB      256  03-07-95   1:45p AWEB   320 x 200 x   0  16777216  VP8  "},
    });
}

TEST(ChunkedPictures, ExtendedWebpWithAChunkClaimingMoreThanTheFile) {
    // The colour profile claims 4,000 bytes: no image chunk is reached, and none is named.
    std::vector<uint8_t> claims = extendedWebp({{"ICCP", Bytes().zeros(4)}, {"VP8L", Bytes().u8(0x2F).u32(0)}});
    claims[34] = 0xA0, claims[35] = 0x0F;
    expectLines({
        {"a profile that runs past the file", "A.WEB", claims,
         "A        WEB      256  03-07-95   1:45p WEBP   320 x 200 x   0  16777216       "},
    });
}
