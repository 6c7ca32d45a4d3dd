#pragma once

#include "crypto/pubkey/bignum/mp_int.h"
#include "crypto/pubkey/key_base.h"

namespace vantrel {

/// An RSA key. A public one has only n and e. The operations are in rsa.h and rsa_signature.h.
struct rsa_key : _vnKeyBase {
    bool isPrivate = false;
    mp_int n;
    mp_int e;
    mp_int d;
    mp_int p;
    mp_int q;
    mp_int dP;    ///< d mod (p - 1)
    mp_int dQ;    ///< d mod (q - 1)
    mp_int qInv;  ///< 1 / q mod p

    size_t get_ModulusBitLen() const { return n.bitCount(); }
    /// The length of every signature and ciphertext block.
    size_t modulusBytes() const { return n.byteCount(); }
};

}  // namespace vantrel
