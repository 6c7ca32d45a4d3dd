#include "net/tls/tls13_key_schedule.h"

#include "crypto/hash/hash.h"
#include "crypto/hash/hmac.h"
#include "net/tls/key_derivation.h"
#include "net/tls/wire_writer.h"
#include "platform/entropy.h"

namespace vantrel::tls {
namespace {

constexpr size_t kIvSize = 12;

DataBuffer secretHmac(HashId hash, ByteView key, ByteView data) {
    DigestValue mac = Hmac::doHMAC(data, key, hash);
    DataBuffer secret = secretBuffer();
    secret.append(mac);
    secureWipe(mac.data(), mac.size());
    return secret;
}

}  // namespace

Tls13KeySchedule::Tls13KeySchedule(const CipherSuite& suite, ByteView sharedSecret, ByteView transcript)
    : suite_(suite), zeros_(_vnHash::hashLen(suite.prfHash)), stageSecret_(extract(zeros_, zeros_)) {
    advance(sharedSecret, "c hs traffic", "s hs traffic", transcript);
}

Tls13KeySchedule Tls13KeySchedule::forApplicationData(ByteView transcript) const {
    Tls13KeySchedule next = *this;
    next.advance(zeros_, "c ap traffic", "s ap traffic", transcript);
    return next;
}

std::unique_ptr<TlsSecurityParams> Tls13KeySchedule::deriveKeys(Role writer) const {
    const DataBuffer key = expandLabel(trafficSecret(writer), "key", {}, suite_.keySize);
    const DataBuffer iv = expandLabel(trafficSecret(writer), "iv", {}, kIvSize);
    return TlsSecurityParams::create(suite_, Version::Tls13, {.key = key, .iv = iv});
}

DigestValue Tls13KeySchedule::finishedVerifyData(Role sender, ByteView transcript) const {
    const DataBuffer key = expandLabel(trafficSecret(sender), "finished", {}, zeros_.size());
    return Hmac::doHMAC(hash(transcript), key, suite_.prfHash);
}

DataBuffer Tls13KeySchedule::extract(ByteView salt, ByteView keyMaterial) const {
    return secretHmac(suite_.prfHash, salt, keyMaterial);
}

/// Nothing longer than the hash is ever needed, so the first block of HKDF-Expand is enough.
DataBuffer Tls13KeySchedule::expandLabel(ByteView secret, std::string_view label, ByteView context, size_t size) const {
    WireWriter info;
    info.u16(size);
    info.prefixed8([&] {
        info.bytes(asBytes("tls13 "));
        info.bytes(asBytes(label));
    });
    info.prefixed8(context);
    info.u8(1);
    DataBuffer block = secretHmac(suite_.prfHash, secret, info.take());
    block.truncate(size);
    return block;
}

DataBuffer Tls13KeySchedule::deriveSecret(std::string_view label, ByteView transcriptHash) const {
    return expandLabel(stageSecret_, label, transcriptHash, zeros_.size());
}

void Tls13KeySchedule::advance(ByteView keyMaterial, std::string_view clientLabel, std::string_view serverLabel,
                               ByteView transcript) {
    stageSecret_ = extract(deriveSecret("derived", hash({})), keyMaterial);
    const DigestValue transcriptHash = hash(transcript);
    clientSecret_ = deriveSecret(clientLabel, transcriptHash);
    serverSecret_ = deriveSecret(serverLabel, transcriptHash);
}

DigestValue Tls13KeySchedule::hash(ByteView data) const {
    return _vnHash::hashBytes(data, suite_.prfHash);
}

}  // namespace vantrel::tls
