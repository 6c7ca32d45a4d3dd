/*
 * Converts r and s between numbers and their raw, DER and SSH forms. DER is read by cutting
 * elements off the front of a view, so whatever is left in the view afterwards is surplus and
 * makes fromDer fail. The raw form holds no lengths, so writer and reader must agree on the width.
 */
#include "crypto/pubkey/dss_signature.h"

#include "asn1/der_writer.h"

namespace vantrel {

DssSignature DssSignature::fromRaw(ByteView bytes, size_t split) {
    return {mp_int::fromBytes(bytes.first(split)), mp_int::fromBytes(bytes.subspan(split))};
}

namespace {

/// The content of one element with this tag, in DER, from the front of `in`.
std::optional<ByteView> takeElement(ByteView& in, uint8_t tag) {
    if (in.size() < 2 || in[0] != tag) return std::nullopt;
    size_t length = in[1];
    size_t header = 2;
    // Lengths from 128 take one more byte and those from 256 two: 82 01 00 means 256. A longer
    // form than needed, such as 81 7F, is refused.
    if (length == 0x81) {
        if (in.size() < 3 || in[2] < 0x80) return std::nullopt;
        length = in[2];
        header = 3;
    } else if (length == 0x82) {
        if (in.size() < 4 || in[2] == 0) return std::nullopt;
        length = size_t{in[2]} << 8 | in[3];
        header = 4;
    } else if (length >= 0x80) {
        return std::nullopt;
    }
    // The header is known to fit by now, so the subtraction cannot wrap.
    if (in.size() - header < length) return std::nullopt;
    const ByteView content = in.subspan(header, length);
    in = in.subspan(header + length);
    return content;
}

std::optional<mp_int> takePositiveInteger(ByteView& in) {
    const auto content = takeElement(in, 0x02);
    if (!content || content->empty() || ((*content)[0] & 0x80) != 0) return std::nullopt;
    // A leading zero may stand only before a set top bit: 00 80 is 128, but 00 7F is refused.
    if (content->size() > 1 && (*content)[0] == 0 && ((*content)[1] & 0x80) == 0) return std::nullopt;
    return mp_int::fromBytes(*content);
}

}  // namespace

std::optional<DssSignature> DssSignature::fromDer(ByteView der) {
    auto numbers = takeElement(der, 0x30);
    if (!numbers || !der.empty()) return std::nullopt;
    auto r = takePositiveInteger(*numbers);
    // s is read only after r has succeeded, since both come from the same view.
    auto s = r ? takePositiveInteger(*numbers) : std::nullopt;
    if (!s || !numbers->empty()) return std::nullopt;
    return DssSignature{std::move(*r), std::move(*s)};
}

DataBuffer DssSignature::toDer() const {
    DerWriter out;
    out.sequence([&] {
        out.unsignedInteger(r.toBytes());
        out.unsignedInteger(s.toBytes());
    });
    return out.take();
}

DataBuffer DssSignature::toRaw(size_t width) const {
    DataBuffer out = r.toBytes(width);
    out.append(s.toBytes(width));
    return out;
}

DataBuffer DssSignature::toSsh() const {
    DataBuffer out;
    for (const mp_int* number : {&r, &s}) {
        const DataBuffer body = number->toIntegerContent();
        out.appendUint32_be(static_cast<uint32_t>(body.size()));
        out.append(body);
    }
    return out;
}

}  // namespace vantrel
