// Ecc: key generation, ECDSA and ECDH over key objects. It holds no key itself.
#pragma once

#include "frame/cls_base.h"

namespace vantrel {

class ClsBinData;
class ClsPrivateKey;
class ClsPrng;
class ClsPublicKey;

class ClsEcc final : public ClsBase {
public:
    using Text = std::string_view;

    Ref<ClsPrivateKey> GenEccKey(Text curveName, ClsPrng& prng);
    Ref<ClsPrivateKey> GenEccKey2(Text curveName, Text encodedK, Text encoding);
    bool SharedSecretENC(ClsPrivateKey& privateKey, ClsPublicKey& publicKey, Text encoding, std::string& out);

    bool SignHashENC(Text encodedHash, Text encoding, ClsPrivateKey& privateKey, ClsPrng& prng, std::string& out);
    bool SignBd(ClsBinData& data, Text hashName, Text encoding, ClsPrivateKey& privateKey, ClsPrng& prng,
                std::string& out);

    /// 1 for a valid signature, 0 for an invalid one, and -1 when it could not be checked.
    int VerifyHashENC(Text encodedHash, Text encodedSignature, Text encoding, ClsPublicKey& publicKey);
    int VerifyBd(ClsBinData& data, Text hashName, Text encodedSignature, Text encoding, ClsPublicKey& publicKey);
};

}  // namespace vantrel
