/*
 * Produces the CEK with one encrypted key per recipient for writing, and recovers the CEK from one
 * recipient's encrypted key for reading. Both entry points build a RecipientKeys, which settles
 * the recipient's "alg" and branches on its Method. Writing takes two passes: the first settles
 * whether a preset key replaces the random CEK, the second encrypts it for each recipient in
 * order. The second pass may also change the headers, so the protected header must not be encoded
 * until getEncryptedCEKs has returned.
 */
#include "jose/jwe_key_management.h"

#include "core/base64.h"
#include "core/secret_buffer.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "crypto/cipher/aes_functions.h"
#include "crypto/cipher/pkcs5.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/ecc_formats.h"
#include "crypto/keys/key_encoding.h"
#include "jose/jwe_content.h"

namespace vantrel {
namespace {

using Key = std::optional<DataBuffer>;

constexpr size_t kGcmIvSize = 12;
constexpr size_t kGcmTagSize = 16;
constexpr int kMaxPbes2Iterations = 999'000;

enum class Method { Pbes2, Rsa, EcdhEs, Direct, GcmKeyWrap, KeyWrap };

// The order matters: "A128GCMKW" also starts with 'A' and ends with "KW", so the GCM test has to
// come first. The prefix tests are loose; "RSA-XYZ" passes as Rsa here and is turned down later by
// rsaAlgParams.
std::optional<Method> methodOf(std::string_view alg) {
    if (alg.starts_with("PBES2")) return Method::Pbes2;
    if (alg.starts_with("RSA")) return Method::Rsa;
    if (alg.starts_with("ECDH-ES")) return Method::EcdhEs;
    if (alg == "dir") return Method::Direct;
    if (alg.ends_with("GCMKW")) return Method::GcmKeyWrap;
    if (alg.starts_with('A') && alg.ends_with("KW")) return Method::KeyWrap;
    return std::nullopt;
}

/// The bytes of the AES key whose bits stand in the name between `before` and `after`.
std::optional<size_t> keySizeIn(std::string_view name, const std::string& before = {}, const std::string& after = {}) {
    // For "PBES2-HS256+A128KW" with "A" and "KW" the search finds "A128KW" and gives 16. The
    // surrounding text keeps the 256 of "HS256", which is a hash size, from being taken for a key
    // size.
    for (const size_t bits : {128, 192, 256}) {
        if (containsSubstring(name, before + std::to_string(bits) + after)) return bits / 8;
    }
    return std::nullopt;
}

std::optional<HashId> pbes2Hash(std::string_view alg) {
    if (containsSubstring(alg, "HS256")) return HashId::Sha256;
    if (containsSubstring(alg, "HS384")) return HashId::Sha384;
    if (containsSubstring(alg, "HS512")) return HashId::Sha512;
    return std::nullopt;
}

// Compares whole names, unlike methodOf. Each OAEP name sets the same hash for the label and for
// the mask generation; plain "RSA-OAEP" means SHA-1.
std::optional<RsaEncryption> rsaAlgParams(std::string_view alg, LogBase& log) {
    constexpr std::pair<std::string_view, HashId> kOaep[] = {{"RSA-OAEP", HashId::Sha1},
                                                             {"RSA-OAEP-256", HashId::Sha256},
                                                             {"RSA-OAEP-384", HashId::Sha384},
                                                             {"RSA-OAEP-512", HashId::Sha512}};
    if (alg == "RSA1_5") return RsaEncryption{};
    for (const auto& [name, hash] : kOaep) {
        if (name == alg) return RsaEncryption{.useOaep = true, .oaep = {.hash = hash, .mgfHash = hash}};
    }
    log.LogData("unsupportedAlg", alg);
    return std::nullopt;
}

/// The single-step derivation of NIST SP 800-56A with SHA-256.
DataBuffer concatKdf(ByteView secret, std::string_view algorithmId, const JoseHeader& header, size_t keySize) {
    // Each variable field carries its length in front. For "A128GCM", no "apu" or "apv" and a
    // 16-byte key this holds 7 and the name, 0, 0 and then 128, which makes 4 + 7 + 4 + 4 + 4 = 23
    // bytes.
    DataBuffer otherInfo;
    const auto appendField = [&](ByteView field) {
        otherInfo.appendUint32_be(static_cast<uint32_t>(field.size()));
        otherInfo.append(field);
    };
    appendField(asBytes(algorithmId));
    // A party that is absent still adds a field of length zero. Leaving it out would change the
    // hash input, and the two sides would derive different keys.
    for (const char* party : {"apu", "apv"}) appendField(decodeBase64Url(headerParam(header, party).value_or("")));
    otherInfo.appendUint32_be(static_cast<uint32_t>(keySize * 8));

    DataBuffer key = secretBuffer();
    // The counter starts at 1 and each round adds 32 bytes. A 48-byte key takes two rounds, and
    // the 64 bytes are then cut to 48.
    for (uint32_t round = 1; key.size() < keySize; ++round) {
        uint8_t counter[4];
        storeBe32(counter, round);
        key.append(_vnHash::hashBufferSet({counter, secret, otherInfo}, HashId::Sha256).view());
    }
    key.truncate(keySize);
    return key;
}

/// The key management of one recipient.
class RecipientKeys {
public:
    // The index must lie within jwe.recipients. The object keeps references to the Jwe, to that
    // recipient and to the log, so all of them must outlive it and the recipients must not be
    // reallocated meanwhile. The recipient's own "alg" wins over the shared one.
    RecipientKeys(Jwe& jwe, size_t index, std::string_view enc, LogBase& log)
        : jwe_(jwe), recipient_(jwe.recipients[index]), index_(static_cast<int64_t>(index)), enc_(enc), log_(log) {
        alg_ = trimmed(headerParam(recipient_.header, "alg").value_or(""));
        if (alg_.empty()) alg_ = jwe.getSharedParam("alg").value_or("");
    }

