// FidoNet mail: message files (MSG) and type-2 packets (PKT).
#include <cstdint>
#include <string>

#include "analysis/frame/analysers.h"

namespace {

// A FidoNet message header: the sender's and the addressee's names, the
// subject and the date, each a zero-terminated text in a field of its own.
struct MsgField {
    size_t at, size;
};
constexpr MsgField msgTextFields[] = {{0, 36}, {36, 36}, {72, 72}, {144, 20}};
constexpr size_t msgDate = 144;
constexpr uint64_t msgHeaderSize = 190;

bool isMsgText(const AnalysisContext& ctx, const MsgField& f) {
    for (size_t k = 0; k < f.size; ++k) {
        const uint8_t c = ctx.u8(f.at + k);
        if (c == 0) return true;
        if (c < ' ') return false;
    }
    return false;
}

// No signature: the header's texts must be texts and the date must be there.
bool isMsgHeader(const AnalysisContext& ctx) {
    if (ctx.fileSize() < msgHeaderSize || ctx.u8(msgDate) == 0) return false;
    for (const MsgField& f : msgTextFields)
        if (!isMsgText(ctx, f)) return false;
    return true;
}

// FidoNet type-2 packet header fields.
constexpr size_t pktOrigNode = 0;
constexpr size_t pktVersion = 18;
constexpr size_t pktOrigNet = 20;
constexpr size_t pktOrigZone = 34;
constexpr size_t pktCapabilityCopy = 40;  // big-endian copy of the capability word
constexpr size_t pktCapability = 44;
constexpr size_t pktPlusZone = 46;
constexpr size_t pktOrigPoint = 50;

}  // namespace

void analyseMsg(AnalysisContext& ctx) {
    constexpr size_t subject = 72;  // the subject field of a FidoNet message header
    if (!isMsgHeader(ctx)) return;
    FileEntry& e = ctx.entry;
    e.kind = kindText;
    setTypeTag(e, "MSG ");
    setDescription(e, ctx.cleanDescription(ctx.slice(subject, 72)));
}
void analysePkt(AnalysisContext& ctx) {
    if (ctx.le16(pktVersion) != 2) return;
    FileEntry& e = ctx.entry;
    e.kind = kindText;
    setTypeTag(e, "PKT2");
    std::string address = std::to_string(ctx.le16(pktOrigNet)) + "/" + std::to_string(ctx.le16(pktOrigNode));
    const uint16_t capability = ctx.le16(pktCapability);
    // A zero capability word announces no type 2+ header, even though its copy matches.
    if (capability != 0 && capability == ctx.be16(pktCapabilityCopy)) {
        setTypeTag(e, "PKT+");
        address = std::to_string(ctx.le16(pktPlusZone)) + ":" + address + "." +
                  std::to_string(ctx.le16(pktOrigPoint));
    } else if (ctx.le16(pktOrigZone) != 0) {
        address = std::to_string(ctx.le16(pktOrigZone)) + ":" + address;
    }
    setDescription(e, ctx.cleanDescription(address));
}
