/*
 * Derives keys from passwords and runs ciphers under them, in three schemes that end in _vnCrypt
 * or an AES key wrap. The public encrypt and decrypt methods mainly pick a direction and call a
 * shared helper, which clears the output, derives the key, fills a _vnSymSettings and runs the
 * operation. PBES1 takes key and IV from Pbkdf1, PBES2 takes its key from Pbkdf2 and its IV from
 * the caller, and the Java scheme has its own MD5 chains.
 */
#include "crypto/cipher/pkcs5.h"

#include "core/log_base.h"
#include "crypto/cipher/aes_functions.h"
#include "crypto/cipher/crypt.h"
#include "crypto/hash/hash.h"
#include "crypto/hash/hmac.h"

namespace vantrel {
namespace {

// _vnCrypt::encryptAll or decryptAll.
using Operation = decltype(&_vnCrypt::encryptAll);
// A member pointer carries the direction, so one helper serves both ways.
constexpr Operation kEncrypt = &_vnCrypt::encryptAll;
constexpr Operation kDecrypt = &_vnCrypt::decryptAll;

// One block of PBKDF2: the XOR of iterationCount chained HMACs, the first over the salt and the
// big-endian block number. The Hmac comes in already keyed with the password and is reused for
// each link.
DigestValue pbkdf2Block(Hmac& prf, const PasswordParams& params, uint32_t blockNumber) {
    uint8_t number[4];
    storeBe32(number, blockNumber);
    DigestValue link = prf.doHmacSet({params.salt, number});
    DigestValue block = link;
    for (int i = 1; i < params.iterationCount; ++i) {
        link = prf.update(link).finish();
        xorBytes(link, block.data(), block.data());
    }
    return block;
}

bool pbes1(Operation operation, const PasswordParams& params, CipherId cipher, ByteView in, DataBuffer& out,
           LogBase& log) {
    out.clear();
    if (cipher != CipherId::Des && cipher != CipherId::Rc2) {
        log.LogInfo("Using RC2.  Underlying decryption algorithm for PBES1 must be either DES or RC2.");
        cipher = CipherId::Rc2;
    }
    // The first 8 of the 16 derived bytes become the key and the last 8 the IV.
    const SecretBytes<16> derived(Pkcs5::Pbkdf1(params, 16));
    _vnSymSettings settings;
    settings.keyLengthBits = settings.rc2EffectiveKeyBits = 64;
    settings.key.assign(derived.first(8));
    settings.setIv(ByteView(derived).last(8));
    return (*_vnCrypt::createNewCrypt(cipher).*operation)(settings, in, out, log);
}

bool pbes2(Operation operation, const PasswordParams& params, const Pbes2Cipher& cipher, ByteView in, DataBuffer& out,
           LogBase& log) {
    // No cipher reads more, and a length from a hostile file must not decide how much is derived.
    constexpr int kLongestKeySize = 256;
    out.clear();
    _vnSymSettings settings;
    // The length is in bytes: 256 bits ask for 32, 4096 bits are held to 256, and a negative
    // length asks for none.
    if (!Pkcs5::Pbkdf2(params, std::clamp(cipher.keyLengthBits / 8, 0, kLongestKeySize), settings.key, log))
        return false;
    // Key wrap is no _vnCrypt cipher, so it branches off before the lookup.
    if (cipher.id == CipherId::AesKeyWrap) {
        return (operation == kEncrypt ? aesKeyWrap : aesKeyUnwrap)(settings.key, in, out, log);
    }
    const std::unique_ptr<_vnCrypt> crypt = _vnCrypt::createNewCrypt(cipher.id);
    if (!crypt) {
        return log.fail(operation == kEncrypt ? "Encryption algorithm ID is invalid for PBES2 encrypt"
                                              : "Encryption algorithm ID is invalid for PBES2 decrypt");
    }
    settings.keyLengthBits = cipher.keyLengthBits;
    settings.rc2EffectiveKeyBits = cipher.rc2EffectiveKeyBits;
    settings.rc5Rounds = cipher.rc5Rounds;
    // Without this test an empty IV would count as given, because setIv sets hasIv_.
    if (!cipher.iv.empty()) settings.setIv(cipher.iv);
    return (*crypt.*operation)(settings, in, out, log);
}

bool javaTripleDes(Operation operation, const PasswordParams& params, ByteView in, DataBuffer& out, LogBase& log) {
    LogContextExitor context(log, "PBEWithMD5AndTripleDES_decrypt");
    out.clear();
    if (params.salt.size() != 8) return log.fail("Salt must be 8 bytes.");
    const ByteView first = params.salt.first(4);
    const ByteView second = params.salt.last(4);
    // Java means to reverse the first of two equal halves, and does this instead.
    const uint8_t shuffled[] = {first[3], first[0], first[1], first[3]};

    _vnSymSettings settings;
    // Each salt half starts its own MD5 chain, and the two 16-byte results are joined to 32 bytes:
    // 24 for the key, 8 for the IV. With the salt 1 2 3 4 1 2 3 4 the halves are equal, so the
    // first chain starts from 4 1 2 4.
    for (const ByteView half : {equalBytes(first, second) ? shuffled : first, second}) {
        DigestValue digest = _vnHash::hashBufferSet({half, params.password}, HashId::Md5);
        for (int i = 1; i < params.iterationCount; ++i)
            digest = _vnHash::hashBufferSet({digest, params.password}, HashId::Md5);
        settings.key.append(digest.view());
    }
    settings.keyLengthBits = 192;
    settings.setIv(settings.key.view().last(8));
    return (*_vnCrypt::createNewCrypt(CipherId::Des).*operation)(settings, in, out, log);
}

}  // namespace

DigestValue Pkcs5::Pbkdf1(const PasswordParams& params, size_t keySize) {
    DataBuffer seed;
    seed.setSecure();
    seed.append(params.password);
    seed.append(params.salt);
    DigestValue key = _vnHash::hashBytes(seed, params.hash);
    // The first hash counts as iteration one, so a count of 1000 runs this 999 times.
    for (int i = 1; i < params.iterationCount; ++i) key = _vnHash::hashBytes(key, params.hash);
    key.truncate(keySize);
    return key;
}

bool Pkcs5::Pbkdf2(const PasswordParams& params, size_t keySize, DataBuffer& out, LogBase& log) {
    LogContextExitor context(log, "Pbkdf2_bin");
    out.clear();
    out.setSecure();
    if (!Hmac::checkSupported(params.hash, log)) return false;
    Hmac prf(params.hash, params.password);
    // Block numbers start at 1. For 32 bytes from HMAC-SHA-1, blocks 1 and 2 give 40 bytes, and
    // the last 8 are cut off.
    for (uint32_t blockNumber = 1; out.size() < keySize; ++blockNumber) {
        out.append(pbkdf2Block(prf, params, blockNumber).view());
    }
    out.truncate(keySize);
    return true;
}

bool Pkcs5::pbes1Encrypt(const PasswordParams& params, CipherId cipher, ByteView in, DataBuffer& out, LogBase& log) {
    return pbes1(kEncrypt, params, cipher, in, out, log);
}

bool Pkcs5::pbes1Decrypt(const PasswordParams& params, CipherId cipher, ByteView in, DataBuffer& out, LogBase& log) {
    return pbes1(kDecrypt, params, cipher, in, out, log);
}

bool Pkcs5::pbes2Encrypt(const PasswordParams& params, const Pbes2Cipher& cipher, ByteView in, DataBuffer& out,
                         LogBase& log) {
    return pbes2(kEncrypt, params, cipher, in, out, log);
}

bool Pkcs5::pbes2Decrypt(const PasswordParams& params, const Pbes2Cipher& cipher, ByteView in, DataBuffer& out,
                         LogBase& log) {
    LogContextExitor context(log, "pbes2Decrypt");
    return pbes2(kDecrypt, params, cipher, in, out, log);
}

bool Pkcs5::PBEWithMD5AndTripleDES_encrypt(const PasswordParams& params, ByteView in, DataBuffer& out, LogBase& log) {
    return javaTripleDes(kEncrypt, params, in, out, log);
}

bool Pkcs5::PBEWithMD5AndTripleDES_decrypt(const PasswordParams& params, ByteView in, DataBuffer& out, LogBase& log) {
    return javaTripleDes(kDecrypt, params, in, out, log);
}

}  // namespace vantrel
