/*
 * Signs digests with a key held in a card's container, logging in first when needed. useCardPin
 * stores the PIN under pinLock_, and logIn copies it out under the same lock. signHash holds the
 * card's lock across login and signing, so no other holder of it can come between them.
 */
#include "pki/card/minidriver_key.h"

#include "core/log_base.h"

namespace vantrel {

void MinidriverKey::useCardPin(std::string_view pin) {
    const std::lock_guard lock(pinLock_);
    pin_ = XBurnAfterUsing(pin);
}

bool MinidriverKey::logIn(LogBase& log) {
    if (card_->isPinAuthenticated() && !card_->needLoginEveryTime(log)) {
        log.LogInfo("Already PIN authenticated with the smartcard.");
        return true;
    }
    XBurnAfterUsing pin;
    {
        const std::lock_guard lock(pinLock_);
        pin = pin_;
    }
    // Without a PIN, login counts as done and signing goes ahead without authentication from here.
    if (pin.isEmpty()) {
        log.LogInfo("No smartcard PIN was set.");
        return true;
    }
    return card_->multiPinAuthenticate(pin.getUtf8(), log);
}

std::optional<DataBuffer> MinidriverKey::signHash(ByteView digest, const SignatureOptions& how, LogBase& log) {
    const std::lock_guard lock(card_->cardLock());
    if (!logIn(log)) return std::nullopt;
    // The MD5 and SHA-1 pair of old TLS is padded as it is, like data without a hash.
    const HashId hash = how.hash == HashId::SslShaMd5 ? HashId::None : how.hash;
    DataBuffer signature;
    // The flag selects which of the container's two keys signs.
    if (!card_->signOnCard(containerIndex_, exchangeKey_ ? "kex" : "sig", digest, how.usePss, hash, signature, log)) {
        return std::nullopt;
    }
    return signature;
}

std::optional<DataBuffer> MinidriverKey::decrypt(ByteView, const RsaEncryption&, LogBase& log) {
    return log.fail("A key on a card reached through its card module can sign, but not decrypt.");
}

}  // namespace vantrel
