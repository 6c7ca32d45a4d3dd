// A private key that stays in a container of a card reached through its card module.
#pragma once

#include <mutex>

#include "core/xstring.h"
#include "crypto/keys/external_key.h"
#include "pki/card/minidriver.h"

namespace vantrel {

/// Logs in with the PIN of its certificate when the card needs it, then signs on the card. It holds the card, so a
/// certificate handed out keeps the card's context until the certificate goes. Decryption is not offered.
class MinidriverKey final : public ExternalKey {
public:
    MinidriverKey(Ref<Minidriver> card, int containerIndex, bool exchangeKey)
        : card_(std::move(card)), containerIndex_(containerIndex), exchangeKey_(exchangeKey) {}

    std::optional<DataBuffer> signHash(ByteView digest, const SignatureOptions& how, LogBase& log) override;
    std::optional<DataBuffer> decrypt(ByteView block, const RsaEncryption& how, LogBase& log) override;
    void useCardPin(std::string_view pin) override;
    /// Authenticates the user's role with the PIN (minidriver_key_pin.cpp).
    int checkCardPin(std::string_view pin, LogBase& log) override;

    int containerIndex() const { return containerIndex_; }
    bool isExchangeKey() const { return exchangeKey_; }

private:
    [[nodiscard]] bool logIn(LogBase& log);

    Ref<Minidriver> card_;
    int containerIndex_;
    bool exchangeKey_;
    std::mutex pinLock_;
    XBurnAfterUsing pin_;
};

}  // namespace vantrel
