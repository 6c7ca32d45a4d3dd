#pragma once

#include <optional>

#include "core/data_buffer.h"
#include "crypto/pubkey/ecc/ecc_key.h"
#include "net/tls/tls_codes.h"

namespace vantrel::tls {

/// The groups that a client offers, in order of preference.
inline constexpr NamedGroup kClientGroups[] = {NamedGroup::X25519, NamedGroup::Secp256r1, NamedGroup::Secp384r1,
                                               NamedGroup::Secp521r1};
bool isClientGroup(NamedGroup group);

/// A fresh key pair for one elliptic-curve Diffie-Hellman exchange.
class KeyShare {
public:
    /// The group must be one that has a name.
    explicit KeyShare(NamedGroup group);

    NamedGroup group() const { return group_; }
    ByteView publicKey() const { return publicKey_; }
    /// Nothing when the peer's key is not a usable member of the group.
    std::optional<DataBuffer> sharedSecret(ByteView peerKey, LogBase& log) const;

private:
    NamedGroup group_;
    DataBuffer x25519Key_;
    _vnEccKey eccKey_;
    DataBuffer publicKey_;
};

}  // namespace vantrel::tls
