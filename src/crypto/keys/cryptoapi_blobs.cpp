#include "crypto/keys/cryptoapi_blobs.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/byte_reader.h"
#include "core/file_io.h"
#include "crypto/cipher/arc4.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/password_schemes.h"

namespace vantrel {
namespace {

constexpr size_t kBlobHeaderBytes = 8;
constexpr std::string_view kPrivateMagic = "RSA2";
constexpr std::string_view kPublicMagic = "RSA1";

struct BlobNumber {
    mp_int rsa_key::*value;
    std::string_view xmlName;
    bool isHalfSize;
};

// What follows the modulus.
constexpr BlobNumber kPrivateNumbers[] = {
    {&rsa_key::p, "P", true},   {&rsa_key::q, "Q", true},           {&rsa_key::dP, "DP", true},
    {&rsa_key::dQ, "DQ", true}, {&rsa_key::qInv, "InverseQ", true}, {&rsa_key::d, "D", false},
};

// Reads an RSAPUBKEY structure, and then the numbers after it.
class BlobReader {
public:
    BlobReader(ByteView bytes, size_t offset) : in_(bytes) {
        in_.skip(offset);
        magic = asText(in_.bytes(kPrivateMagic.size()));
        bits_ = in_.u32le();
        exponent = in_.u32le();
    }

    bool ok() const { return in_.ok(); }

    // Big-endian; empty when the number is not there in full.
    DataBuffer next(bool isHalfSize) {
        const uint64_t unit = isHalfSize ? 16 : 8;
        DataBuffer bytes = secretBuffer(in_.bytes((bits_ + unit - 1) / unit));
        std::ranges::reverse(bytes);
        return bytes;
    }

    std::string_view magic;
    mp_int exponent;

private:
    ByteReader in_;
    uint32_t bits_ = 0;
};

bool isPrivateBlob(ByteView blob) {
    return BlobReader(blob, kBlobHeaderBytes).magic == kPrivateMagic;
}

DataBuffer decryptBlob(ByteView blob, ByteView salt, ByteView password) {
    constexpr size_t kRc4KeyBytes = 16;
    DataBuffer plain = secretBuffer(blob);
    if (blob.size() <= kBlobHeaderBytes) return plain;
    const DigestValue digest = _vnHash::hashBufferSet({salt, password}, HashId::Sha1);
    _vnArc4Context(digest.view().first(kRc4KeyBytes))
        .process(blob.subspan(kBlobHeaderBytes), plain.data() + kBlobHeaderBytes);
    return plain;
}

}  // namespace

std::optional<rsa_key> loadPrivateKeyBlob(ByteView blob, LogBase& log) {
    BlobReader in(blob, kBlobHeaderBytes);
    rsa_key key;
    key.isPrivate = true;
    key.e = in.exponent;
    key.n = mp_int::fromBytes(in.next(false));
    for (const BlobNumber& number : kPrivateNumbers) key.*number.value = mp_int::fromBytes(in.next(number.isHalfSize));
    if (!in.ok() || key.n.isZero()) return log.fail("The bit length of the key blob does not fit its size.");
    return key;
}

std::optional<rsa_key> loadPvk(ByteView file, std::string_view password, LogBase& log) {
    LogContextExitor context(log, "PvkToRsaDer");
    constexpr size_t kLeastFileBytes = 28;
    constexpr size_t kUnreadHeaderBytes = 12;  // the magic number, a reserved word and the key type
    if (file.size() < kLeastFileBytes) return log.fail("Not enough bytes to be a PVK");
    ByteReader in(file);
    in.skip(kUnreadHeaderBytes);
    const bool isEncrypted = in.u32le() != 0;
    const uint32_t saltBytes = in.u32le();
    const uint32_t blobBytes = in.u32le();
    const ByteView salt = in.bytes(saltBytes);
    if (!in.ok()) return log.fail("Not enough bytes for PVK salt");
    const ByteView stored = in.bytes(blobBytes);
    if (!in.ok()) return log.fail("Not enough bytes for PVK key");

    DataBuffer blob = secretBuffer(stored);
    if (isEncrypted) {
        log.LogInfo("Creating a session key based on the hash of the password...");
        for (const DataBuffer& form : passwordForms(password)) {
            blob = decryptBlob(stored, salt, form);
            if (isPrivateBlob(blob)) break;
        }
    }
    if (!isPrivateBlob(blob)) return log.fail("Failed to import private key.");
    auto key = loadPrivateKeyBlob(blob, log);
    log.LogDataBool("pvkSuccess", key.has_value());
    return key;
}

std::optional<std::string> Rsa2::snkToXml(std::string_view path, LogBase& log) {
    constexpr size_t kPublicFilePrefixBytes = 12;
    if (endsWithIgnoreCase(path, ".pem")) return log.fail("This is a PEM file, not a .snk file.");
    DataBuffer file = secretBuffer();
    if (!loadFileUtf8(path, file, log)) return log.fail("Failed to get data from file");
    BlobReader in(file, kBlobHeaderBytes);
    if (in.magic.empty()) return log.fail("failed to get magic");
    if (in.magic != kPrivateMagic && in.magic != kPublicMagic) in = {file, kPublicFilePrefixBytes + kBlobHeaderBytes};
    if (!in.ok()) return log.fail("The file is too short for a key.");

    std::string xml = "<RSAKeyValue>";
    appendXmlNumber(xml, "Modulus", in.next(false));
    appendXmlNumber(xml, "Exponent", in.exponent.toBytes());
    for (const BlobNumber& number : kPrivateNumbers) appendXmlNumber(xml, number.xmlName, in.next(number.isHalfSize));
    xml += "</RSAKeyValue>";
    return xml;
}

}  // namespace vantrel
