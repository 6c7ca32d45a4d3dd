// The card's key containers: the key blobs that card modules take and give, importing, generating, reading and
// deleting keys.
#include <algorithm>
#include <cstring>

#include "core/byte_reader.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/unicode_text.h"
#include "crypto/keys/public_key.h"
#include "pki/card/minidriver.h"
#include "pki/card/minidriver_calls.h"
#include "pki/card/minidriver_keys.h"

namespace vantrel {
namespace {

constexpr uint32_t kRsaExchangeAlgorithm = 0xA400;
constexpr uint32_t kRsaSignatureAlgorithm = 0x2400;
constexpr uint8_t kPrivateKeyBlob = 7;
constexpr uint8_t kBlobVersion = 2;
constexpr size_t kEccBlobHeader = 8;

struct EccBlobKind {
    std::string_view magic;
    size_t size;
    bool signature;
    std::string_view name;
};

// The public forms that modules give back; the private forms end in the next digit ("ECS1" becomes "ECS2").
constexpr EccBlobKind kEccBlobs[] = {
    {"ECK1", 32, false, "ecdhe_p256"}, {"ECK3", 48, false, "ecdhe_p384"}, {"ECK5", 66, false, "ecdhe_p521"},
    {"ECS1", 32, true, "ecdsa_p256"},  {"ECS3", 48, true, "ecdsa_p384"},  {"ECS5", 66, true, "ecdsa_p521"},
};

/// A number as the blobs hold it: least significant byte first, in a field of the given width.
void appendLittleEndian(DataBuffer& out, const mp_int& value, size_t width) {
    DataBuffer bytes = value.toBytes(width);
    bytes.setSecure();
    std::reverse(bytes.begin(), bytes.end());
    out.append(bytes.view());
}

void appendMagic(DataBuffer& out, std::string_view magic) {
    out.append(magic);
}

bool encodeRsaBlob(const rsa_key& key, bool keyExchange, DataBuffer& out, LogBase& log) {
    const size_t bits = key.get_ModulusBitLen();
    log.LogDataLong("modulusBitLen", bits);
    const size_t k = bits / 8;
    const size_t h = bits / 16;
    DataBuffer fields;
    fields.setSecure();
    appendLittleEndian(fields, key.n, k);
    const size_t modulusField = fields.size();
    appendLittleEndian(fields, key.p, h);
    appendLittleEndian(fields, key.q, h);
    appendLittleEndian(fields, key.dP, h);
    appendLittleEndian(fields, key.dQ, h);
    appendLittleEndian(fields, key.qInv, h);
    appendLittleEndian(fields, key.d, k);

    out.appendChar(kPrivateKeyBlob);
    out.appendChar(kBlobVersion);
    out.appendUint16_le(0);
    out.appendUint32_le(keyExchange ? kRsaExchangeAlgorithm : kRsaSignatureAlgorithm);
    appendMagic(out, "RSA2");
    out.appendUint32_le(static_cast<uint32_t>(modulusField * 8));
    out.appendUint32_le(key.e.low32());
    out.append(fields.view());
    return true;
}

bool encodeEccBlob(const _vnEccKey& key, bool keyExchange, DataBuffer& out, LogBase& log) {
    const size_t size = key.curve ? key.curve->fieldBytes : 0;
    const char digit = size == 32 ? '2' : size == 48 ? '4' : size == 66 ? '6' : 0;
    if (!digit) {
        log.LogError("Invalid ECC curve size");
        log.LogDataLong("curveSize", size);
        return false;
    }
    appendMagic(out, keyExchange ? "ECK" : "ECS");
    out.appendChar(static_cast<uint8_t>(digit));
    out.appendUint32_le(static_cast<uint32_t>(size));
    const DataBuffer point = key.exportPubKeyPoint();
    out.append(point.view().subspan(1));
    DataBuffer scalar = key.d.toBytes(size);
    scalar.setSecure();
    out.append(scalar.view());
    log.LogDataLong("blobSize", out.size());
    return true;
}

std::optional<_vnPublicKey> decodeRsaBlob(ByteView blob, LogBase& log) {
    ByteReader in(blob);
    in.skip(12);
    const uint32_t bits = in.u32le();
    const uint32_t exponent = in.u32le();
    DataBuffer modulus(in.bytes(bits / 8));
    if (!in.ok()) return log.fail("The card's RSA key is cut short.");
    std::reverse(modulus.begin(), modulus.end());
    rsa_key key;
    key.n = mp_int::fromBytes(modulus.view());
    DataBuffer e;
    e.appendUint32_be(exponent);
    key.e = mp_int::fromBytes(e.view());
    return _vnPublicKey(std::move(key));
}

std::optional<_vnPublicKey> decodeEccBlob(ByteView blob, LogBase& log) {
    const std::string_view magic = asText(blob.first(std::min<size_t>(4, blob.size())));
    const auto kind = std::ranges::find(kEccBlobs, magic, &EccBlobKind::magic);
    if (kind == std::end(kEccBlobs)) {
        log.LogError("unknown key type");
        log.LogHex("dwMagic", blob.size() >= 4 ? ByteReader(blob).u32le() : 0);
        return std::nullopt;
    }
    log.LogData("eccKeyType", kind->name);
    if (blob.size() != kEccBlobHeader + 2 * kind->size) {
        log.LogError("unexpected key data len");
        log.LogDataLong("keyDataLen", blob.size());
        return std::nullopt;
    }
    DataBuffer point;
    point.appendChar(0x04);
    point.append(blob.subspan(kEccBlobHeader));
    _vnPublicKey key;
    if (!key.loadEccPublicRaw(point.view(), log)) return std::nullopt;
    return key;
}

}  // namespace

CardKeyChoice cardKeyChoice(std::string_view keySpec, bool ecc, size_t bits) {
    const bool signature = lowerUtf8(trimmed(keySpec)).starts_with('s');
    if (ecc) {
        const uint32_t curve = bits == 384 ? 1 : bits >= 500 ? 2 : 0;
        return {signature, (signature ? AT_ECDSA_P256 : AT_ECDHE_P256) + curve, 0};
    }
    return {signature, signature ? AT_SIGNATURE : AT_KEYEXCHANGE, static_cast<uint32_t>(bits)};
}

uint32_t eccKeyBits(const _vnPublicKey& key) {
    const size_t bytes = key.isEcc() && key.ecc()->curve ? key.ecc()->curve->fieldBytes : 0;
    return bytes == 66 ? 521 : static_cast<uint32_t>(bytes * 8);
}

bool encodeToMsPrivateKeyBlob(const _vnPublicKey& key, bool keyExchange, DataBuffer& out, LogBase& log) {
    LogContextExitor context(log, "encodeToMsPrivateKeyBlob");
    out.clear();
    out.setSecure();
    if (key.isRsa() && key.isPrivateKey()) return encodeRsaBlob(*key.rsa(), keyExchange, out, log);
    if (key.isEcc() && key.isPrivateKey()) return encodeEccBlob(*key.ecc(), keyExchange, out, log);
    return log.fail("Only RSA and ECC keys supported for encoding to MS BLOB format.");
}

std::optional<_vnPublicKey> decodeCardPublicKeyBlob(ByteView blob, LogBase& log) {
    if (blob.size() < 8) return log.fail("The card's public key is too short.");
    const uint32_t algorithm = ByteReader(blob.subspan(4)).u32le();
    if (algorithm == kRsaExchangeAlgorithm || algorithm == kRsaSignatureAlgorithm) return decodeRsaBlob(blob, log);
    return decodeEccBlob(blob, log);
}

bool Minidriver::checkContainerIndex(int index, LogBase& log) {
    if (index >= 0 && index <= kMaxContainerIndex) return true;
    log.LogError("The key container index must be from 0 to 255.");
    log.LogDataLong("containerIndex", index);
    return false;
}

uint32_t Minidriver::createContainer(int index, uint32_t flags, const CardKeyChoice& choice, uint8_t* blob,
                                     uint32_t pinId) {
    const auto container = static_cast<uint8_t>(index);
    return callCardModule([&] {
        if (cardData_.pfnCardCreateContainerEx) {
            return cardData_.pfnCardCreateContainerEx(&cardData_, container, flags, choice.keySpec, choice.keySize,
                                                      blob, pinId);
        }
        return cardData_.pfnCardCreateContainer(&cardData_, container, flags, choice.keySpec, choice.keySize, blob);
    });
}

bool Minidriver::importKeyBlob(int index, const _vnPublicKey& key, std::string_view keySpec, std::string_view role,
                               uint32_t* recordedBits, LogBase& log) {
    if (key.isEcc()) {
        log.LogDataLong("eccKeySize", key.getBitLength());
    } else if (key.isRsa()) {
        log.LogDataLong("rsaKeySize", key.rsa()->get_ModulusBitLen());
    } else {
        return log.fail("Only ECC and RSA keys are supported for import to a smart card.");
    }
    const CardKeyChoice choice = cardKeyChoice(keySpec, key.isEcc(), static_cast<size_t>(key.getBitLength()));
    const uint32_t pinId = resolvePinRole(role);
    DataBuffer blob;
    if (!encodeToMsPrivateKeyBlob(key, !choice.signature, blob, log)) return false;
    log.LogDataLong("dwKeySpec", choice.keySpec);
    log.LogDataLong("dwKeySize", choice.keySize);
    log.LogDataLong("containerIndex", index);
    const uint32_t code = createContainer(index, CARD_CREATE_CONTAINER_KEY_IMPORT, choice, blob.data(), pinId);
    if (code != card_result::kSuccess) {
        logCardError(code, log);
        return false;
    }
    if (recordedBits) *recordedBits = key.isEcc() ? eccKeyBits(key) : choice.keySize;
    return true;
}

bool Minidriver::importKey(int index, std::string_view keySpec, const _vnPublicKey& key, std::string_view role,
                           LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "ImportKey");
    if (key.isEmpty()) return log.fail("The passed in private key object is empty.");
    if (!requireEntry(cardData_.pfnCardCreateContainerEx || cardData_.pfnCardCreateContainer, log)) return false;
    if (!checkContainerIndex(index, log)) return false;
    return importKeyBlob(index, key, keySpec, role, nullptr, log);
}

