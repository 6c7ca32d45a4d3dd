/*
 * Computes HMACs over the digest that the HashId picks. The constructor turns the padded key into
 * two saved states, inner and outer. A message runs on a working copy of the inner state, and
 * finish passes the result through the outer one, then puts the inner state back for the next
 * message.
 */
#include "crypto/hash/hmac.h"

#include "core/data_buffer.h"
#include "core/log_base.h"
#include "crypto/hash/hash.h"
#include "platform/entropy.h"

namespace vantrel {
namespace {

// The SHA3-224 rate, 200 - 2 * 28 bytes, is the largest block among the supported hashes.
constexpr size_t kMaxBlockSize = 144;
constexpr uint8_t kInnerPad = 0x36;
constexpr uint8_t kOuterPad = 0x5C;

}  // namespace

bool Hmac::supports(HashId id) {
    return _vnHash::blockLen(id) != 0;
}

bool Hmac::checkSupported(HashId id, LogBase& log) {
    if (supports(id)) return true;
    log.LogError("HMAC is not available with this hash algorithm.");
    _vnHash::logHashName(id, log);
    return false;
}

bool Hmac::doHmacToDb(ByteView data, ByteView key, HashId id, DataBuffer& out, LogBase& log) {
    if (!checkSupported(id, log)) return false;
    out.append(doHMAC(data, key, id).view());
    return true;
}

DigestValue Hmac::doHMAC(ByteView data, ByteView key, HashId id) {
    return Hmac(id, key).update(data).finish();
}

Hmac::Hmac(HashId id, ByteView key) : afterInnerPad_(id), afterOuterPad_(afterInnerPad_), message_(afterInnerPad_) {
    // A block length of 0 would leave both pads empty and the MAC independent of the key.
    const size_t blockSize = supports(id) ? _vnHash::blockLen(id) : kMaxDigestSize;  // the key must always count
    DigestValue hashedKey;
    if (key.size() > blockSize) {
        // message_ is still a fresh digest here and serves as scratch; the inner pad state
        // replaces it below.
        hashedKey = message_.update(key).finalize();
        key = hashedKey.view();
    }
    std::array<uint8_t, kMaxBlockSize> pad{};
    std::copy(key.begin(), key.end(), pad.begin());
    for (uint8_t& byte : pad) byte ^= kInnerPad;
    message_ = afterInnerPad_.update({pad.data(), blockSize});
    // The bytes hold key ^ 0x36, so xoring in 0x36 ^ 0x5C = 0x6A leaves key ^ 0x5C.
    for (uint8_t& byte : pad) byte ^= kInnerPad ^ kOuterPad;
    afterOuterPad_.update({pad.data(), blockSize});
    secureWipe(pad.data(), pad.size());
    secureWipe(hashedKey.data(), hashedKey.size());
}

Hmac::~Hmac() {
    afterInnerPad_.wipe();
    afterOuterPad_.wipe();
    message_.wipe();
}

Hmac& Hmac::update(ByteView data) {
    message_.update(data);
    return *this;
}

DigestValue Hmac::finish() {
    const DigestValue inner = message_.finalize();
    message_ = afterOuterPad_;
    const DigestValue mac = message_.update(inner).finalize();
    message_ = afterInnerPad_;
    return mac;
}

DigestValue Hmac::doHmacSet(std::initializer_list<ByteView> pieces) {
    for (const ByteView piece : pieces) update(piece);
    return finish();
}

}  // namespace vantrel