    bool isDirect() const { return alg_ == "dir"; }
    bool isDirectAgreement() const { return alg_ == "ECDH-ES"; }

    /// Direct key agreement replaces the CEK. All recipients share one ephemeral key.
    Key encrypt(DataBuffer& cek, std::optional<_vnEccKey>& ephemeral, bool compact) {
        const std::optional<Method> method = checkMethod();
        if (!method) return std::nullopt;
        switch (*method) {
            case Method::Pbes2: return wrap(pbes2Key(), cek);
            case Method::Rsa: return getRsaEncryptedCEK(cek);
            case Method::EcdhEs: return getEcdhEsEncryptedCEK(cek, ephemeral);
            case Method::GcmKeyWrap: return getGcmWrappedEncryptedCEK(cek, compact);
            // The CEK is the key both sides already hold, so the encrypted key is empty.
            // getEncryptedCEKs has put that key into `cek` before this call.
            case Method::Direct: return DataBuffer();
            case Method::KeyWrap: break;
        }
        if (!recipient_.wrapKey) return missing("AES wrap key");
        return checkWrapKeySize("AES") ? wrap(recipient_.wrapKey, cek) : std::nullopt;
    }

    Key decrypt(ByteView encryptedKey) {
        // Indexed by the value of Method, so the texts must follow the order of the enum:
        // GcmKeyWrap is 4 and finds "AES GCM Decrypt CEK...".
        constexpr std::string_view kSteps[] = {
            "PBES2 Decrypt CEK...", "RSA Decrypt CEK...",     "ECDH-ES...",
            "Using direct CEK...",  "AES GCM Decrypt CEK...", "AES Key Unwrap CEK..."};
        const std::optional<Method> method = checkMethod();
        if (!method) return std::nullopt;
        log_.LogInfo(kSteps[static_cast<size_t>(*method)]);
        switch (*method) {
            case Method::Pbes2: return unwrap(pbes2Key(), encryptedKey);
            case Method::Rsa: return decryptRsaCEK(encryptedKey);
            case Method::EcdhEs: return decryptEcdhEsCEK(encryptedKey);
            case Method::Direct:
                // The direct key is taken from the first recipient whatever index was asked for,
                // just as getEncryptedCEKs does when writing.
                if (!jwe_.recipients[0].wrapKey) return log_.fail("No direct encryption key was set.");
                return jwe_.recipients[0].wrapKey;
            default: break;
        }
        // Both remaining methods need the wrap key, and checkWrapKeySize dereferences it without a
        // test of its own.
        if (!recipient_.wrapKey)
            return failWith(log_, "No wrap/unwrap key was provided at the given index.", "index", index_);
        if (*method == Method::GcmKeyWrap) return unwrapGcmCEK(encryptedKey);
        return checkWrapKeySize("AES") ? unwrap(recipient_.wrapKey, encryptedKey) : std::nullopt;
    }

private:
    std::optional<Method> checkMethod() const {
        if (alg_.empty()) return failWith(log_, "No alg specified for recipient", "recipientIndex", index_);
        if (!methodOf(alg_)) return failWith(log_, "Unsupported alg", "alg", alg_);
        return methodOf(alg_);
    }

