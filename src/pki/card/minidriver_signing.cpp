// Signing with a key of a card container, and the padding that a module may leave to the library.
#include <algorithm>
#include <cstring>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/unicode_text.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/public_key.h"
#include "crypto/pubkey/rsa/pkcs1.h"
#include "crypto/pubkey/rsa/rsa_signature.h"
#include "pki/card/minidriver.h"
#include "pki/card/minidriver_calls.h"
#include "pki/card/minidriver_keys.h"

namespace vantrel {
namespace {

// Windows ALG_ID values, the form in which aiHashAlg names a hash to the module and the padding
// callback.
constexpr uint32_t kCalgMd2 = 0x8001;
constexpr uint32_t kCalgMd5 = 0x8003;
constexpr uint32_t kCalgSha1 = 0x8004;
constexpr uint32_t kCalgSha256 = 0x800C;
constexpr uint32_t kCalgSha384 = 0x800D;
constexpr uint32_t kCalgSha512 = 0x800E;

struct CalgRow {
    uint32_t calg;
    HashId hash;
};

// Read by pkcs1Block to turn the identifier in the signing info back into the hash that its
// DigestInfo must name.
constexpr CalgRow kPaddingHashes[] = {
    {kCalgSha256, HashId::Sha256}, {kCalgSha384, HashId::Sha384}, {kCalgSha512, HashId::Sha512},
    {kCalgSha1, HashId::Sha1},     {kCalgMd5, HashId::Md5},       {kCalgMd2, HashId::Md2},
};

/// The padding callback has no context, so the signer leaves its parameters here, under the signing lock.
struct PadParams {
    // Sets the length of the padded block. It is filled in just before the module is called and
    // put back to 0 afterwards.
    uint32_t modulusBits = 0;
    // Read for PSS only; PKCS #1 padding takes its hash from aiHashAlg in the signing info.
    HashId hash = HashId::None;
    int saltLength = Pkcs1::kDefaultSaltLength;
};

// The module calls the callback on the signer's own thread, inside CardSignData, so signers on other threads never
// see each other's parameters and need not wait for each other.
thread_local PadParams padParams;

/// The key and what the module is told of it.
struct ChosenKey {
    // Points at one of the two keys passed to chooseKey, so those must outlive this.
    const _vnPublicKey* key;
    uint32_t keySpec;
};

// Picks the signature key when keySpec contains "sig" in any case, and the exchange key for other
// text, empty text included. If the wanted key is missing, the other one is used and the log says
// so.
std::optional<ChosenKey> chooseKey(std::string_view keySpec, const _vnPublicKey& signatureKey,
                                   const _vnPublicKey& exchangeKey, LogBase& log) {
    // With this case gone, at least one key exists, so the fallback below cannot end on an empty
    // key.
    if (signatureKey.isEmpty() && exchangeKey.isEmpty()) {
        return log.fail("The key container exists but does not contain any keys.");
    }
    bool signature = containsSubstringNoCaseUtf8(keySpec, "sig");
    if (signature && signatureKey.isEmpty()) {
        log.LogInfo("Warning: This key container has only a key-exchange key, so it will be used.");
        signature = false;
    } else if (!signature && exchangeKey.isEmpty()) {
        log.LogInfo("Warning: This key container has only a signature key, so it will be used.");
        signature = true;
    }
    const _vnPublicKey& key = signature ? signatureKey : exchangeKey;
    if (key.isRsa()) return ChosenKey{&key, signature ? AT_SIGNATURE : AT_KEYEXCHANGE};
    const int bits = key.getBitLength();
    // The offset counts on each family's key specs being numbered in the order P-256, P-384,
    // P-521: a 384-bit signature key gives AT_ECDSA_P256 + 1. A key that is neither RSA nor EC
    // also gets a number here, and signWithContainerKey then refuses it.
    const uint32_t curve = bits == 256 ? 0 : bits == 384 ? 1 : 2;
    return ChosenKey{&key, (signature ? AT_ECDSA_P256 : AT_ECDHE_P256) + curve};
}

// HashId::None does not come here, since signWithContainerKey sends 0 for it.
uint32_t calgOfPaddingHash(HashId hash) {
    if (hash == HashId::Sha1) return kCalgSha1;
    if (hash == HashId::Sha384) return kCalgSha384;
    if (hash == HashId::Sha512) return kCalgSha512;
    return kCalgSha256;
}

// Looks for "pss" first, then "none"; other text, empty text included, means PKCS #1.
uint32_t paddingTypeOf(std::string_view scheme) {
    if (containsSubstringNoCaseUtf8(scheme, "pss")) return CARD_PADDING_PSS;
    if (containsSubstringNoCaseUtf8(scheme, "none")) return CARD_PADDING_NONE;
    return CARD_PADDING_PKCS1;
}

std::optional<DataBuffer> pkcs1Block(const CARD_SIGNING_INFO& info, ByteView data) {
    LogNull log;
    // A finished SHA-1 DigestInfo, or the MD5 and SHA-1 pair of old TLS, is padded as it is.
    if (data.size() == 35 || data.size() == 36) {
        // A SHA-1 DigestInfo is a 15-byte prefix and 20 hash bytes, 35 in all; MD5 and SHA-1
        // together make 16 + 20 = 36. No hash in kPaddingHashes has either length, so a bare hash
        // does not end up here.
        return Pkcs1::Pkcs1_5_encode(data, Pkcs1::BlockType::Signature, padParams.modulusBits, log);
    }
    const auto row = std::ranges::find(kPaddingHashes, info.aiHashAlg, &CalgRow::calg);
    // An identifier of 0, sent when no padding hash is set, has no row either. The callback then
    // reports a padding failure for data that is not 35 or 36 bytes long.
    if (row == std::end(kPaddingHashes)) return std::nullopt;
    const auto digestInfo = DigestInfo{row->hash, data}.encode(log);
    if (!digestInfo) return std::nullopt;
    return Pkcs1::Pkcs1_5_encode(digestInfo->view(), Pkcs1::BlockType::Signature, padParams.modulusBits, log);
}

std::optional<DataBuffer> pssBlock(ByteView data) {
    LogNull log;
    return Pkcs1::pss_encode(data, padParams.hash, padParams.saltLength, padParams.modulusBits, log);
}

}  // namespace

// The callback through which a module has the library pad data during CardSignData. The outputs
// are written only once the whole block is ready, so a failure leaves them as they were.
uint32_t cspPadData(CARD_SIGNING_INFO* info, uint32_t, uint32_t* paddedSize, uint8_t** padded) {
    if (!info || !info->pbData || info->cbData == 0) return card_result::kPaddingFailed;
    // Tested before the output pointers, which are therefore not needed when there is nothing to
    // pad.
    if (info->dwPaddingType != CARD_PADDING_PKCS1 && info->dwPaddingType != CARD_PADDING_PSS)
        return card_result::kSuccess;
    if (!paddedSize || !padded) return card_result::kPaddingFailed;
    const ByteView data(info->pbData, info->cbData);
    std::optional<DataBuffer> block =
        info->dwPaddingType == CARD_PADDING_PKCS1 ? pkcs1Block(*info, data) : pssBlock(data);
    if (!block || block->empty()) return card_result::kPaddingFailed;
    // The encoders put the most significant byte first, and the module works with the opposite
    // order, as takeSignature also has to allow for.
    std::reverse(block->begin(), block->end());
    // The block ends with this function, so the module gets its own copy and owns it from then on.
    // Memory from malloc must be released by the matching free.
    auto* copy = static_cast<uint8_t*>(std::malloc(block->size()));
    if (!copy) return card_result::kModuleFault;
    std::memcpy(copy, block->data(), block->size());
    *padded = copy;
    *paddedSize = static_cast<uint32_t>(block->size());
    return card_result::kSuccess;
}

// Hashes the data unless told not to, then signs the result. The hash applied to the data comes
// from hashAlg, while the padding scheme and padding hash come from the object's settings, so the
// two hashes are set separately.
bool Minidriver::scSignData(int index, std::string_view keySpec, std::string_view hashAlg, ByteView data,
                            DataBuffer& signature, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "scSignData");
    if (!beginSigning(index, keySpec, signature, log)) return false;
    log.LogData("hashAlg", hashAlg);
    log.LogDataLong("inDataSize", data.size());

