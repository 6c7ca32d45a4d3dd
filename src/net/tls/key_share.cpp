/*
 * Makes a fresh elliptic-curve key pair on construction and later combines its private half with
 * the peer's public value. X25519 works on raw key bytes and the other groups on a named curve, so
 * both steps branch on the same stored group.
 */
#include "net/tls/key_share.h"

#include <algorithm>

#include "core/log_base.h"
#include "crypto/pubkey/ed25519/curve25519.h"
#include "platform/entropy.h"

namespace vantrel::tls {

bool isClientGroup(NamedGroup group) {
    return std::ranges::count(kClientGroups, group) != 0;
}

KeyShare::KeyShare(NamedGroup group) : group_(group) {
    if (group == NamedGroup::X25519) {
        // Marked before it is filled, so the private key is written only into a marked buffer.
        x25519Key_.setSecure();
        fillRandom(x25519Key_.extend(Curve25519::kKeyBytes));
        publicKey_ = *Curve25519::publicKey(x25519Key_);
    } else {
        LogNull silent;
        eccKey_ = _vnEccKey::generate(*_vnEccCurve::loadCurveByName(groupName(group), silent));
        publicKey_ = eccKey_.exportPubKeyPoint();
    }
}

std::optional<DataBuffer> KeyShare::sharedSecret(ByteView peerKey, LogBase& log) const {
    std::optional<DataBuffer> secret;
    if (group_ == NamedGroup::X25519) {
        secret = Curve25519::sharedSecret(x25519Key_, peerKey);
    } else if (const auto peer = _vnEccKey::fromEncodedPoint(*eccKey_.curve, peerKey, log)) {
        secret = eccKey_.sharedSecret(*peer, log);
    }
    if (secret) secret->setSecure();
    return secret;
}

}  // namespace vantrel::tls
