#include "analysis/containers/riff_iff.h"

namespace {

constexpr int chunkCap = 65536;  // chunks looked at in one list or form
constexpr size_t chunkSizeField = 4;

}  // namespace

ChunkWalk::ChunkWalk(AnalysisContext& ctx, uint64_t from, uint64_t limit, bool bigEndian, size_t read)
    : ctx_(ctx), pos_(from), limit_(limit < ctx.fileSize() ? limit : ctx.fileSize()), bigEndian_(bigEndian),
      read_(read) {}

bool ChunkWalk::next(Chunk& chunk) {
    if (steps_ >= chunkCap || pos_ >= limit_ || limit_ - pos_ < chunkHeader) return false;
    ++steps_;
    if (ctx_.readAt(pos_, 0, chunkHeader + read_) < chunkHeader) return false;
    const uint32_t stated = bigEndian_ ? ctx_.be32(chunkSizeField) : ctx_.le32(chunkSizeField);
    const uint64_t room = limit_ - pos_ - chunkHeader;
    last_ = pos_;
    chunk.start = pos_;
    chunk.body = pos_ + chunkHeader;
    chunk.statedSize = stated;
    chunk.size = stated == chunkSizeUnknown || stated > room ? room : stated;
    for (size_t k = 0; k < 4; ++k) chunk.id[k] = static_cast<char>(ctx_.u8(k));
    // Odd sizes are padded to even; every step moves at least the header forward.
    const uint64_t padded = chunk.size + (chunk.size & 1);
    pos_ = padded < room ? chunk.body + padded : limit_;
    return true;
}

void ChunkWalk::resumeAt(uint64_t pos) {
    if (pos > last_ + chunkHeader) pos_ = pos < limit_ ? pos : limit_;
}

uint64_t formEnd(const AnalysisContext& ctx, bool bigEndian) {
    const uint32_t stated = bigEndian ? ctx.be32(chunkSizeField) : ctx.le32(chunkSizeField);
    const uint64_t end = uint64_t{stated} + chunkHeader;
    return stated == chunkSizeUnknown || end > ctx.fileSize() ? ctx.fileSize() : end;
}

std::string riffInfoTitle(AnalysisContext& ctx, const Chunk& list) {
    constexpr size_t listType = 4;
    std::string title;
    ChunkWalk walk(ctx, list.body + listType, list.body + list.size, false);
    Chunk item;
    while (walk.next(item)) {
        if (!item.is("INAM")) continue;
        const size_t held = ctx.heldBytes(chunkHeader, item.size < titleMax ? static_cast<size_t>(item.size) : titleMax).size();
        for (size_t k = 0; k < held && ctx.u8(chunkHeader + k) != 0 && title.size() < titleMax; ++k)
            title.push_back(static_cast<char>(ctx.u8(chunkHeader + k)));
    }
    return title;
}
