#include "pdf/reader/pdf_security.h"

#include "core/log_base.h"
#include "core/vantrel_rand.h"
#include "crypto/cipher/aes.h"
#include "crypto/cipher/arc4.h"
#include "crypto/hash/hash.h"

namespace vantrel {
namespace {

// The padding of the password algorithms of the standard security handler.
constexpr uint8_t kPasswordPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                          0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                          0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
constexpr std::string_view kAesSalt = "sAlT";
constexpr size_t kAesBlock = 16;

ByteView padding() {
    return {kPasswordPadding, sizeof kPasswordPadding};
}

std::string stringEntry(const PdfValue& dict, std::string_view key) {
    const PdfValue* value = dict.find(key);
    return value && value->kind == PdfKind::String ? value->text : std::string();
}

int intEntry(const PdfValue& dict, std::string_view key, int fallback) {
    const PdfValue* value = dict.find(key);
    const std::optional<int64_t> number = value ? value->asInteger() : std::nullopt;
    return number ? static_cast<int>(*number) : fallback;
}

DataBuffer rc4(ByteView key, ByteView data) {
    DataBuffer out(data);
    _vnArc4Context(key).process(data, out.data());
    return out;
}

std::optional<std::string> aesCbcDecrypt(ByteView key, std::string_view bytes, LogBase& log) {
    if (bytes.size() < 2 * kAesBlock || bytes.size() % kAesBlock != 0) {
        log.LogError("quickDecrypt input size should be at least 32 bytes.");
        return std::nullopt;
    }
    uint8_t chain[kAesBlock];
    std::copy_n(bytes.begin(), kAesBlock, chain);
    std::string out(bytes.substr(kAesBlock));
    auto* data = reinterpret_cast<uint8_t*>(out.data());
    Aes(key).cbcDecrypt(chain, {data, out.size()}, data);
    const uint8_t pad = out.empty() ? 0 : static_cast<uint8_t>(out.back());
    if (pad == 0 || pad > kAesBlock || pad > out.size()) {
        log.LogError("An AES-encrypted PDF string or stream has bad padding.");
        return std::nullopt;
    }
    out.resize(out.size() - pad);
    return out;
}

std::string aesCbcEncrypt(ByteView key, std::string_view bytes) {
    const DataBuffer iv = VantrelRand::randomBytes(kAesBlock);
    const size_t pad = kAesBlock - bytes.size() % kAesBlock;
    std::string out(iv.text());
    out.append(bytes);
    out.append(pad, static_cast<char>(pad));
    uint8_t chain[kAesBlock];
    std::copy_n(iv.data(), kAesBlock, chain);
    auto* data = reinterpret_cast<uint8_t*>(out.data()) + kAesBlock;
    Aes(key).cbcEncrypt(chain, {data, out.size() - kAesBlock}, data);
    return out;
}

// Algorithm 2.B: the hash of revision 6, with the empty password and in user mode.
DigestValue hashRevision6(ByteView input) {
    DigestValue k = _vnHash::hashBytes(input, HashId::Sha256);
    DataBuffer e;
    for (int round = 0;; ++round) {
        DataBuffer k1;
        for (int i = 0; i < 64; ++i) k1.append(k.view());
        uint8_t chain[kAesBlock];
        std::copy_n(k.view().data() + 16, kAesBlock, chain);
        e = k1;
        Aes(k.view().first(16)).cbcEncrypt(chain, e.view(), e.data());
        unsigned remainder = 0;
        for (size_t i = 0; i < 16; ++i) remainder = (remainder * 256 + e[i]) % 3;
        constexpr HashId kNext[] = {HashId::Sha256, HashId::Sha384, HashId::Sha512};
        k = _vnHash::hashBytes(e.view(), kNext[remainder]);
        if (round >= 63 && e[e.size() - 1] <= round - 31) break;
    }
    return k;
}

}  // namespace

void PdfSecurity::clear() {
    *this = PdfSecurity();
}

bool PdfSecurity::init(const PdfValue& dict, std::string_view fileId1, LogBase& log) {
    clear();
    LogContextExitor context(log, "initEncrypt");
    if (!dict.isDict()) return log.fail("/Encrypt is not a dictionary.");
    const PdfValue* filter = dict.find("/Filter");
    if (!filter) return log.fail("No /Encrypt/Filter found.");
    encrypted_ = true;
    log.LogData("encryptFilter", filter->text);
    v_ = intEntry(dict, "/V", 0);
    r_ = intEntry(dict, "/R", 0);
    p_ = intEntry(dict, "/P", 0);
    keyBits_ = static_cast<uint32_t>(intEntry(dict, "/Length", 40));
    log.LogDataLong("V", v_);
    log.LogDataLong("R", r_);
    const size_t hashLength = r_ < 5 ? 32 : 48;
    o_ = stringEntry(dict, "/O").substr(0, hashLength);
    u_ = stringEntry(dict, "/U").substr(0, hashLength);
    if (o_.size() != hashLength) log.LogError("/O is not the expected size.");
    if (u_.size() != hashLength) log.LogError("/U is not the expected size.");
    oe_ = stringEntry(dict, "/OE");
    ue_ = stringEntry(dict, "/UE");
    perms_ = stringEntry(dict, "/Perms");
    fileId1_ = fileId1;
    std::string method;
    if (v_ >= 4) {
        if (const PdfValue* metadata = dict.find("/EncryptMetadata"); metadata && metadata->kind == PdfKind::Bool) {
            encryptMetadata_ = metadata->flag;
        }
        const PdfValue* filters = dict.find("/CF");
        const PdfValue* standard = filters ? filters->find("/StdCF") : nullptr;
        if (standard && standard->isDict()) {
            if (const PdfValue* cfm = standard->find("/CFM")) method = cfm->nameText();
            if (const std::optional<int64_t> bytes =
                    standard->find("/Length") ? standard->find("/Length")->asInteger() : std::nullopt;
                bytes && *bytes <= 32 && r_ == 4) {
                keyBits_ = static_cast<uint32_t>(*bytes * 8);
            }
        } else {
            log.LogInfo("No /CF/StdCF found.");
        }
        log.LogData("StdCF_CFM", method);
    }
    if (r_ >= 6) {
        cipher_ = Cipher::Aes;
        keyValid_ = deriveKeyRevision6(log);
    } else if (r_ >= 2 && r_ <= 4) {
        cipher_ = method.empty() || method == "/V2" ? Cipher::Rc4 : Cipher::Aes;
        keyValid_ = deriveKeyRevision2to4(log);
    } else {
        log.LogError("Unsupported /R of the standard security handler; the document is read as stored.");
        log.LogDataLong("R", r_);
    }
    if (!keyValid_) key_.secureClear();
    return true;
}

// Algorithms 2, 4 and 5.
bool PdfSecurity::deriveKeyRevision2to4(LogBase& log) {
    const size_t keyLength = r_ == 2 ? 5 : keyBits_ / 8;
    if (keyLength == 0 || keyLength > 16) return log.fail("/Encrypt/Length > 128");
    DataBuffer input(padding());
    input.append(o_);
    input.appendUint32_le(static_cast<uint32_t>(p_));
    input.append(fileId1_);
    if (r_ >= 4 && !encryptMetadata_) input.append(std::string_view("\xFF\xFF\xFF\xFF"));
    DigestValue digest = _vnHash::hashBytes(input.view(), HashId::Md5);
    if (r_ >= 3) {
        for (int i = 0; i < 50; ++i) digest = _vnHash::hashBytes(digest.view().first(keyLength), HashId::Md5);
    }
    key_ = secretBuffer(digest.view().first(keyLength));

    DataBuffer computed;
    if (r_ == 2) {
        computed = rc4(key_.view(), padding());
    } else {
        DataBuffer seed(padding());
        seed.append(fileId1_);
        computed = rc4(key_.view(), _vnHash::hashBytes(seed.view(), HashId::Md5).view());
        for (uint8_t round = 1; round <= 19; ++round) {
            DataBuffer roundKey(key_.view());
            roundKey.setSecure();
            for (uint8_t& byte : roundKey) byte ^= round;
            computed = rc4(roundKey.view(), computed.view());
        }
    }
    const size_t compared = r_ == 2 ? 32 : 16;
    if (u_.size() < compared || asText(computed.view().first(compared)) != std::string_view(u_).substr(0, compared)) {
        log.LogInfo("User password is not correct.");
        return false;
    }
    log.LogInfo("User password is correct.");
    return true;
}

// Algorithm 2.A, user branch with the empty password, and the /Perms check.
bool PdfSecurity::deriveKeyRevision6(LogBase& log) {
    if (u_.size() != 48 || ue_.size() != 32) return log.fail("U string is not 48 bytes in size.");
    const DigestValue check = hashRevision6(asBytes(std::string_view(u_).substr(32, 8)));
    if (asText(check.view().first(32)) != std::string_view(u_).substr(0, 32)) {
        log.LogInfo("The user password is incorrect.");
        return false;
    }
    const DigestValue intermediate = hashRevision6(asBytes(std::string_view(u_).substr(40, 8)));
    uint8_t chain[kAesBlock] = {};
    key_ = secretBuffer(asBytes(ue_));
    Aes(intermediate.view().first(32)).cbcDecrypt(chain, key_.view(), key_.data());
    if (perms_.size() != 16) return log.fail("/Perms is not the expected size.");
    uint8_t perms[16];
    Aes(key_.view()).ecbDecrypt(asBytes(perms_), perms);
    if (perms[9] != 'a' || perms[10] != 'd' || perms[11] != 'b') {
        return log.fail("Decrypting /Perms with computed file encryption key did not return the expected results.");
    }
    const uint32_t permissions = perms[0] | perms[1] << 8 | perms[2] << 16 | static_cast<uint32_t>(perms[3]) << 24;
    if (permissions != static_cast<uint32_t>(p_)) {
        return log.fail("Decrypting /Perms with computed file encryption key did not return the expected results (2).");
    }
    log.LogInfo("The computed file encryption key seems to be valid.");
    return true;
}

// Algorithm 1: the key of one object.
DataBuffer PdfSecurity::objectKey(PdfObjectId id) const {
    if (r_ >= 5) return secretBuffer(key_.view());
    DataBuffer input(key_.view());
    input.setSecure();
    input.appendChar(static_cast<uint8_t>(id.num));
    input.appendChar(static_cast<uint8_t>(id.num >> 8));
    input.appendChar(static_cast<uint8_t>(id.num >> 16));
    input.appendChar(static_cast<uint8_t>(id.gen));
    input.appendChar(static_cast<uint8_t>(id.gen >> 8));
    if (cipher_ == Cipher::Aes) input.append(kAesSalt);
    const DigestValue digest = _vnHash::hashBytes(input.view(), HashId::Md5);
    return secretBuffer(digest.view().first(std::min<size_t>(key_.size() + 5, 16)));
}

std::optional<std::string> PdfSecurity::decrypt(PdfObjectId id, std::string_view bytes, LogBase& log) const {
    if (!keyValid_) return std::string(bytes);
    const DataBuffer key = objectKey(id);
    if (cipher_ == Cipher::Aes) return aesCbcDecrypt(key.view(), bytes, log);
    return std::string(rc4(key.view(), asBytes(bytes)).text());
}

std::string PdfSecurity::encrypt(PdfObjectId id, std::string_view bytes) const {
    if (!keyValid_) return std::string(bytes);
    const DataBuffer key = objectKey(id);
    if (cipher_ == Cipher::Aes) return aesCbcEncrypt(key.view(), bytes);
    return std::string(rc4(key.view(), asBytes(bytes)).text());
}

}  // namespace vantrel
