// A private key that stays on a PKCS#11 token.
#pragma once

#include <memory>
#include <mutex>

#include "core/xstring.h"
#include "crypto/keys/external_key.h"

namespace vantrel {

class Pkcs11Session;

/// Signs through the session it was found in: one C_SignInit and one C_Sign per signature, under the session's lock.
/// A session that is not logged in is logged in first with the PIN of the key's certificate. When the module has
/// forgotten the login (another user of the token in this process logged out, which with some modules also ends the
/// key's handle), it gets one new login with that PIN, or else the PIN of the last login, the key is found again by
/// its modulus, and the signature is tried once more. A signature sends a PIN once at most. Decryption is not offered.
class Pkcs11Key final : public ExternalKey {
public:
    enum class Kind { Rsa = 1, Dsa = 2, Ecc = 3 };

    /// The modulus of an RSA key serves to find it again.
    Pkcs11Key(std::shared_ptr<Pkcs11Session> session, uint64_t handle, Kind kind, size_t signatureSize,
              DataBuffer modulus = {});

    /// The SmartCardPin of the certificate, as it is when the key signs.
    void useCardPin(std::string_view pin) override;

    std::optional<DataBuffer> signHash(ByteView digest, const SignatureOptions& how, LogBase& log) override;
    std::optional<DataBuffer> decrypt(ByteView block, const RsaEncryption& how, LogBase& log) override;
    bool supportsPss() const override;
    /// Presents the PIN, read as Pkcs11.Login reads one, when the session is not logged in (pkcs11_key_pin.cpp).
    /// A logged-in session is left as it is and the answer is -1: the PIN was presented already, and checking
    /// another would mean ending that login.
    int checkCardPin(std::string_view pin, LogBase& log) override;

private:
    std::optional<DataBuffer> signOnce(ByteView digest, const SignatureOptions& how, LogBase& log);
    [[nodiscard]] bool presentPinsAfterInit(ByteView toSign, LogBase& log);
    std::optional<DataBuffer> finishSignature(ByteView toSign, const SignatureOptions& how, LogBase& log);
    /// Logs in with the certificate's PIN, read as Pkcs11.Login reads one, when the session is not logged in; true
    /// when that PIN was tried, so that the signature tries no other.
    [[nodiscard]] bool logInFirst(const XBurnAfterUsing& cardPin, LogBase& log);
    [[nodiscard]] bool logInAgain(const XBurnAfterUsing& cardPin, bool pinSent, LogBase& log);
    /// After a failed C_SignInit nothing is active; after a failed C_Sign the operation may still be.
    void endOperation(ByteView data);

    std::shared_ptr<Pkcs11Session> session_;
    uint64_t opening_;
    uint64_t handle_;
    Kind kind_;
    size_t signatureSize_;
    DataBuffer modulus_;
    std::mutex pinLock_;
    XBurnAfterUsing cardPin_;
};

}  // namespace vantrel
