// EdDSA: Ed25519 keys and signatures over key objects. It holds no key itself.
#pragma once

#include "frame/cls_base.h"

namespace vantrel {

class ClsBinData;
class ClsPrivateKey;
class ClsPrng;
class ClsPublicKey;

class ClsEdDSA final : public ClsBase {
public:
    using Text = std::string_view;

    bool GenEd25519Key(ClsPrng& prng, ClsPrivateKey& target);
    bool SignBdENC(ClsBinData& data, Text encoding, ClsPrivateKey& privateKey, std::string& out);
    bool VerifyBdENC(ClsBinData& data, Text encodedSignature, Text encoding, ClsPublicKey& publicKey);
    /// X25519 over the bytes as they are stored: right for raw X25519 keys, while two Ed25519 keys do not agree.
    bool SharedSecretENC(ClsPrivateKey& privateKey, ClsPublicKey& publicKey, Text encoding, std::string& out);
};

}  // namespace vantrel
