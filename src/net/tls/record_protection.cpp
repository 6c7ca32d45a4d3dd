/*
 * Turns records into protected fragments and back, by AEAD, by CBC with a MAC, or by a stream
 * cipher with a MAC; create picks the scheme from the suite. Each protection object counts its
 * records in one sequence shared by both methods, so it can serve just one direction and must see
 * records once and in the order they travel. Decryption works in place and returns a view into the
 * caller's fragment, or nothing when a check fails.
 */
#include "net/tls/record_protection.h"

#include "core/log_base.h"
#include "crypto/cipher/aes.h"
#include "crypto/cipher/arc4.h"
#include "crypto/cipher/chacha20_poly1305.h"
#include "crypto/cipher/des.h"
#include "crypto/cipher/gcm.h"
#include "crypto/hash/hash.h"
#include "crypto/hash/hmac.h"
#include "net/tls/key_derivation.h"
#include "platform/entropy.h"

namespace vantrel::tls {
namespace {

constexpr size_t kSequenceSize = 8;
// A count byte of at most 255 and the byte itself.
constexpr size_t kMaxPaddingSize = 256;

/// What is authenticated beside a record's content: sequence number, type, version and length.
class PseudoHeader {
public:
    static constexpr size_t kSize = kSequenceSize + 5;

    // The sequence fills bytes 0 to 7, the type is byte 8, the version bytes 9 and 10, and the
    // length bytes 11 and 12. The accessors below return views into this object, which must
    // outlive them.
    PseudoHeader(uint64_t sequence, ContentType type, Version version, size_t length) {
        storeBe64(&bytes_[0], sequence);
        bytes_[kSequenceSize] = static_cast<uint8_t>(type);
        storeBe16(&bytes_[kSequenceSize + 1], static_cast<uint16_t>(version));
        storeBe16(&bytes_[kSequenceSize + 3], static_cast<uint16_t>(length));
    }

    ByteView whole() const { return bytes_; }
    ByteView sequence() const { return whole().first(kSequenceSize); }
    ByteView recordHeader() const { return whole().subspan(kSequenceSize); }
    ByteView sequenceAndType() const { return whole().first(kSequenceSize + 1); }
    ByteView length() const { return whole().last(2); }

private:
    std::array<uint8_t, kSize> bytes_;
};

/// AES-GCM and ChaCha20-Poly1305 (RFC 5288, RFC 7905, RFC 8446 section 5.2).
class AeadProtection final : public TlsSecurityParams {
public:
    AeadProtection(const CipherSuite& suite, Version version, const TrafficKeys& keys)
        : iv_(keys.iv), isGcm_(suite.isGcm()), isTls13_(version == Version::Tls13) {
        if (isGcm_) {
            cipher_ = std::make_unique<AesGcm>(keys.key);
        } else {
            cipher_ = std::make_unique<ChaCha20Poly1305>(keys.key);
        }
    }

    void encryptFragment(const Record& record, DataBuffer& out) override {
        if (isTls13_) return encryptWithInnerType(record, out);
        const PseudoHeader header(sequence_++, record.type, record.version, record.payload.size());
        // GCM in TLS 1.2 sends its sequence number as the explicit part of the nonce. In the other
        // cases the size is 0 and nothing is appended.
        out.append(header.sequence().first(explicitNonceSize()));
        uint8_t* text = out.extend(record.payload.size() + Aead::kTagSize).data();
        cipher_->seal(nonceFor(header.sequence()), header.whole(), record.payload, text, text + record.payload.size());
    }