bool Minidriver::generateKey(int index, std::string_view keySpec, std::string_view keyType, int keySize,
                             std::string_view role, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "GenerateKey");
    if (!requireEntry(cardData_.pfnCardCreateContainerEx || cardData_.pfnCardCreateContainer, log)) return false;
    if (!checkContainerIndex(index, log)) return false;
    const bool ecc = lowerUtf8(trimmed(keyType)).starts_with('e');
    const CardKeyChoice choice = cardKeyChoice(keySpec, ecc, static_cast<size_t>(std::max(keySize, 0)));
    const uint32_t pinId = resolvePinRole(role);
    log.LogDataLong("dwKeySpec", choice.keySpec);
    log.LogDataLong("dwKeySize", choice.keySize);
    log.LogDataLong("containerIndex", index);
    const uint32_t code = createContainer(index, CARD_CREATE_CONTAINER_KEY_GEN, choice, nullptr, pinId);
    if (code == card_result::kSuccess) return true;
    logCardError(code, log);
    return false;
}

bool Minidriver::loadContainerKey(uint8_t* blob, uint32_t size, _vnPublicKey& key, LogBase& log) {
    if (!blob || size == 0) {
        cardData_.pfnCspFree(blob);
        return true;
    }
    std::optional<_vnPublicKey> decoded;
    if (moduleBlockHolds(blob, size))
        decoded = decodeCardPublicKeyBlob(ByteView(blob, size), log);
    else
        log.LogError("The card module gave a key longer than its buffer.");
    cardData_.pfnCspFree(blob);
    if (!decoded) return false;
    key = std::move(*decoded);
    return true;
}

