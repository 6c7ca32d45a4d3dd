// The key exchanges of a transport: the first one inside the connection setup, and re-keys from the read loop. One
// state machine serves both; outgoing keys change right after our NEWKEYS, incoming ones at the server's.
#include "net/ssh/ssh_kex.h"
#include "core/log_base.h"
#include "crypto/hash/digest.h"
#include "crypto/keys/ssh_message.h"
#include "net/connection/socket2.h"
#include "net/ssh/ssh_compression.h"
#include "net/ssh/ssh_host_key.h"
#include "net/ssh/ssh_message_numbers.h"
#include "net/ssh/ssh_transport.h"

namespace vantrel {
namespace {

using ssh_msg::kKexInit;
using ssh_msg::kNewKeys;
// Numbers 30 and 31 serve twice: 30 is the init of a fixed group or curve but also the old
// group-exchange request, and 31 is the matching reply but also the group in a group exchange.
// handleKexMessage tells one 31 from the other by phase and replyType.
constexpr unsigned kKexDhInit = 30;
constexpr unsigned kKexDhReply = 31;
constexpr unsigned kGexInit = 32;
constexpr unsigned kGexReply = 33;
constexpr unsigned kGexRequest = 34;
constexpr size_t kX25519Bytes = 32;

// RFC 4253 section 7.2: HASH(K || H || letter || session_id), lengthened by HASH(K || H || all so far).
std::optional<DataBuffer> deriveKey(HashId hash, ByteView sharedSecret, ByteView exchangeHash, char letter,
                                    ByteView sessionId, size_t length, LogBase& log) {
    // sharedSecret comes in packed as an mpint, length field included, since that is the form to
    // hash. A length of 0 still computes one digest and truncates it away, so the result is empty
    // and not a failure.
    DataBuffer key;
    key.setSecure();
    Digest first(hash);
    first.update(sharedSecret).update(exchangeHash).update(asBytes(std::string_view(&letter, 1))).update(sessionId);
    key.append(ByteView(first.finalize()));
    // Each pass hashes all the bytes derived so far. With SHA-1, 64 bytes take the first 20 and
    // three passes to 40, 60 and 80, then the cut; with SHA-256 one pass gives 64. The bound makes
    // four digests the longest key.
    for (int blocks = 1; key.size() < length && blocks < 4; ++blocks) {
        Digest next(hash);
        next.update(sharedSecret).update(exchangeHash).update(key.view());
        key.append(ByteView(next.finalize()));
    }
    if (key.size() < length) {
        log.LogError("Failed to calculate key.");
        return std::nullopt;
    }
    key.truncate(length);
    return key;
}

void packMpintOfBytes(ByteView magnitude, DataBuffer& out) {
    SshMessage::pack_mpintBytes(magnitude, out);
}

}  // namespace

// Keeps the offer and the exact payload, because startExchange negotiates with the one and
// computeExchangeHash hashes the other. The phase moves on before the send, so running() is
// already true while the KEXINIT goes out.
bool SshTransport::sendKexInit(SocketParams& params, LogBase& log) {
    const LogContextExitor context(log, "build_kexInit", log.verbose());
    kex_->offer = buildSshOffer(settings, serverVersion_, log);
    kex_->clientKexInit = buildKexInit(kex_->offer, kex_->firstExchange);
    kex_->phase = SshKexState::Phase::KexInitSent;
    if (!sendPacket("KEXINIT", {}, kex_->clientKexInit.view(), params, log)) {
        log.LogError("Error sending KEXINIT message to server");
        return false;
    }
    return true;
}

// Reads and dispatches packets itself until handleNewKeys sets the phase back to Idle. A failure
// leaves kex_ in place with its retry flags, so they can still be read after the return.
bool SshTransport::runFirstKeyExchange(SocketParams& params, LogBase& log) {
    kex_ = std::make_unique<SshKexState>();
    kex_->firstExchange = true;
    if (!sendKexInit(params, log)) return false;
    DataBuffer payload;
    while (kex_->running()) {
        const SshKexState::Phase phase = kex_->phase;
        if (!readPacket(payload, false, 0, params, log)) {
            params.logSocketResults("sshConnect1", log);
            if (phase == SshKexState::Phase::KexInitSent) {
                log.LogError("Failed to read 1st key exchange packet");
            } else if (phase == SshKexState::Phase::GroupAwaited) {
                log.LogError("Failed to read KEX_DH_GEX_REQUEST response");
                kex_->retryOtherGex = true;
            } else if (phase == SshKexState::Phase::ReplyAwaited) {
                log.LogError("Failed to read KEX init response");
                kex_->retryOtherGex = true;
                serverClosedDuringKex_ = params.connectionClosed;
            } else {
                log.LogError("Failed to read newkeys response");
            }
            return false;
        }
        const unsigned type = SshMessage::payloadMsgType(payload);
        if (payload.empty()) continue;
        if (!ssh_msg::isKeyExchangeMessage(type) && type != ssh_msg::kDisconnect) {
            logSessionMessage("TRAN< ", msgTypeName(type));
            // strictKex_ is set only while the server's KEXINIT is handled, so an IGNORE or DEBUG
            // that comes earlier passes here as in an ordinary exchange. It has used up a sequence
            // number by then, and startExchange catches it through that count.
            if (strictKex_) {
                log.LogError("Unexpected message received during a strict key exchange.");
                log.LogData("msgType", msgTypeName(type));
                return false;
            }
            if (type == ssh_msg::kIgnore || type == ssh_msg::kDebug) {
                if (log.verbose())
                    log.LogInfo(type == ssh_msg::kIgnore ? "Received SSH2_MSG_IGNORE" : "Received SSH2_MSG_DEBUG");
                continue;
            }
            log.LogError("Unexpected message received during the key exchange.");
            log.LogData("msgType", msgTypeName(type));
            return false;
        }
        if (type == ssh_msg::kDisconnect) {
            SshReadParams read;
            handleDisconnect(payload.view(), read, params, log);
            return false;
        }
        logSessionMessage("TRAN< ", msgTypeName(type));
        if (!handleKexMessage(type, payload.view(), params, log)) return false;
    }
    return true;
}

// Judges a message by its number and the phase together. One that does not fit falls out of the
// switch to the error at the end, so a reply before our init or a NEWKEYS before our own is
// refused.
bool SshTransport::handleKexMessage(unsigned type, ByteView payload, SocketParams& params, LogBase& log) {
    using Phase = SshKexState::Phase;
    SshKexState& kex = *kex_;
    switch (type) {
        case kKexInit:
            // In Idle the server is starting a re-key. Our KEXINIT must go out first: sendKexInit
            // builds the offer to negotiate with and sets KexInitSent, which the next test
            // requires.
            if (kex.phase == Phase::Idle) {
                kex.startedHere = false;
                kex.firstExchange = false;
                if (!sendKexInit(params, log)) return false;
            }
            if (kex.phase != Phase::KexInitSent) {
                log.LogError("Received a second KEXINIT during a key exchange.");
                return false;
            }
            return startExchange(payload, params, log);
        case kKexDhReply:
            // In GroupAwaited a 31 carries the group's p and g. After that, replyType is 33 for a
            // group exchange, so a second 31 is refused instead of being read as a reply.
            if (kex.phase == Phase::GroupAwaited) return handleGexGroup(payload, params, log);
            if (kex.phase == Phase::ReplyAwaited && kex.replyType == kKexDhReply)
                return handleKexReply(payload, params, log);
            break;
        case kGexReply:
            if (kex.phase == Phase::ReplyAwaited && kex.replyType == kGexReply)
                return handleKexReply(payload, params, log);
            break;
        case kNewKeys:
            if (kex.phase == Phase::NewKeysAwaited) return handleNewKeys(params, log);
            break;
        default: break;
    }
    log.LogError(kex.running() ? "Unexpected message received."
                               : "Received a key-exchange message outside a key exchange.");
    log.LogData("msgType", msgTypeName(type));
    return false;
}

bool SshTransport::startExchange(ByteView serverKexInit, SocketParams& params, LogBase& log) {
    SshKexState& kex = *kex_;
    // The payload is a view of the caller's buffer, but computeExchangeHash needs these bytes
    // after further packets have been read.
    kex.serverKexInit.clear();
    kex.serverKexInit.append(serverKexInit);
    SshKexFailure reason = SshKexFailure::None;
    const bool agreed =
        negotiateSshAlgorithms(serverKexInit, kex.offer, settings.enableCompression, kex.chosen, reason, log);
    constexpr std::string_view kListLines[kAlgorithmLists] = {
        "Key Algorithms: ", "Host Key Algorithms: ", "Out Encryption: ", "In Encryption: ", "Out MAC: ",
        "In MAC: ",         "Out Compress: ",        "In Compress: "};
    for (size_t list = 0; list < kAlgorithmLists; ++list)
        logSessionMessage("TRAN* ", std::string(kListLines[list]) + kex.chosen.serverLists[list]);
    if (!agreed) {
        log.LogError("Failed to parse KEX_INIT");
        kex.retryWithCompression = reason == SshKexFailure::Compression;
        return false;
    }
    // Only the first exchange can turn strict mode on; it then holds for the re-keys too. The
    // count must be 1 here: an IGNORE ahead of the KEXINIT would make it 2, and the exchange
    // fails.
    if (kex.firstExchange && kex.chosen.serverStrictKex) {
        strictKex_ = true;
        log.LogInfo("Strict key exchange is on.");
        // The server's KEXINIT has just taken sequence number 0 if it came first.
        if (incomingSequence_ != 1) {
            log.LogError("The server sent other messages before its KEXINIT in a strict key exchange.");
            return false;
        }
    }
    computeKexBits(kex.chosen, kex.nbits, kex.pbits);
    if (log.verbose()) {
        log.LogDataLong("numBits", kex.nbits);
        log.LogDataLong("pbits", kex.pbits);
    }
    const SshKexRow& method = *kex.chosen.kex;
    log.LogData("keyExchangeAlg", method.name);
    kex.oldGexRequest = settings.oldGexRequest;
    switch (method.kind) {
        case SshKexKind::Curve25519:
            kex.replyType = kKexDhReply;
            kex.share.emplace(tls::NamedGroup::X25519);
            return sendEcdhInit(params, log);
        case SshKexKind::Ecdh: {
            kex.replyType = kKexDhReply;
            const tls::NamedGroup group = method.curve == "secp384r1"   ? tls::NamedGroup::Secp384r1
                                          : method.curve == "secp521r1" ? tls::NamedGroup::Secp521r1
                                                                        : tls::NamedGroup::Secp256r1;
            kex.share.emplace(group);
            return sendEcdhInit(params, log);
        }
        case SshKexKind::FixedGroup:
            kex.replyType = kKexDhReply;
            kex.dh.useKnownPrime(method.group);
            return sendDhInit(kKexDhInit, "SSH_MSG_KEXDH_INIT", params, log);
        case SshKexKind::GroupExchange: return sendGexRequest(params, log);
    }
    return false;
}

// Asks for a group either with number 30 and the wanted size alone, or with number 34 and minimum,
// wanted size, maximum. For pbits of 2048 the second form sends 1024, 2048, 8192; it checks the
// range first, since a size outside its own limits would contradict them.
bool SshTransport::sendGexRequest(SocketParams& params, LogBase& log) {
    SshKexState& kex = *kex_;
    kex.replyType = kGexReply;
    DataBuffer request;
    if (kex.oldGexRequest) {
        request.appendChar(kKexDhInit);
        SshMessage::pack_uint32(kex.pbits, request);
    } else {
        if (kex.pbits < kMinGexBits || kex.pbits > kMaxGexBits) {
            log.LogError("group bit size is out of range.");
            log.LogDataLong("pbits", kex.pbits);
            return false;
        }
        request.appendChar(kGexRequest);
        SshMessage::pack_uint32(kMinGexBits, request);
        SshMessage::pack_uint32(kex.pbits, request);
        SshMessage::pack_uint32(kMaxGexBits, request);
    }
    if (log.verbose()) log.LogInfo("Sending KEX_DH_GEX_REQUEST...");
    if (!sendPacket("KEX_DH_GEX_REQUEST", {}, request.view(), params, log)) {
        log.LogError("Error sending KEX_DH_GEX_REQUEST message to server");
        return false;
    }
    kex.phase = SshKexState::Phase::GroupAwaited;
    return true;
}

// Takes p and g from the server and goes straight on to our init. A group that does not parse, or
// that setPG refuses, marks the exchange for a retry; one of the wrong size fails without that
// mark.
bool SshTransport::handleGexGroup(ByteView payload, SocketParams& params, LogBase& log) {
    SshKexState& kex = *kex_;
    SshReader in(payload);
    in.u8();
    mp_int p = in.parseMpInt(log);
    mp_int g = in.parseMpInt(log);
    // Counted now, because p is moved into kex.dh before the size is checked.
    const int bits = p.bitCount();
    if (!in.ok() || !in.finished() || !kex.dh.setPG(std::move(p), std::move(g))) {
        log.LogError("Failed to parse KEX_DH_GEX_GROUP.");
        kex.retryOtherGex = true;
        return false;
    }
    if (bits < static_cast<int>(kMinGexBits) || bits > static_cast<int>(kMaxGexBits)) {
        log.LogError("The server's Diffie-Hellman group is outside 1024 to 8192 bits.");
        log.LogDataLong("groupBits", bits);
        return false;
    }
    log.LogInfo("Received GEX Group.");
    return sendDhInit(kGexInit, "SSH2_MSG_KEX_DH_GEX_INIT", params, log);
}

bool SshTransport::sendDhInit(unsigned type, std::string_view name, SocketParams& params, LogBase& log) {
    const LogContextExitor context(log, "sendDhInit");
    SshKexState& kex = *kex_;
    if (kex.nbits < 1 || kex.nbits > 10000) {
        log.LogError("Invalid number of bits for e.");
        log.LogDataLong("numBits", kex.nbits);
        return false;
    }
    if (!kex.dh.create_E(static_cast<int>(8 * kex.nbits), log)) return false;
    DataBuffer init;
    init.appendChar(static_cast<uint8_t>(type));
    SshMessage::pack_bignum(kex.dh.E(), init);
    if (!sendPacket(name, {}, init.view(), params, log)) {
        log.LogData("Error_Sending", name);
        return false;
    }
    if (log.verbose()) log.LogData("Sent", name);
    kex.phase = SshKexState::Phase::ReplyAwaited;
    return true;
}

bool SshTransport::sendEcdhInit(SocketParams& params, LogBase& log) {
    SshKexState& kex = *kex_;
    DataBuffer init;
    init.appendChar(kKexDhInit);
    SshMessage::pack_binString(kex.share->publicKey(), init);
    if (!sendPacket("SSH2_MSG_KEX_ECDH_INIT", {}, init.view(), params, log)) return false;
    kex.phase = SshKexState::Phase::ReplyAwaited;
    return true;
}

// Reads host key, public value and signature, in that order. Each step feeds the next: the secret
// and the stored copies go into the exchange hash, the signature is checked against that hash, and
// only a verified one leads to new keys and our NEWKEYS. A failure before that send leaves the
// outgoing protection as it was.
bool SshTransport::handleKexReply(ByteView payload, SocketParams& params, LogBase& log) {
    SshKexState& kex = *kex_;
    SshReader in(payload);
    in.u8();
    const ByteView hostKey = in.parseBinaryString(log);
    kex.sharedSecret.clear();
    kex.serverPublic.clear();
    if (kex.share) {
        const ByteView serverPoint = in.parseBinaryString(log);
        if (!in.ok() || (kex.share->group() == tls::NamedGroup::X25519 && serverPoint.size() != kX25519Bytes)) {
            log.LogError("Invalid server public key.");
            return false;
        }
        const auto secret = kex.share->sharedSecret(serverPoint, log);
        if (!secret) {
            log.LogError(kex.share->group() == tls::NamedGroup::X25519 ? "Invalid shared secret."
                                                                       : "Failed to generate the ECDH shared secret.");
            return false;
        }
        // The raw bytes are stored, and computeExchangeHash puts the length before them. The other
        // branch stores f already packed as an mpint, which is then hashed as it stands.
        kex.serverPublic.append(serverPoint);
        packMpintOfBytes(secret->view(), kex.sharedSecret);
    } else {
        const mp_int f = in.parseMpInt(log);
        if (!in.ok()) {
            log.LogError("Failed to parse F.");
            return false;
        }
        // RFC 4253 section 8: f must lie in [1, p-1]; 1 and p-1 give away the secret.
        if (f <= mp_int(1) || f >= kex.dh.p() - mp_int(1)) {
            log.LogError("The server's Diffie-Hellman value is outside 2 to p-2.");
            return false;
        }
        const auto k = kex.dh.find_K(f, log);
        if (!k) {
            log.LogError("Failed to find K.");
            return false;
        }
        SshMessage::pack_bignum(f, kex.serverPublic);
        SshMessage::pack_bignum(*k, kex.sharedSecret);
    }
    const ByteView signature = in.parseBinaryString(log);
    if (!in.ok() || hostKey.empty()) {
        log.LogError("Failed to parse server host key.");
        return false;
    }
    kex.hostKeyBlob.clear();
    kex.hostKeyBlob.append(hostKey);
    kex.signature.clear();
    kex.signature.append(signature);

    computeExchangeHash(log);
    // The session id is the hash of the first exchange and must survive re-keys, whose own hashes
    // differ from it. It is set before deriveKeys, which hashes it into each key.
    if (sessionId_.empty()) sessionId_.append(kex.exchangeHash.view());

    std::string sessionLine;
    std::string fingerprint;
    const HostKeyCheck check{kex.chosen.hostKey, kex.hostKeyBlob.view(), kex.signature.view(), kex.exchangeHash.view()};
    const bool verified = verifySshHostKey(check, fingerprint, sessionLine, log);
    // Taken over even when the check fails, so that the fingerprint of a refused key can still be
    // seen.
    if (!fingerprint.empty()) fingerprint_ = fingerprint;
    if (!verified) {
        kex.retryOtherGex = true;
        return false;
    }
    logSessionMessage("TRAN* ", sessionLine);
    if (!deriveKeys(log)) return false;

    log.LogInfo("Sending newkeys to server...");
    const uint8_t newKeys = kNewKeys;
    // This NEWKEYS still goes out under the old protection, so the switch comes after it. Whatever
    // flushHeldBack sends must wait for the switch in turn, as the server expects the new keys
    // from the next packet on.
    if (!sendPacket("NEWKEYS", {}, ByteView(&newKeys, 1), params, log)) {
        log.LogError("Error sending newkeys to server");
        return false;
    }
    switchOutgoingKeys(log);
    kex.phase = SshKexState::Phase::NewKeysAwaited;
    log.LogInfo("Expecting newkeys from server...");
    return flushHeldBack(params, log);
}

// Rebuilds the byte string that the server signed. Both sides build it on their own, so each
// field, its place and its packing must match exactly; a single different byte shows up only as a
// signature that does not verify.
void SshTransport::computeExchangeHash(LogBase& log) {
    SshKexState& kex = *kex_;
    DataBuffer input;
    SshMessage::pack_string(clientVersionSent_, input);
    SshMessage::pack_string(serverVersion_, input);
    SshMessage::pack_binString(kex.clientKexInit.view(), input);
    SshMessage::pack_binString(kex.serverKexInit.view(), input);
    SshMessage::pack_binString(kex.hostKeyBlob.view(), input);
    if (kex.share) {
        SshMessage::pack_binString(kex.share->publicKey(), input);
        SshMessage::pack_binString(kex.serverPublic.view(), input);
    } else {
        // A group exchange also covers the request and the group received. With pbits of 2048 the
        // newer form hashes 1024, 2048, 8192, p, g and the old one 2048, p, g, matching what
        // sendGexRequest sent.
        if (kex.replyType == kGexReply) {
            if (!kex.oldGexRequest) SshMessage::pack_uint32(kMinGexBits, input);
            SshMessage::pack_uint32(kex.pbits, input);
            if (!kex.oldGexRequest) SshMessage::pack_uint32(kMaxGexBits, input);
            SshMessage::pack_bignum(kex.dh.p(), input);
            SshMessage::pack_bignum(kex.dh.g(), input);
        }
        SshMessage::pack_bignum(kex.dh.E(), input);
        input.append(kex.serverPublic.view());
    }
    input.append(kex.sharedSecret.view());
    const HashId hash = kex.chosen.kex->hash;
    log.LogInfo(hash == HashId::Sha1     ? "Using SHA-1 for Key Exchange Hash"
                : hash == HashId::Sha256 ? "Using SHA256 for Key Exchange Hash"
                : hash == HashId::Sha384 ? "Using SHA384 for Key Exchange Hash"
                                         : "Using SHA512 for Key Exchange Hash");
    kex.exchangeHash.clear();
    kex.exchangeHash.append(ByteView(Digest(hash).update(input.view()).finalize()));
}

// Derives six values from one secret, told apart only by their letters: A, C and E are IV, key and
// MAC key for what we send, B, D and F for what we receive. The hash is that of the key exchange
// method, not of the MAC.
bool SshTransport::deriveKeys(LogBase& log) {
    SshKexState& kex = *kex_;
    const HashId hash = kex.chosen.kex->hash;
    const SshCipherRow& out = sshCipherById(kex.chosen.cipherOut);
    const SshCipherRow& in = sshCipherById(kex.chosen.cipherIn);
    const SshMacRow& macOut = sshMacById(kex.chosen.macOut);
    const SshMacRow& macIn = sshMacById(kex.chosen.macIn);
    const auto derive = [&](char letter, size_t length) {
        return deriveKey(hash, kex.sharedSecret.view(), kex.exchangeHash.view(), letter, sessionId_.view(), length,
                         log);
    };
    auto ivOut = derive('A', out.ivBytes), ivIn = derive('B', in.ivBytes);
    auto keyOut = derive('C', out.keyBytes), keyIn = derive('D', in.keyBytes);
    auto macKeyOut = derive('E', macOut.keyBytes), macKeyIn = derive('F', macIn.keyBytes);
    if (!ivOut || !ivIn || !keyOut || !keyIn || !macKeyOut || !macKeyIn) {
        log.LogError("Failed to calculate keys.");
        return false;
    }
    if (shortHmacKey_) {
        if (macOut.id == 1) macKeyOut->truncate(16);
        if (macIn.id == 1) macKeyIn->truncate(16);
        if (macOut.id == 1 || macIn.id == 1) log.LogInfo("Shortened HMAC key by 4 bytes for buggy server.");
    }
    // Both directions are made before our NEWKEYS is sent, so a cipher that cannot be set up in
    // either one stops the exchange while the old keys are still in force.
    kex.nextOutgoing = SshPacketProtection::create(kex.chosen.cipherOut, kex.chosen.macOut, keyOut->view(),
                                                   ivOut->view(), macKeyOut->view(), true, log);
    kex.nextIncoming = SshPacketProtection::create(kex.chosen.cipherIn, kex.chosen.macIn, keyIn->view(), ivIn->view(),
                                                   macKeyIn->view(), false, log);
    return kex.nextOutgoing && kex.nextIncoming;
}

void SshTransport::switchOutgoingKeys(LogBase& log) {
    SshKexState& kex = *kex_;
    outgoing_ = std::move(kex.nextOutgoing);
    // In strict mode the next packet sent is number 0 after each NEWKEYS, in re-keys too.
    // Otherwise the count runs on across the key change, and a reset would break the next packet's
    // MAC at the server.
    if (strictKex_) outgoingSequence_ = 0;
    log.LogInfo("Outgoing encryption is now " + std::string(outgoing_->cipher().description));
    log.LogData("outgoingCryptAlg", outgoing_->cipher().name);
    log.LogData("outgoingMacAlg", outgoing_->isChaChaPoly() ? "poly1305" : outgoing_->mac().name);
    const bool on = compressionInForce(kex.chosen.compressionOut);
    compression_->setModes(on, compression_->decompressing());
    compression_->restartOutgoing();
    log.LogInfo(on ? "Outgoing compression is now zlib." : "No outgoing compression.");
}

// Does for the server's packets what switchOutgoingKeys did for ours, and ends the exchange. Both
// directions have changed by now, so the negotiated names go into algorithms_ only here.
bool SshTransport::handleNewKeys(SocketParams& params, LogBase& log) {
    SshKexState& kex = *kex_;
    logSessionMessage("TRAN* ", "SSH Key Exchange Success.");
    log.LogInfo("SSH Key Exchange Success.");
    log.LogDataBool("m_isRekey", isRekey_);
    incoming_ = std::move(kex.nextIncoming);
    if (strictKex_) incomingSequence_ = 0;
    log.LogInfo("Incoming encryption is now " + std::string(incoming_->cipher().description));
    log.LogData("incomingCryptAlg", incoming_->cipher().name);
    log.LogData("incomingMacAlg", incoming_->isChaChaPoly() ? "poly1305" : incoming_->mac().name);
    const bool on = compressionInForce(kex.chosen.compressionIn);
    compression_->setModes(compression_->compressing(), on);
    compression_->restartIncoming();
    log.LogInfo(on ? "Incoming compression is now zlib." : "No incoming compression.");
    if (kex.chosen.delayedCompression && !authenticated_) log.LogInfo("Delay compression until after USERAUTH_SUCCESS");

    algorithms_ = kex.chosen.names;
    // A ChaCha20-Poly1305 packet carries its own tag, so the negotiated MAC is not used and its
    // name would mislead.
    if (incoming_->isChaChaPoly()) algorithms_.macIn = "poly1305";
    if (outgoing_->isChaChaPoly()) algorithms_.macOut = "poly1305";
    kex.phase = SshKexState::Phase::Idle;
    isRekey_ = true;
    static_cast<void>(params);
    return true;
}

// Refuses only the last number, 4294967295, whose successor would be 0, and only during the first
// exchange in strict mode; elsewhere the count may wrap. strictKex_ is tested first and is set
// when kex_ already exists, so kex_ is not read too early.
bool SshTransport::sequenceMayAdvance(uint32_t sequence, LogBase& log) const {
    if (!strictKex_ || !kex_->firstExchange || !kex_->running() || sequence != UINT32_MAX) return true;
    log.LogError("A sequence number would wrap during a strict key exchange.");
    return false;
}

// The delayed mode counts as off until login and as on from then, so the same negotiated value
// means no compression at the first NEWKEYS but compression at that of a later re-key.
bool SshTransport::compressionInForce(uint32_t mode) const {
    return mode == kCompressionZlib || (mode == kCompressionZlibDelayed && authenticated_);
}

// authenticated_ is set even if no compression is waiting, since compressionInForce reads it at
// each re-key. With delayed compression the streams start here, without a NEWKEYS, and must begin
// at the same packet as the server's.
void SshTransport::onAuthenticated(LogBase& log) {
    authenticated_ = true;
    if (!kex_->chosen.delayedCompression) return;
    compression_->setModes(true, true);
    compression_->restartOutgoing();
    compression_->restartIncoming();
    log.LogInfo("Compression is now zlib@openssh.com in both directions.");
}

// Runs a re-key to its end under mutex_. After a failed read the phase stays where it was, so a
// later call sends no second KEXINIT but goes on reading.
bool SshTransport::reKey(SocketParams& params, LogBase& log) {
    const std::lock_guard lock(mutex_);
    const LogContextExitor context(log, "reKey");
    params.initFlags();
    if (!kex_->running()) {
        // Keeps startExchange from judging strict mode again: its test for an incoming count of 1
        // is meant for the connection's first packet only.
        kex_->firstExchange = false;
        if (!sendKexInit(params, log)) return false;
    }
    // An exchange that the server began, and that an earlier read left half done, is finished here too: the read
    // loop returns at its NEWKEYS as at the end of one of ours.
    kex_->startedHere = true;
    SshReadParams read;
    initReadParamsTimeouts(read);
    while (kex_->running()) {
        if (!readMessage(read, params, log)) {
            log.LogError("Error reading channel response.");
            return false;
        }
    }
    return true;
}

}  // namespace vantrel
