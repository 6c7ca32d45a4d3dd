#include "net/auth/ntlm_responses.h"

#include "core/secret_buffer.h"
#include "core/string_edit.h"
#include "core/unicode_text.h"
#include "core/utf.h"
#include "crypto/cipher/des.h"
#include "crypto/hash/hash.h"
#include "crypto/hash/hmac.h"
#include "net/auth/ntlm_messages.h"
#include "platform/entropy.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr size_t kDesBlockSize = 8;
constexpr size_t kPackedKeySize = 7;
constexpr size_t kV1ResponseSize = 24;
constexpr std::string_view kLmPlaintext = "KGS!@#$%";
constexpr uint64_t kBlobVersion = 0x0101;

DataBuffer takeSecret(DigestValue digest) {
    DataBuffer secret = secretBuffer();
    secret.append(digest.view());
    secureWipe(digest.data(), digest.size());
    return secret;
}

// Seven bits go into each byte of a DES key, above its parity bit.
DataBuffer spreadKey(ByteView packed) {
    uint64_t bits = 0;
    for (const uint8_t byte : packed) bits = bits << 8 | byte;
    DataBuffer key = secretBuffer();
    for (size_t i = kDesBlockSize; i-- > 0;) key.appendChar(static_cast<uint8_t>(bits >> (7 * i) << 1));
    return key;
}

// Encrypts the block under each of `count` packed keys, which are cut from the material, extended with zeros.
DataBuffer encryptWithEachKey(DataBuffer material, size_t count, ByteView block) {
    material.resize(count * kPackedKeySize);
    DataBuffer result = secretBuffer();
    for (size_t i = 0; i < count; ++i) {
        const Des des(spreadKey(material.view().subspan(i * kPackedKeySize, kPackedKeySize)));
        des.encryptBlock(block.data(), result.extend(kDesBlockSize).data());
    }
    return result;
}

DataBuffer desl(DataBuffer hash, ByteView challenge) {
    return encryptWithEachKey(std::move(hash), kV1ResponseSize / kDesBlockSize, challenge);
}

// The HMAC over the server's challenge and the client's data, followed by that data.
DataBuffer proofWithData(ByteView key, ByteView serverChallenge, ByteView data) {
    DataBuffer response(Hmac(HashId::Md5, key).doHmacSet({serverChallenge, data}).view());
    response.append(data);
    return response;
}

}  // namespace

DataBuffer computeNtHash(std::string_view password) {
    DataBuffer utf16 = secretBuffer();
    appendUtf16Bytes(utf16, password, std::endian::little);
    return takeSecret(_vnHash::hashBytes(utf16, HashId::Md4));
}

DataBuffer computeLmHash(std::string_view password, int oemCodePage) {
    std::string upper = upperUtf8(password);
    DataBuffer oem = secretBuffer();
    getConvertedCp(upper, oemCodePage, oem);
    secureClear(upper);
    return encryptWithEachKey(std::move(oem), 2, asBytes(kLmPlaintext));
}

NtlmResponses computeNtlmV1Response(uint32_t flags, std::string_view password, int oemCodePage,
                                    NtlmChallenges challenges) {
    NtlmResponses responses;
    if (flags & NtlmFlag::kExtendedSecurity) {
        const DigestValue sessionHash = _vnHash::hashBufferSet({challenges.server, challenges.client}, HashId::Md5);
        responses.nt = desl(computeNtHash(password), sessionHash.view().first(kNtlmChallengeSize));
        responses.lm.assign(challenges.client);
        responses.lm.resize(kV1ResponseSize);
        return responses;
    }
    responses.nt = desl(computeNtHash(password), challenges.server);
    responses.lm =
        flags & NtlmFlag::kNtOnly ? responses.nt : desl(computeLmHash(password, oemCodePage), challenges.server);
    return responses;
}

DataBuffer NTOWFv2(std::string_view password, std::string_view userName, std::string_view domain) {
    DataBuffer identity;
    appendUtf16Bytes(identity, upperUtf8(userName).append(domain), std::endian::little);
    return takeSecret(Hmac::hmacMd5(computeNtHash(password), identity));
}

NtlmResponses computeNtlmV2Response(ByteView key, NtlmChallenges challenges, uint64_t timestamp, ByteView targetInfo) {
    DataBuffer blob;
    blob.appendUint64_le(kBlobVersion);
    blob.appendUint64_le(timestamp);
    blob.append(challenges.client);
    blob.appendUint32_le(0);
    blob.append(targetInfo);
    blob.appendUint32_le(0);
    return {.lm = proofWithData(key, challenges.server, challenges.client),
            .nt = proofWithData(key, challenges.server, blob)};
}

}  // namespace vantrel
