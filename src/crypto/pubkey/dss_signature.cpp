#include "crypto/pubkey/dss_signature.h"

#include "asn1/der_writer.h"

namespace vantrel {

DssSignature DssSignature::fromRaw(ByteView bytes, size_t split) {
    return {mp_int::fromBytes(bytes.first(split)), mp_int::fromBytes(bytes.subspan(split))};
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