    RsaPadding padding{paddingTypeOf(rsaPaddingScheme_), HashId::None, rsaPaddingScheme_};
    // For "none" the hash stays HashId::None, which later becomes an aiHashAlg of 0.
    if (!equalsIgnoreCaseUtf8(rsaPaddingHash_, "none")) padding.hash = _vnHash::hashId(rsaPaddingHash_);
    const std::string_view algorithm = trimmed(hashAlg);
    DataBuffer toSign;
    // An empty name, or one containing "none", means that the caller passes the bytes to be
    // signed, such as a finished hash.
    if (algorithm.empty() || containsSubstringNoCaseUtf8(algorithm, "none")) {
        toSign.append(data);
    } else {
        const HashId hash = _vnHash::hashId(algorithm);
        _vnHash::doHash(data, hash, toSign);
        log.LogDataLong("dataHashAlgId", static_cast<int>(hash));
        log.LogDataLong("hashSize", toSign.size());
    }
    return signWithContainerKey(index, keySpec, padding, toSign.view(), signature, log);
}

// For callers that already hold the digest. The padding comes from the arguments, not from the
// object's settings; from there on the path is that of scSignData.
bool Minidriver::signOnCard(int index, std::string_view keySpec, ByteView digest, bool pss, HashId hash,
                            DataBuffer& signature, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "scSignData");
    if (!beginSigning(index, keySpec, signature, log)) return false;
    log.LogDataLong("inDataSize", digest.size());
    return signWithContainerKey(index, keySpec,
                                {pss ? CARD_PADDING_PSS : CARD_PADDING_PKCS1, hash, pss ? "PSS" : "PKCS"}, digest,
                                signature, log);
}

