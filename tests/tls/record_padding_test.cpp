/*
 * Builds CBC records by hand, as a peer would, and checks which paddings are taken when they are
 * decrypted. A helper adds the MAC of the version and the padding of the case to some text, then
 * encrypts it all. The test opens each record with the same keys under SSL 3.0 and TLS 1.0 and
 * compares the outcome with the table.
 */
#include <gtest/gtest.h>

#include "core/log_base.h"
#include "crypto/cipher/aes.h"
#include "crypto/hash/hmac.h"
#include "net/tls/key_derivation.h"
#include "net/tls/record_protection.h"

namespace vantrel::tls {
namespace {

constexpr size_t kMacSize = 20;
constexpr size_t kBlockSize = Aes::kBlockSize;

struct PaddingCase {
    size_t count;    ///< the value of the last byte
    bool uniform;    ///< every padding byte holds the count, as TLS demands
    bool ssl3Takes;  ///< SSL 3.0 only bounds the length
    bool tlsTakes;
};

/// A record of TLS_RSA_WITH_AES_128_CBC_SHA as the peer would protect it, with the padding of the case.
std::vector<uint8_t> protectedRecord(const PaddingCase& padding, Version version, ByteView macKey, ByteView key,
                                     ByteView iv) {
    // Makes text, MAC, padding and count byte fill whole blocks. For a count of 3, 24 bytes of
    // text and 24 of the rest give 48. The result lies between 17 and 32, so one length byte is
    // enough in the header.
    const size_t textSize = 2 * kBlockSize - (kMacSize + padding.count + 1) % kBlockSize;
    const std::vector<uint8_t> text(textSize, 'a');
    // Input of the MAC only, not part of the record: eight bytes of sequence number, here zero,
    // then type, version and length.
    uint8_t header[] = {0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        static_cast<uint8_t>(ContentType::ApplicationData),
                        3,
                        static_cast<uint8_t>(minorOf(version)),
                        0,
                        static_cast<uint8_t>(textSize)};
    DataBuffer plain(text);
    if (version == Version::Ssl30) {
        // The SSL 3.0 MAC does not cover the version, so the two bytes between type and length are
        // left out.
        plain.append(ssl3Mac(HashId::Sha1, macKey, {ByteView(header).first(9), ByteView(header).last(2), text}));
    } else {
        plain.append(Hmac(HashId::Sha1, macKey).doHmacSet({ByteView(header), ByteView(text)}));
    }
    // The free bytes start at 0xA5 and stay above 0x9F for the counts used, so none of them equals
    // the count by chance.
    for (size_t i = 0; i < padding.count; ++i) plain.appendChar(padding.uniform ? padding.count : 0xA5 ^ i);
    plain.appendChar(static_cast<uint8_t>(padding.count));
    std::vector<uint8_t> record(plain.size());
    // A working copy, because the cipher takes the vector through a writable pointer. No IV is put
    // in front of the record, which suits SSL 3.0 and TLS 1.0 but not later versions.
    std::vector<uint8_t> chain(iv.begin(), iv.end());
    Aes(key).cbcEncrypt(chain.data(), plain.view(), record.data());
    return record;
}

TEST(RecordPadding, Ssl3BoundsOnlyTheLengthOfThePadding) {
    const std::vector<uint8_t> macKey(kMacSize, 1), key(16, 2), iv(kBlockSize, 3);
    // With blocks of 16, a count of 15 is the most SSL 3.0 takes, whatever the bytes hold. TLS
    // allows longer padding, such as 40, but only if uniform.
    constexpr PaddingCase kCases[] = {
        {3, true, true, true},   {3, false, true, false},   {15, false, true, false},
        {16, true, false, true}, {16, false, false, false}, {40, true, false, true},
    };
    for (const PaddingCase& padding : kCases) {
        for (const Version version : {Version::Ssl30, Version::Tls10}) {
            // Made anew for every record, since each one is authenticated with sequence number
            // zero.
            const auto protection = TlsSecurityParams::create(*cipherSuiteRow(0x002F), version, {macKey, key, iv});
            std::vector<uint8_t> record = protectedRecord(padding, version, macKey, key, iv);
            LogNull log;
            const bool taken =
                protection->decryptFragment(ContentType::ApplicationData, version, record, log).has_value();
            EXPECT_EQ(taken, version == Version::Ssl30 ? padding.ssl3Takes : padding.tlsTakes)
                << "count " << padding.count << (padding.uniform ? " uniform" : " free") << " in "
                << tlsVersionName(version);
        }
    }
}

}  // namespace
}  // namespace vantrel::tls