    Failure missing(const std::string& what) const {
        return failWith(log_, what + " missing for recipient.", "recipientIndex", index_);
    }

    // A parameter in the recipient's own header hides a shared one of the same name.
    std::optional<std::string> param(std::string_view name) const {
        const std::optional<std::string> value = headerParam(recipient_.header, name);
        return value ? value : jwe_.getSharedParam(name);
    }

    // An empty wrapping key passes straight through as failure. Callers can therefore hand over
    // the result of pbes2Key or agreedKey unchecked, since those have already logged the reason.
    Key wrap(const Key& wrappingKey, ByteView cek) const {
        DataBuffer wrapped;
        return wrappingKey && aesKeyWrap(*wrappingKey, cek, wrapped, log_) ? Key(std::move(wrapped)) : std::nullopt;
    }

    // AES Key Wrap has a built-in integrity check, so a wrong wrapping key shows up here as a
    // failure and not as a wrong CEK.
    Key unwrap(const Key& wrappingKey, ByteView wrapped) const {
        DataBuffer cek = secretBuffer();
        return wrappingKey && aesKeyUnwrap(*wrappingKey, wrapped, cek, log_) ? Key(std::move(cek)) : std::nullopt;
    }

    // The wrap key must be set before this is called. "A192KW" demands 24 bytes; a name that holds
    // none of the three sizes demands 16.
    bool checkWrapKeySize(const std::string& kind) const {
        const size_t size = keySizeIn(alg_, "A").value_or(16);
        if (recipient_.wrapKey->size() == size) return true;
        log_.LogError("Content encryption " + kind + " wrap key size does not match the alg.");
        log_.LogDataLong("recipientIndex", index_);
        log_.LogDataLong("wrapKeySize", size * 8);
        log_.LogData("alg", alg_);
        return false;
    }

    Key getRsaEncryptedCEK(ByteView cek) const {
        const std::optional<RsaEncryption> how = rsaAlgParams(alg_, log_);
        if (!how) return std::nullopt;
        if (!recipient_.publicKey) return missing("RSA public key");
        if (!recipient_.publicKey->isRsa()) return log_.fail("Not an RSA key.");
        if (log_.verbose()) log_.LogDataLong("rsaKeySizeInBits", recipient_.publicKey->getBitLength());
        return recipient_.publicKey->encrypt(cek, *how, log_);
    }

