// A private key that stays on a PKCS#11 token.
#pragma once

#include <memory>

#include "crypto/keys/external_key.h"

namespace vantrel {

class Pkcs11Session;

/// Signs through the session it was found in: one C_SignInit and one C_Sign per signature, under the session's lock.
/// When the module has forgotten the login (another user of the token in this process logged out, which with some
/// modules also ends the key's handle), it gets one new login with the PIN of the last one, the key is found again by
/// its modulus, and the signature is tried once more. Decryption is not offered.
class Pkcs11Key final : public ExternalKey {
public:
    enum class Kind { Rsa = 1, Dsa = 2, Ecc = 3 };

    /// The modulus of an RSA key serves to find it again.
    Pkcs11Key(std::shared_ptr<Pkcs11Session> session, uint64_t handle, Kind kind, size_t signatureSize,
              DataBuffer modulus = {});

    std::optional<DataBuffer> signHash(ByteView digest, const SignatureOptions& how, LogBase& log) override;
    std::optional<DataBuffer> decrypt(ByteView block, const RsaEncryption& how, LogBase& log) override;
    bool supportsPss() const override;
    /// Logs in again with the PIN (pkcs11_key_pin.cpp). One that is refused leaves the earlier login in place.
    int checkCardPin(std::string_view pin, LogBase& log) override;

private:
    std::optional<DataBuffer> signOnce(ByteView digest, const SignatureOptions& how, LogBase& log);
    [[nodiscard]] bool presentPinsAfterInit(ByteView toSign, LogBase& log);
    std::optional<DataBuffer> finishSignature(ByteView toSign, const SignatureOptions& how, LogBase& log);
    [[nodiscard]] bool logInAgain(LogBase& log);
    /// After a failed C_SignInit nothing is active; after a failed C_Sign the operation may still be.
    void endOperation(ByteView data);

    std::shared_ptr<Pkcs11Session> session_;
    uint64_t opening_;
    uint64_t handle_;
    Kind kind_;
    size_t signatureSize_;
    DataBuffer modulus_;
};

}  // namespace vantrel
