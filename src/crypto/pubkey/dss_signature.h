#pragma once

#include "crypto/pubkey/bignum/mp_int.h"

namespace vantrel {

/// The two numbers of a DSA or ECDSA signature, and the forms in which they travel.
struct DssSignature {
    mp_int r;
    mp_int s;

    /// r from the first `split` bytes and s from the rest.
    static DssSignature fromRaw(ByteView bytes, size_t split);
    /// SEQUENCE { INTEGER r, INTEGER s } in DER and nothing else: no long or padded lengths, no leading zeros that
    /// are not needed, no negative numbers and nothing after, so that a signature has one spelling only.
    static std::optional<DssSignature> fromDer(ByteView der);

    /// SEQUENCE { INTEGER r, INTEGER s }
    DataBuffer toDer() const;
    /// r, then s, each padded to `width` bytes.
    DataBuffer toRaw(size_t width) const;
    /// Two SSH mpints.
    DataBuffer toSsh() const;
};

}  // namespace vantrel