    // The padding decides how a failure shows. With OAEP it is reported to the caller, while
    // RSA1_5 goes through decryptRsa15CEK, which gives a key in any case.
    Key decryptRsaCEK(ByteView encryptedKey) const {
        std::optional<RsaEncryption> how = rsaAlgParams(alg_, log_);
        if (!how) return std::nullopt;
        if (!recipient_.privateKey) return missing("RSA private key");
        if (!recipient_.privateKey->isRsa()) return log_.fail("Not an RSA key.");
        if (!recipient_.privateKey->canSign()) return log_.fail(kNotPrivateKey);
        if (!how->useOaep) return decryptRsa15CEK(encryptedKey);
        Key cek = recipient_.privateKey->decrypt(encryptedKey, *how, log_);
        // Some senders use SHA-256 for the label but SHA-1 for the mask generation. Just for
        // RSA-OAEP-256 a failed attempt is therefore repeated with that mix.
        if (cek || alg_ != "RSA-OAEP-256") return cek;
        how->oaep.mgfHash = HashId::Sha1;  // Java's default for this padding
        return recipient_.privateKey->decrypt(encryptedKey, *how, log_);
    }

    /// Whoever can tell bad padding from a bad tag can decrypt with our key, so a random CEK stands in for one that
    /// does not decrypt, and fails at the tag (RFC 7516, section 11.5).
    DataBuffer decryptRsa15CEK(ByteView encryptedKey) const {
        DataBuffer standIn = genRandomContentEncryptionKey(enc_);
        // The log must not tell either that the padding was bad, so the errors of this attempt go
        // nowhere.
        LogNull quiet;
        Key cek = recipient_.privateKey->decrypt(encryptedKey, {}, quiet);
        return std::move(cek && cek->size() == standIn.size() ? *cek : standIn);
    }

    // Serves both directions. Nothing here makes up an IV, so the caller has to put "iv" into a
    // header before encrypting; its 12 bytes are 16 characters of base64url.
    Key getGcmKwIv() const {
        const std::optional<std::string> text = param("iv");
        if (!text)
            return log_.fail(
                "The iv header parameter is missing.  (The iv parameter specifies the IV for AES GCM key encryption.)");
        DataBuffer iv = decodeBase64Url(*text);
        if (iv.size() != kGcmIvSize)
            return failWith(log_, "The AES GCM iv header parameter must be exactly 12 bytes (96 bits)", "ivLen",
                            std::ssize(iv));
        return iv;
    }

    Key getGcmWrappedEncryptedCEK(ByteView cek, bool compact) {
        const Key iv = getGcmKwIv();
        if (!iv) return std::nullopt;
        if (!recipient_.wrapKey) return missing("AES GCM wrap key");
        if (!checkWrapKeySize("AES GCM")) return std::nullopt;
        DataBuffer wrapped, tag;
        aesGcmEncrypt(*recipient_.wrapKey, *iv, {}, cek, wrapped, tag);
        // An earlier call that wrote the compact form has left its tag there.
        if (!compact && jwe_.protectedHeader) jwe_.protectedHeader->deleteMember("tag");
        // The compact form has no place for a recipient header, so the tag has to go into the
        // protected one.
        JoseHeader& header = compact ? jwe_.protectedHeader : recipient_.header;
        // A recipient whose "alg" comes from the shared headers may have no header of its own yet.
        if (!header) header.emplace().checkInitNewDoc();
        if (!header->updateString("tag", toBase64Url(tag)))
            return log_.fail("Failed to add AES GCM tag to recipient header.");
        return wrapped;
    }

    Key unwrapGcmCEK(ByteView encryptedKey) const {
        const Key iv = getGcmKwIv();
        if (!iv) return std::nullopt;
        std::optional<std::string> text = headerParam(recipient_.header, "tag");
        // The compact form keeps its tag in the protected header, and it has just the one
        // recipient. A later recipient must bring its own, since a tag belongs to a single wrapped
        // key.
        if (!text && index_ == 0) text = headerParam(jwe_.protectedHeader, "tag");
        if (!text)
            return log_.fail(
                "The tag header parameter is missing.  (The tag parameter specifies the authenticated tag for AES GCM key encryption/decryption.)");
        const DataBuffer tag = decodeBase64Url(*text);
        if (tag.size() != kGcmTagSize) return log_.fail("GCM auth tag is not 16 bytes.");
        DataBuffer cek = secretBuffer();
        return aesGcmDecrypt(*recipient_.wrapKey, *iv, {}, encryptedKey, tag, cek, log_) ? Key(std::move(cek))
                                                                                         : std::nullopt;
    }

