#pragma once

#include "crypto/pubkey/bignum/mp_int.h"
#include "crypto/pubkey/key_base.h"

namespace vantrel {

/// A DSA key with its domain parameters. The operations are in dsa.h.
struct dsa_key : _vnKeyBase {
    bool isPrivate = false;
    int qord = 20;  ///< the group size in bytes that the key was made with
    mp_int p;
    mp_int q;
    mp_int g;
    mp_int y;
    mp_int x;  ///< zero in a public key
};

}  // namespace vantrel