// The first lines of both signing calls; false where the module cannot sign.
bool Minidriver::beginSigning(int index, std::string_view keySpec, DataBuffer& signature, LogBase& log) {
    log.LogInfo("Using ScMinidriver to sign...");
    log.LogData("cardName", cardName_);
    log.LogData("atr", atr_);
    // Cleared before the first check, so a failed call leaves no old signature behind, and
    // takeSignature can simply append.
    signature.clear();
    if (!requireEntry(cardData_.pfnCardSignData != nullptr, log)) return false;
    log.LogDataLong("containerIndex", index);
    log.LogData("keyspec", keySpec);
    return true;
}

// The common path of both signing calls, which hold the lock and have passed beginSigning. It
// loads the container's keys, chooses one, describes the job to the module and passes the answer
// to takeSignature.
bool Minidriver::signWithContainerKey(int index, std::string_view keySpec, RsaPadding padding, ByteView toSign,
                                      DataBuffer& signature, LogBase& log) {
    // Has to come before the index is narrowed to a byte for bContainerIndex.
    if (!checkContainerIndex(index, log)) return false;
    _vnPublicKey signatureKey, exchangeKey;
    if (!getContainerKeys(index, signatureKey, exchangeKey, log)) {
        return log.fail("Unable to get information about the key container.");
    }
    const std::optional<ChosenKey> chosen = chooseKey(keySpec, signatureKey, exchangeKey, log);
    if (!chosen) return false;
    const bool rsa = chosen->key->isRsa();
    if (!rsa && !chosen->key->isEcc()) return log.fail("The card's key is neither an RSA nor an EC key.");

    // Zeroed so that a module which sets no signature leaves a null pointer and a zero length,
    // which takeSignature tests for.
    CARD_SIGNING_INFO info{};
    info.dwVersion = 1;
    info.bContainerIndex = static_cast<uint8_t>(index);
    info.dwKeySpec = chosen->keySpec;
    // An EC signature has no padding, so for such a key the padding type and hash stay zero and
    // padParams is not filled.
    if (rsa) {
        log.LogData("rsaPaddingHash", padding.hash == HashId::None ? "none" : _vnHash::hashName(padding.hash));
        log.LogData("rsaPaddingScheme", padding.scheme);
        info.aiHashAlg = padding.hash == HashId::None ? 0 : calgOfPaddingHash(padding.hash);
        info.dwPaddingType = padding.type;
        // Must be in place before the call, because the callback runs inside it. A 2048-bit
        // modulus makes a block of 256 bytes.
        padParams = {static_cast<uint32_t>(chosen->key->rsa()->get_ModulusBitLen()), padding.hash,
                     Pkcs1::kDefaultSaltLength};
    }
    // The signing info wants a writable pointer and toSign is a read-only view, so the module gets
    // a copy that lasts until the call is over.
    DataBuffer data(toSign);
    info.pbData = data.data();
    info.cbData = static_cast<uint32_t>(data.size());
    const uint32_t code = callCardModule([&] { return cardData_.pfnCardSignData(&cardData_, &info); });
    padParams.modulusBits = 0;
    return takeSignature(code, info, signature, log);
}

// Turns the module's answer into the result and gives the module's buffer back. A success code
// alone is not enough: without a pointer and a length the call still counts as failed.
bool Minidriver::takeSignature(uint32_t code, CARD_SIGNING_INFO& info, DataBuffer& signature, LogBase& log) {
    if (code == card_result::kSuccess && info.pbSignedData && info.cbSignedData != 0) {
        // Checked before the bytes are read. The outcome is kept so that the buffer is released in
        // both cases, and only after the copy.
        const bool whole = moduleBlockHolds(info.pbSignedData, info.cbSignedData);
        if (whole) signature.append(ByteView(info.pbSignedData, info.cbSignedData));
        cardData_.pfnCspFree(info.pbSignedData);
        if (!whole) return log.fail("The card module gave a signature longer than its buffer.");
        // Modules answer least significant byte first.
        std::reverse(signature.begin(), signature.end());
        log.LogInfo("Success.");
        return true;
    }
    if (code == card_result::kSuccess) {
        cardData_.pfnCspFree(info.pbSignedData);
        log.LogError("No pbSignedData and/or cbSignedData.");
    } else if (code == card_result::kPaddingFailed) {
        // This is the code that cspPadData itself returns, passed on by the module.
        log.LogError("An error occurred in the CspPadData callback function...");
    } else {
        logCardError(code, log);
        if (code == card_result::kSecurityViolation) log.LogError("Did you forget to set the smartcard PIN?");
    }
    log.LogError("Failed.");
    return false;
}

}  // namespace vantrel