    // Derives the wrapping key from the password, alike for both directions. When encrypting, the
    // caller must already have set "p2s" and "p2c", as neither is generated here.
    Key pbes2Key() const {
        if (!recipient_.password) return missing("PBES2 password");
        const std::optional<std::string> saltText = param("p2s"), countText = param("p2c");
        if (!saltText)
            return log_.fail(
                "The p2s header parameter is missing.  (The p2s parameter specifies the salt for PBES2 key encryption.)");
        if (!countText)
            return log_.fail(
                "The p2c header parameter is missing.  (The p2c parameter specifies the iteration count for PBES2 key encryption.)");
        const int count = intValue(*countText);
        // On decryption the count comes from the message, and the work of PBKDF2 grows with it, so
        // the upper limit bounds the time one header can cost. Zero and negative counts are
        // refused as well.
        if (count < 1 || count > kMaxPbes2Iterations)
            return failWith(log_, "The iteration count is not a reasonable value.", "iterationCount", count);
        const std::optional<HashId> hash = pbes2Hash(alg_);
        const std::optional<size_t> keySize = keySizeIn(alg_, "A", "KW");
        if (!hash || !keySize) {
            log_.LogData("unsupportedAlg", alg_);
            return std::nullopt;
        }

        // The salt is the algorithm name, a zero byte and the decoded "p2s". For
        // "PBES2-HS256+A128KW" with a 16-byte "p2s" that is 18 + 1 + 16 = 35 bytes. It binds the
        // key to the algorithm, so both sides need the same spelling of the name.
        DataBuffer salt(asBytes(alg_)), key = secretBuffer();
        salt.appendChar(0);
        appendBase64UrlDecoded(*saltText, salt);
        return Pkcs5::Pbkdf2({*recipient_.password, *hash, salt, count}, *keySize, key, log_) ? Key(std::move(key))
                                                                                              : std::nullopt;
    }

    // Each side passes its own private key and the other's public key and gets the same secret.
    // Direct agreement derives a content key, named and sized by "enc": "A128CBC-HS256" gives 32
    // bytes. Otherwise a wrapping key results, named and sized by "alg": "ECDH-ES+A192KW" gives
    // 24. Callers make sure of the protected header first, because "apu" and "apv" are read from
    // it.
    Key agreedKey(const _vnEccKey& own, const _vnEccKey& peer) const {
        const Key secret = own.sharedSecret(peer, log_);
        if (!secret) return log_.fail("Failed to compute shared secret.");
        const std::optional<size_t> keySize = isDirectAgreement() ? contentKeySize(enc_) : keySizeIn(alg_);
        const size_t fallback = isDirectAgreement() ? keySizeIn(enc_).value_or(32) : 32;
        return concatKdf(*secret, isDirectAgreement() ? enc_ : alg_, jwe_.protectedHeader, keySize.value_or(fallback));
    }

    Key getEcdhEsEncryptedCEK(DataBuffer& cek, std::optional<_vnEccKey>& ephemeral) {
        if (!jwe_.protectedHeader) return log_.fail("No protected header has yet been set.");
        if (!recipient_.publicKey) return missing("EC public key");
        const _vnEccKey* peer = recipient_.publicKey->ecc();
        if (!peer) return log_.fail("Not an EC key.");
        // The first recipient to get here sets the curve, and those after it reuse the key, since
        // the protected header holds a single "epk".
        if (!ephemeral) {
            log_.LogData("publicKeyCurveName", peer->curve->name);
            ephemeral = _vnEccKey::generate(*peer->curve);
            // Encrypting again with the same Jwe would otherwise leave the old "epk" next to the
            // new one.
            jwe_.protectedHeader->deleteMember("epk");
            jwe_.protectedHeader->append(
                "epk", parseHeader(toEccPublicKeyJwk(*ephemeral, JwkOrder::Usual), log_)->copyValue());
        }
        const Key key = agreedKey(*ephemeral, *peer);
        // Without a key, wrap gives the failure back. With one, it becomes either the wrapping key
        // here or the CEK itself below.
        if (!key || !isDirectAgreement()) return wrap(key, cek);
        // Overwriting the shared CEK is possible because getEncryptedCEKs allows direct agreement
        // for a lone recipient only; any other would have been given the old CEK.
        cek = *key;
        return DataBuffer();
    }