    std::optional<ByteView> decryptFragment(ContentType type, Version version, MutableByteView fragment,
                                            LogBase& log) override {
        // With GCM in TLS 1.2 this is 8 + 16 = 24, so a fragment of 100 bytes holds 76 of text.
        // The test below keeps the subtraction from wrapping around.
        const size_t overhead = explicitNonceSize() + Aead::kTagSize;
        if (fragment.size() < overhead) {
            log.LogError(isGcm_ ? "GCM fragment not large enough." : "AEAD fragment not large enough.");
            log.LogDataLong("tlsMsgLen", fragment.size());
            return std::nullopt;
        }
        const MutableByteView text = fragment.subspan(explicitNonceSize(), fragment.size() - overhead);
        // TLS 1.3 authenticates the length on the wire, tag included, while the earlier versions
        // authenticate the length of the plaintext.
        const PseudoHeader header(sequence_++, type, version, isTls13_ ? fragment.size() : text.size());
        // An explicit nonce is taken from the peer as it stands, but the local sequence number is
        // still authenticated through the header, so a record out of order fails to open.
        const Nonce nonce = nonceFor(explicitNonceSize() != 0 ? fragment.first(kSequenceSize) : header.sequence());
        const ByteView additionalData = isTls13_ ? header.recordHeader() : header.whole();
        if (!cipher_->open(nonce, additionalData, text, fragment.last(Aead::kTagSize), text.data()))
            return log.fail(isGcm_ ? "GCM decrypt finalize failed." : "AEAD decrypt finalize failed.");
        return text;
    }

private:
    static constexpr size_t kNonceSize = 12;
    using Nonce = SecretBytes<kNonceSize>;

    size_t explicitNonceSize() const { return isGcm_ && !isTls13_ ? kSequenceSize : 0; }

    /// The four-byte salt of GCM in TLS 1.2 is held padded with zeros, so that XOR serves every case.
    Nonce nonceFor(ByteView counter) const {
        Nonce nonce = iv_;
        // The counter covers the last 8 of the 12 bytes, from offset 4, and the first four stay as
        // they are in the IV.
        uint8_t* tail = nonce.data() + kNonceSize - kSequenceSize;
        xorBytes(counter, tail, tail);
        return nonce;
    }

    void encryptWithInnerType(const Record& record, DataBuffer& out) {
        const size_t size = record.payload.size() + 1;
        // These header values must equal those the record layer writes on the wire. A payload of
        // 10 bytes gives a size of 11 with its type byte, and a length of 27 with the tag.
        const PseudoHeader header(sequence_++, ContentType::ApplicationData, Version::Tls12, size + Aead::kTagSize);
        uint8_t* text = out.extend(size + Aead::kTagSize).data();
        copyBytes(text, record.payload);
        text[size - 1] = static_cast<uint8_t>(record.type);
        cipher_->seal(nonceFor(header.sequence()), header.recordHeader(), {text, size}, text, text + size);
    }

    std::unique_ptr<Aead> cipher_;
    Nonce iv_;
    bool isGcm_;
    bool isTls13_;
    uint64_t sequence_ = 0;
};

/// The MAC of the suites that have one: HMAC, or its forerunner in SSL 3.0.
class RecordMac {
public:
    RecordMac(HashId hash, Version version, ByteView key)
        : hash_(hash), isSsl3_(version == Version::Ssl30), key_(key), hmac_(hash, key) {}

    size_t size() const { return hmac_.size(); }

    DigestValue next(const Record& record) {
        const PseudoHeader header(sequence_++, record.type, record.version, record.payload.size());
        // SSL 3.0 leaves the version out of its MAC. It also needs the key cut to the digest size,
        // because key_ is a buffer of the largest size.
        if (!isSsl3_) return hmac_.doHmacSet({header.whole(), record.payload});
        return ssl3Mac(hash_, key_.first(size()), {header.sequenceAndType(), header.length(), record.payload});
    }

    /// Takes a record whose payload ends with its MAC, and gives the payload without it if the MAC is right.
    std::optional<ByteView> verifyNext(Record record) {
        // The payload must be at least as long as the MAC, which both callers check first. The
        // shortened length is the one authenticated, and the sequence number advances even if the
        // MAC is wrong.
        const ByteView received = record.payload.last(size());
        record.payload = record.payload.first(record.payload.size() - size());
        return constantTimeEqual(next(record), received) ? std::optional(record.payload) : std::nullopt;
    }

