// The EBML element reader: lengths told by leading zero bits, sizes of all
// ones, sizes past what holds the element, the caps of both walks, and the
// values Matroska reads (numbers, floats of either width).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/containers/ebml.h"
#include "support/analysis_harness.h"

namespace {

// A file in a context, its bytes read into the buffer as the frame reads a header.
struct Held : FileInContext {
    explicit Held(const Bytes& bytes) : FileInContext("A.MKV", bytes.data) { ctx.readAt(0, 0, bytes.size()); }
};

struct Read {
    bool found = false;
    uint32_t id = 0;
    uint64_t size = 0;
    bool unknownSize = false;
    size_t data = 0, end = 0;
};

Read elementIn(const Bytes& bytes, size_t end) {
    Held f(bytes);
    EbmlElement el;
    Read r;
    r.found = ebmlElementAt(f.ctx, 0, end, el);
    if (r.found) r = {true, el.id, el.size, el.unknownSize, el.data, el.end};
    return r;
}

// The IDs a walk of the buffer gives, as hex text.
std::string walked(const Bytes& bytes, size_t from, size_t end) {
    Held f(bytes);
    std::string ids;
    EbmlElement el;
    char hex[12];
    for (EbmlWalk w(f.ctx, from, end); w.next(el);) {
        std::snprintf(hex, sizeof hex, "%X ", el.id);
        ids += hex;
    }
    return ids;
}

}  // namespace

TEST(EbmlElement, HeadersOfEveryLength) {
    const struct {
        const char* what;
        Bytes bytes;
        size_t end;
        Read expected;
    } cases[] = {
        {"one-byte ID, one-byte size", Bytes().raw({0xAE, 0x83, 1, 2, 3}), 5, {true, 0xAE, 3, false, 2, 5}},
        {"four-byte ID, two-byte size", Bytes().raw({0x1A, 0x45, 0xDF, 0xA3, 0x40, 0x05}).zeros(5), 11,
         {true, 0x1A45DFA3, 5, false, 6, 11}},
        {"eight-byte size", Bytes().raw({0x86, 0x01, 0, 0, 0, 0, 0, 0, 2}).text("ab"), 11, {true, 0x86, 2, false, 9, 11}},
        {"a size of all ones is unknown: to the end", Bytes().raw({0xE0, 0xFF}).zeros(6), 8, {true, 0xE0, 0x7F, true, 2, 8}},
        {"an eight-byte unknown size", Bytes().raw({0x18, 0x53, 0x80, 0x67, 0x01}).fill(0xFF, 7).zeros(4), 16,
         {true, 0x18538067, 0xFFFFFFFFFFFFFFull, true, 12, 16}},
        {"a size past the end is cut there", Bytes().raw({0x7B, 0xA9, 0x90}).text("Title"), 8,
         {true, 0x7BA9, 16, false, 3, 8}},
        {"an ID byte of zero names no length", Bytes().raw({0x00, 0x81, 0}), 3, {}},
        {"a size byte of zero names no length", Bytes().raw({0xAE, 0x00, 0}), 3, {}},
        {"a size that does not fit before the end", Bytes().raw({0xAE, 0x40}), 2, {}},
        {"nothing before the end", Bytes().raw({0xAE, 0x80}), 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = elementIn(c.bytes, c.end);
        EXPECT_EQ(r.found, c.expected.found);
        EXPECT_EQ(r.id, c.expected.id);
        EXPECT_EQ(r.size, c.expected.size);
        EXPECT_EQ(r.unknownSize, c.expected.unknownSize);
        EXPECT_EQ(r.data, c.expected.data);
        EXPECT_EQ(r.end, c.expected.end);
    }
}

TEST(EbmlWalk, StepsOverContentsAndStopsAtItsCapOrABrokenHeader) {
    Bytes b;
    b.raw({0x83, 0x81, 0x01}).raw({0x86, 0x83}).text("V_X").raw({0xE0, 0x82, 0xB0, 0x80});
    EXPECT_EQ(walked(b, 0, b.size()), "83 86 E0 ");
    // Children of the video settings, walked inside their parent only.
    EXPECT_EQ(walked(b, 10, 12), "B0 ");
    // A header of zero ends the walk.
    Bytes broken = b;
    broken.raw({0x00, 0x00}).raw({0x83, 0x80});
    EXPECT_EQ(walked(broken, 0, broken.size()), "83 86 E0 ");
    // Elements of no contents move two bytes a step: the walk ends at its cap.
    Bytes voids;
    for (int k = 0; k < 200; ++k) voids.raw({0xEC, 0x80});
    Held f(voids);
    int steps = 0;
    EbmlElement el;
    for (EbmlWalk w(f.ctx, 0, voids.size()); w.next(el);) ++steps;
    EXPECT_EQ(steps, 64);
}

TEST(EbmlFileWalk, EndsAtTheLimitAfterAnUnknownSizeAndPastTheFile) {
    Bytes b;
    b.raw({0xEC, 0x82, 0, 0});                   // 4 bytes
    b.raw({0x15, 0x49, 0xA9, 0x66, 0x83, 1, 2, 3});  // Info, 8 bytes
    b.raw({0x1F, 0x43, 0xB6, 0x75, 0xFF}).zeros(3);  // a cluster of unknown size
    b.raw({0xEC, 0x80});
    FileInContext f("A.MKV", b.data);
    const auto walk = [&](uint64_t from, uint64_t limit) {
        std::vector<uint64_t> ends;
        EbmlElement el;
        for (EbmlFileWalk w(f.ctx, from, limit, 64); w.next(el);) ends.push_back(el.fileEnd);
        return ends;
    };
    // Nothing tells where the element after one of unknown size starts.
    EXPECT_EQ(walk(0, b.size()), (std::vector<uint64_t>{4, 12, b.size()}));
    // An element that runs past the limit ends there, and so does the walk.
    EXPECT_EQ(walk(0, 10), (std::vector<uint64_t>{4, 10}));
    // A limit past the file's end is the file's end.
    EXPECT_EQ(walk(4, 1u << 30), (std::vector<uint64_t>{12, b.size()}));
}

TEST(EbmlValues, NumbersAndFloatsOfEitherWidth) {
    Bytes b;
    b.raw({0x2A, 0xD7, 0xB1, 0x83, 0x0F, 0x42, 0x40});             // TimecodeScale 1,000,000
    b.raw({0x44, 0x89, 0x84}).be32(0x40490FDB);                     // 3.14159274 as a float
    b.raw({0x44, 0x89, 0x88}).be32(0x400921FB).be32(0x54442D18);    // pi as a double
    b.raw({0x44, 0x89, 0x82, 0x40, 0x49});                          // two bytes: no float
    Held f(b);
    std::vector<EbmlElement> els;
    EbmlElement el;
    for (EbmlWalk w(f.ctx, 0, b.size()); w.next(el);) els.push_back(el);
    ASSERT_EQ(els.size(), 4u);
    EXPECT_EQ(ebmlUnsigned(f.ctx, els[0]), 1000000u);
    EXPECT_FLOAT_EQ(static_cast<float>(ebmlFloat(f.ctx, els[1])), 3.14159274f);
    EXPECT_DOUBLE_EQ(ebmlFloat(f.ctx, els[2]), 3.141592653589793);
    EXPECT_EQ(ebmlFloat(f.ctx, els[3]), 0.0);
}
