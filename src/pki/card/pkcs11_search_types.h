// What a Pkcs11Module keeps of the token's private keys.
#pragma once

#include "core/data_buffer.h"
#include "pki/card/pkcs11_module.h"

namespace vantrel {

/// An RSA private key of the token. The subject and the modulus are empty where the token does not show them.
struct Pkcs11PrivateKey {
    uint64_t handle = 0;
    DataBuffer subject;
    DataBuffer modulus;
};

}  // namespace vantrel