    /// Hashes as many blocks as the MAC saved by leaving out the padding, whose length the delay would otherwise give
    /// away (the "Lucky Thirteen" attack). `padded` is the payload with its MAC and padding.
    void makeUpForPadding(ByteView padded, size_t paddingSize) const {
        const size_t blockSize = _vnHash::blockLen(hash_);
        const size_t lengthFieldSize = blockSize / 8;
        // With SHA-1, a padded size of 300 and padding of 100, the longest input is 13 + 300 - 20
        // + 8 = 301 bytes. That is 4 whole blocks against 3 for 201 bytes, so one block was saved
        // and two are hashed here. The filler's 512 bytes suffice for blocks of 64 or 128 bytes.
        const size_t longest = PseudoHeader::kSize + padded.size() - size() + lengthFieldSize;
        const size_t savedBlocks = longest / blockSize - (longest - paddingSize) / blockSize;
        static constexpr uint8_t kFiller[2 * kMaxPaddingSize] = {};
        Digest(hash_).update({kFiller, (savedBlocks + 1) * blockSize});
    }

private:
    HashId hash_;
    bool isSsl3_;
    SecretBytes<kMaxDigestSize> key_;
    Hmac hmac_;
    uint64_t sequence_ = 0;
};

// One keystream runs through all records, first over the payload and then over its MAC, so a
// skipped or repeated record would garble everything after it.
class StreamProtection final : public TlsSecurityParams {
public:
    StreamProtection(const CipherSuite& suite, Version version, const TrafficKeys& keys)
        : cipher_(keys.key), mac_(suite.macHash, version, keys.macKey) {}

    void encryptFragment(const Record& record, DataBuffer& out) override {
        cipher_.process(record.payload, out.extend(record.payload.size()).data());
        cipher_.process(mac_.next(record), out.extend(mac_.size()).data());
    }

    std::optional<ByteView> decryptFragment(ContentType type, Version version, MutableByteView fragment,
                                            LogBase& log) override {
        if (fragment.size() < mac_.size()) return log.fail("SSL/TLS record shorter than MAC length!");
        // The MAC is encrypted too, so the whole fragment is decrypted before the two are split.
        cipher_.process(fragment, fragment.data());
        const auto payload = mac_.verifyNext({type, version, fragment});
        if (!payload) log.LogError("Invalid MAC");
        return payload;
    }

private:
    _vnArc4Context cipher_;
    RecordMac mac_;
};

/// The length of the padding with its count byte, or 0 when it is malformed. It does not branch on the content.
size_t cbcPaddingSize(ByteView text, size_t macSize) {
    const size_t count = text.back();
    // The padding must leave room for a whole MAC, or verifyNext could not split the text. The
    // text itself must not be empty.
    unsigned wrong = count + 1 + macSize > text.size();
    // Text ending in four bytes of value 3 has a count of 3 and yields 4. The loop visits up to
    // 256 bytes whatever the count says, and the mask ignores mismatches beyond the padding.
    for (size_t i = 0; i < std::min(kMaxPaddingSize, text.size()); ++i)
        wrong |= (i <= count) & (text[text.size() - 1 - i] != count);
    return (count + 1) * (wrong ^ 1);
}

/// SSL 3.0 leaves the padding bytes free, and keeps the padding shorter than a block (RFC 6101 section 5.2.3.2).
size_t ssl3PaddingSize(ByteView text, size_t macSize, size_t blockSize) {
    const size_t count = text.back();
    // The operands are joined with | so that both are evaluated, and a wrong value of 1 turns the
    // result into 0.
    const unsigned wrong = (count >= blockSize) | (count + 1 + macSize > text.size());
    return (count + 1) * (wrong ^ 1);
}

/// The chain runs on from record to record. From TLS 1.1 on each record begins with a random block, which acts as its
/// IV (RFC 4346 section 6.2.3.2).
class CbcProtection final : public TlsSecurityParams {
public:
    CbcProtection(const CipherSuite& suite, Version version, const TrafficKeys& keys)
        : chain_(keys.iv), mac_(suite.macHash, version, keys.macKey), isSsl3_(version == Version::Ssl30) {
        if (suite.isAes()) {
            cipher_ = std::make_unique<Aes>(keys.key);
        } else {
            cipher_ = std::make_unique<Des>(keys.key);
        }
        // Before TLS 1.1 there is no such block, and the size 0 makes the IV steps in both methods
        // do nothing.
        explicitIvSize_ = version >= Version::Tls11 ? cipher_->blockSize() : 0;
    }

