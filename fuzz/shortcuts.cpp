#include "shortcuts.h"

#include <resolv.h>

#include <algorithm>
#include <cstring>

#include "crypto/cipher/pkcs5.h"
#include "crypto/keys/argon2.h"
#include "crypto/keys/password_schemes.h"
#include "crypto/keys/public_key.h"

// Declares `real##Name`, which is the library's function with that symbol, and begins the stand-in for it. A member
// function takes its object first. When a signature changes, so does the symbol, and the link fails.
#define STAND_IN(Result, Name, parameters, symbol)             \
    Result real##Name parameters __asm__("__real_" symbol);    \
    Result standIn##Name parameters __asm__("__wrap_" symbol); \
    Result standIn##Name parameters

namespace vantrel::fuzz {

namespace {

/// No seed asks for more.
constexpr int kMaxIterations = 20;
constexpr uint32_t kMaxArgon2MemoryKiB = 64;

bool forgeriesAccepted = false;
ByteView nameServerAnswer;

SignatureCheck forgiven(SignatureCheck check) {
    return forgeriesAccepted && check == SignatureCheck::Invalid ? SignatureCheck::Valid : check;
}

PasswordParams cheapened(PasswordParams params) {
    params.iterationCount = std::min(params.iterationCount, kMaxIterations);
    return params;
}

class NoProtection final : public tls::TlsSecurityParams {
    void encryptFragment(const tls::Record& record, DataBuffer& out) override { out.append(record.payload); }
    std::optional<ByteView> decryptFragment(tls::ContentType, tls::Version, MutableByteView fragment,
                                            LogBase&) override {
        return fragment;
    }
};

}  // namespace

// clang-format off
STAND_IN(bool, Equal, (ByteView a, ByteView b),
         "_ZN7vantrel17constantTimeEqualESt4spanIKhLm18446744073709551615EES2_") {
    return realEqual(a, b) || (forgeriesAccepted && a.size() == b.size());
}

STAND_IN(SignatureCheck, VerifyHash,
         (const _vnPublicKey& key, ByteView signature, ByteView digest, const SignatureOptions& how, LogBase& log),
         "_ZNK7vantrel12_vnPublicKey10verifyHashESt4spanIKhLm18446744073709551615EES3_RKNS_16SignatureOptionsERNS_7LogBaseE") {
    return forgiven(realVerifyHash(key, signature, digest, how, log));
}

STAND_IN(SignatureCheck, VerifyData,
         (const _vnPublicKey& key, ByteView signature, ByteView data, const SignatureOptions& how, LogBase& log),
         "_ZNK7vantrel12_vnPublicKey10verifyDataESt4spanIKhLm18446744073709551615EES3_RKNS_16SignatureOptionsERNS_7LogBaseE") {
    return forgiven(realVerifyData(key, signature, data, how, log));
}

STAND_IN(SignatureCheck, VerifyTls13,
         (const _vnPublicKey& key, ByteView signature, ByteView content, const SignatureOptions& how, LogBase& log),
         "_ZNK7vantrel12_vnPublicKey20verifyTls13SignatureESt4spanIKhLm18446744073709551615EES3_RKNS_16SignatureOptionsERNS_7LogBaseE") {
    return forgiven(realVerifyTls13(key, signature, content, how, log));
}

STAND_IN(std::unique_ptr<tls::TlsSecurityParams>, Protection,
         (const tls::CipherSuite&, tls::Version, const tls::TrafficKeys&),
         "_ZN7vantrel3tls17TlsSecurityParams6createERKNS0_11CipherSuiteENS0_7VersionERKNS0_11TrafficKeysE") {
    return std::make_unique<NoProtection>();
}

STAND_IN(std::optional<DataBuffer>, PbeDecrypt,
         (const PbeAlgorithm& algorithm, ByteView encrypted, const PbePassword& password, LogBase& log),
         "_ZNK7vantrel12PbeAlgorithm7decryptESt4spanIKhLm18446744073709551615EERKNS_11PbePasswordERNS_7LogBaseE") {
    PbeAlgorithm cheaper = algorithm;
    cheaper.iterations = std::min(algorithm.iterations, kMaxIterations);
    return realPbeDecrypt(cheaper, encrypted, password, log);
}

STAND_IN(DataBuffer, Pkcs12Key,
         (const PbePassword& password, ByteView salt, Pkcs12Purpose purpose, int iterations, HashId hash, size_t size),
         "_ZN7vantrel13deriveKey_pfxERKNS_11PbePasswordESt4spanIKhLm18446744073709551615EENS_13Pkcs12PurposeEiNS_6HashIdEm") {
    return realPkcs12Key(password, salt, purpose, std::min(iterations, kMaxIterations), hash, size);
}

STAND_IN(bool, Pbkdf2, (const PasswordParams& params, size_t size, DataBuffer& out, LogBase& log),
         "_ZN7vantrel5Pkcs56Pbkdf2ERKNS_14PasswordParamsEmRNS_10DataBufferERNS_7LogBaseE") {
    return realPbkdf2(cheapened(params), size, out, log);
}

STAND_IN(bool, JceksDecrypt, (const PasswordParams& params, ByteView in, DataBuffer& out, LogBase& log),
         "_ZN7vantrel5Pkcs530PBEWithMD5AndTripleDES_decryptERKNS_14PasswordParamsESt4spanIKhLm18446744073709551615EERNS_10DataBufferERNS_7LogBaseE") {
    return realJceksDecrypt(cheapened(params), in, out, log);
}

STAND_IN(bool, Bcrypt, (ByteView password, ByteView salt, uint32_t rounds, size_t size, DataBuffer& out, LogBase& log),
         "_ZN7vantrel9_vnBcrypt11bcryptPbkdfESt4spanIKhLm18446744073709551615EES3_jmRNS_10DataBufferERNS_7LogBaseE") {
    return realBcrypt(password, salt, std::min(rounds, 1U), size, out, log);
}

STAND_IN(std::optional<DataBuffer>, Argon2,
         (ByteView password, const Argon2Parameters& parameters, uint32_t size, LogBase& log),
         "_ZN7vantrel6argon2ESt4spanIKhLm18446744073709551615EERKNS_16Argon2ParametersEjRNS_7LogBaseE") {
    Argon2Parameters cheaper = parameters;
    cheaper.memoryKiB = std::min(parameters.memoryKiB, kMaxArgon2MemoryKiB);
    cheaper.passes = std::min(parameters.passes, 1U);
    return realArgon2(password, cheaper, size, log);
}

// The name server, which answers every query with the same bytes.
STAND_IN(int, Query, (res_state, const char*, int, int, unsigned char* answer, int size), "res_nquery") {
    const size_t length = std::min(nameServerAnswer.size(), static_cast<size_t>(size));
    std::memcpy(answer, nameServerAnswer.data(), length);
    return static_cast<int>(length);
}
// clang-format on

void acceptForgeries(bool accept) {
    forgeriesAccepted = accept;
}

void recordNameServerAnswer(ByteView answer) {
    nameServerAnswer = answer;
}

std::unique_ptr<tls::TlsSecurityParams> createRealProtection(const tls::CipherSuite& suite, tls::Version version,
                                                             const tls::TrafficKeys& keys) {
    return realProtection(suite, version, keys);
}

}  // namespace vantrel::fuzz