bool Minidriver::getContainerKeys(int index, _vnPublicKey& signatureKey, _vnPublicKey& exchangeKey, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "getContainerKeys");
    signatureKey.clearPublicKey();
    exchangeKey.clearPublicKey();
    if (!requireEntry(cardData_.pfnCardGetContainerInfo != nullptr, log)) return false;
    if (!checkContainerIndex(index, log)) return false;
    CONTAINER_INFO info{};
    info.dwVersion = 1;
    const uint32_t code = callCardModule(
        [&] { return cardData_.pfnCardGetContainerInfo(&cardData_, static_cast<uint8_t>(index), 0, &info); });
    if (code != card_result::kSuccess) {
        logCardError(code, log);
        return false;
    }
    const bool signature = loadContainerKey(info.pbSigPublicKey, info.cbSigPublicKey, signatureKey, log);
    const bool exchange = loadContainerKey(info.pbKeyExPublicKey, info.cbKeyExPublicKey, exchangeKey, log);
    return signature && exchange;
}

bool Minidriver::deleteKeyContainer(int index, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "deleteKeyContainer");
    if (!requireEntry(cardData_.pfnCardDeleteContainer != nullptr, log)) return false;
    if (!checkContainerIndex(index, log)) return false;
    const uint32_t code =
        callCardModule([&] { return cardData_.pfnCardDeleteContainer(&cardData_, static_cast<uint8_t>(index), 0); });
    if (code == card_result::kSuccess) return true;
    logCardError(code, log);
    return false;
}

}  // namespace vantrel