    void encryptFragment(const Record& record, DataBuffer& out) override {
        // The buffer already holds this record's header and perhaps earlier records, so the
        // padding is counted from here.
        const size_t start = out.size();
        fillRandom(out.extend(explicitIvSize_));
        out.append(record.payload);
        out.append(mac_.next(record));
        // With AES, an IV of 16, a payload of 20 and a MAC of 20 make 56 bytes, so 8 bytes of
        // value 7 follow. Text that already ends on a block boundary gets a whole block more,
        // since the count byte must always be present.
        const size_t paddingSize = cipher_->blockSize() - (out.size() - start) % cipher_->blockSize();
        out.appendCharN(static_cast<uint8_t>(paddingSize - 1), paddingSize);
        cipher_->cbcEncrypt(chain_.data(), out.view().subspan(start), out.data() + start);
    }

    std::optional<ByteView> decryptFragment(ContentType type, Version version, MutableByteView fragment,
                                            LogBase& log) override {
        if (fragment.size() % cipher_->blockSize() != 0) return log.fail("Failed to decrypt SSL/TLS record.");
        // Equality is refused as well, because at least one byte must remain for the padding
        // count.
        if (fragment.size() <= explicitIvSize_ + mac_.size())
            return log.fail("SSL/TLS record shorter than MAC length!");
        // The explicit IV is decrypted along with the rest and its output skipped; its ciphertext
        // is what the next block chains from.
        cipher_->cbcDecrypt(chain_.data(), fragment, fragment.data());
        const ByteView text = fragment.subspan(explicitIvSize_);
        // Bad padding and a bad MAC take the same steps, so that the peer cannot tell them apart by the delay.
        const size_t paddingSize =
            isSsl3_ ? ssl3PaddingSize(text, mac_.size(), cipher_->blockSize()) : cbcPaddingSize(text, mac_.size());
        // Malformed padding has size 0, so the MAC is still computed, over the text as if it had
        // no padding.
        const auto payload = mac_.verifyNext({type, version, text.first(text.size() - paddingSize)});
        mac_.makeUpForPadding(text, paddingSize);
        // The single & evaluates both conditions. The two log texts differ only locally, as the
        // caller gets the same empty result either way.
        if (payload.has_value() & (paddingSize != 0)) return payload;
        return log.fail(paddingSize == 0 ? "Invalid block cipher padding detected." : "Invalid MAC");
    }

private:
    std::unique_ptr<BlockCipher> cipher_;
    SecretBytes<kMaxCipherBlockSize> chain_;
    RecordMac mac_;
    bool isSsl3_;
    size_t explicitIvSize_;
};

}  // namespace

std::unique_ptr<TlsSecurityParams> TlsSecurityParams::create(const CipherSuite& suite, Version version,
                                                             const TrafficKeys& keys) {
    // The order matters only in that the stream cipher is the fallback for a suite that is neither
    // AEAD nor CBC.
    if (suite.isAead()) return std::make_unique<AeadProtection>(suite, version, keys);
    if (suite.isCbc()) return std::make_unique<CbcProtection>(suite, version, keys);
    return std::make_unique<StreamProtection>(suite, version, keys);
}

}  // namespace vantrel::tls
