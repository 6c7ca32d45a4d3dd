// The state of one key exchange (RFC 4253 sections 7 and 8, RFC 4419, RFC 5656, RFC 8731), which serves the first
// exchange and every re-key alike.
#pragma once

#include <memory>
#include <optional>

#include "core/data_buffer.h"
#include "crypto/pubkey/dh/dh.h"
#include "net/ssh/ssh_algorithms.h"
#include "net/ssh/ssh_packet_protection.h"
#include "net/tls/key_share.h"

namespace vantrel {

/// The group sizes that a server may offer in a group exchange.
inline constexpr uint32_t kMinGexBits = 1024;
inline constexpr uint32_t kMaxGexBits = 8192;

class SshKexState {
public:
    enum class Phase {
        Idle,
        KexInitSent,    ///< ours is out; the server's is awaited
        GroupAwaited,   ///< a group-exchange request is out
        ReplyAwaited,   ///< our init is out
        NewKeysAwaited  ///< our NEWKEYS is out
    };

    Phase phase = Phase::Idle;
    /// This side started it, so ReKey waits for its end.
    bool startedHere = false;
    bool firstExchange = true;

    SshOffer offer;
    SshNegotiated chosen;
    DataBuffer clientKexInit;
    DataBuffer serverKexInit;

    uint32_t nbits = 0;
    uint32_t pbits = 0;
    unsigned replyType = 31;
    bool oldGexRequest = false;

    VantrelDh dh;
    std::optional<tls::KeyShare> share;
    DataBuffer hostKeyBlob;
    DataBuffer signature;
    DataBuffer serverPublic;  ///< f as an mpint's bytes, or Q_S
    DataBuffer sharedSecret;  ///< K as an mpint
    DataBuffer exchangeHash;

    /// Made when the keys are derived and put in force at the NEWKEYS of their direction.
    std::unique_ptr<SshPacketProtection> nextOutgoing;
    std::unique_ptr<SshPacketProtection> nextIncoming;

    /// The failures after which the first exchange is tried again on a new connection.
    bool retryOtherGex = false;
    bool retryWithCompression = false;

    SshKexState() { sharedSecret.setSecure(); }
    bool running() const { return phase != Phase::Idle; }
};

}  // namespace vantrel