    Key decryptEcdhEsCEK(ByteView encryptedKey) const {
        if (!recipient_.privateKey) return missing("ECDH private key");
        if (!recipient_.privateKey->isEcc()) return log_.fail("Not an EC key.");
        if (!jwe_.protectedHeader) return log_.fail("No protected header.");
        const std::optional<JsonObject> epk = jwe_.protectedHeader->objectOf("epk");
        if (!epk) return log_.fail("No ephemeral public key (epk) found in the protected header.");
        log_.LogData("epk", epk->emit());
        _vnPublicKey ephemeral;  // loading refuses a point that is not on its curve
        if (!ephemeral.loadAnyJwk(epk->emit(), log_)) return log_.fail("Failed to load epk");
        if (!ephemeral.isEcc()) return log_.fail("One or both keys are not EC keys.");
        const Key key = agreedKey(*recipient_.privateKey->ecc(), *ephemeral.ecc());
        // In direct agreement the derived key is the CEK, and the encrypted key from the message
        // is not looked at.
        return isDirectAgreement() ? key : unwrap(key, encryptedKey);
    }

    Jwe& jwe_;
    Jwe::Recipient& recipient_;
    int64_t index_;
    std::string alg_;
    std::string enc_;
    LogBase& log_;
};

}  // namespace

// A failure for one recipient fails the whole call, but an "epk" or "tag" already written for an
// earlier one stays in the headers.
std::optional<JweKeys> getEncryptedCEKs(Jwe& jwe, std::string_view enc, bool compact, LogBase& log) {
    JweKeys keys{.cek = genRandomContentEncryptionKey(enc)};
    // All recipients are looked at before the first is encrypted. Were the passes merged, a "dir"
    // recipient in second place would change the CEK after the first had already been given the
    // random one.
    std::vector<RecipientKeys> recipients;
    for (size_t index = 0; index < jwe.numRecipients(); ++index) {
        const RecipientKeys& recipient = recipients.emplace_back(jwe, index, enc, log);
        if (recipient.isDirectAgreement() && jwe.numRecipients() > 1) {
            return log.fail("ECDH-ES without key wrapping allows only one recipient.");
        }
        if (!recipient.isDirect()) continue;
        if (!jwe.recipients[0].wrapKey) {
            return log.fail(
                "If using direct AES encryption, the AES content encryption key (CEK) should be set as the 1st wrapping key.");
        }
        keys.cek = *jwe.recipients[0].wrapKey;
    }

    std::optional<_vnEccKey> ephemeral;
    for (RecipientKeys& recipient : recipients) {
        Key encrypted = recipient.encrypt(keys.cek, ephemeral, compact);
        if (!encrypted) return std::nullopt;
        // The position in encryptedKeys is the recipient's index, so methods without an encrypted
        // key add an empty entry and do not skip theirs.
        keys.encryptedKeys.push_back(std::move(*encrypted));
    }
    return keys;
}

// The index must be within range, as nothing here checks it. The length of the CEK is not compared
// with "enc" for most methods; decryptContent does its own check of the key size.
std::optional<DataBuffer> decryptContentEncryptionKey(Jwe& jwe, size_t index, std::string_view enc,
                                                      ByteView encryptedKey, LogBase& log) {
    return RecipientKeys(jwe, index, enc, log).decrypt(encryptedKey);
}

}  // namespace vantrel
