/*
 * Keeps one asymmetric key in a variant and writes it as DER, PEM, XML, JWK or raw hex. The
 * writers test the kinds in turn and pass the key to the function for its kind and form; an empty
 * container ends in a logged failure. Public and private writers are separate, and toDer, toXml
 * and toPem choose between them by isPrivateKey. PEM is built on the DER writers, the thumbprint
 * on the public JWK, and matchesPubKey on the SSH fingerprint. Key changes go through setKey,
 * which also drops what belonged to the old key.
 */
#include "crypto/keys/public_key.h"

#include "core/base64.h"
#include "core/hex.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/dsa_formats.h"
#include "crypto/keys/ecc_formats.h"
#include "crypto/keys/ed25519_formats.h"
#include "crypto/keys/key_attributes.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/pem_armour.h"
#include "crypto/keys/rsa_formats.h"
#include "crypto/keys/ssh_key_blobs.h"

namespace vantrel {
namespace {

constexpr std::string_view kNoPublicKey = "No public key.";
constexpr int kEd25519Bits = 256;

// A row is picked with key_.index(), without a search: an EC key is alternative 3 and so finds
// "ECDSA" and "ecc". A new key kind needs its row at the same position as in the variant.
struct KindNames {
    KeyType type;
    std::string_view name;
    std::string_view property;
};

// In the order of the alternatives of _vnPublicKey::Key.
constexpr KindNames kKinds[] = {
    {KeyType::None, "NONE", "empty"}, {KeyType::Rsa, "RSA", "rsa"},           {KeyType::Dsa, "DSA", "dsa"},
    {KeyType::Ecc, "ECDSA", "ecc"},   {KeyType::Ed25519, "EDDSA", "ed25519"},
};

// Guards the private key writers. An empty container is logged in any case, but a public key is
// logged just in verbose mode, so a writer can return nullopt without a message. After true the
// container holds one of the four kinds, which is why those writers take the last kind without
// testing for it.
bool requirePrivate(const _vnPublicKey& key, std::string_view verboseReason, LogBase& log) {
    if (key.isPrivateKey()) return true;
    if (key.isEmpty()) return log.fail("No private key.");
    if (log.verbose()) log.LogError(verboseReason);
    return false;
}

}  // namespace

// The comment and the external key belong to the key being replaced. If external_ stayed, canSign
// would be true for a new public key that has nothing to do with it. An external key therefore has
// to be attached after the key is set, not before.
void _vnPublicKey::setKey(Key key) {
    key_ = std::move(key);
    comment.clear();
    external_.reset();
}

// The assignment comes before the test, so an empty source empties this container too and then
// returns false. An external key is shared with the source, not duplicated, because it is held by
// a shared_ptr.
bool _vnPublicKey::copyFrom(const _vnPublicKey& other, LogBase& log) {
    *this = other;
    return !isEmpty() || log.fail("Not a recognized key type...");
}

// Builds a new key from the public numbers instead of copying and erasing, so a private number
// cannot be left behind. The external key does not come along either, and an empty container gives
// an empty one.
_vnPublicKey _vnPublicKey::publicHalf() const {
    if (isRsa()) {
        rsa_key key;
        key.n = rsa()->n;
        key.e = rsa()->e;
        return _vnPublicKey(std::move(key));
    }
    // These initialisers go by position, so a change to the order of members in dsa_key or
    // _vnEccKey must be followed here. `false` is the isPrivate flag, and the last braces leave
    // the private number at its default.
    if (const dsa_key* key = dsa())
        return _vnPublicKey(dsa_key{{}, false, key->qord, key->p, key->q, key->g, key->y, {}});
    if (isEcc()) return _vnPublicKey(_vnEccKey{{}, ecc()->curve, ecc()->point, {}});
    _vnPublicKey half;
    if (isEd25519()) half.adopt(ed25519PublicKey(ed25519()->publicKey));
    return half;
}

// An external private half does not count here, since its numbers cannot be written out; signHash
// and decrypt ask canSign first for that reason.
bool _vnPublicKey::isPrivateKey() const {
    if (isRsa()) return rsa()->isPrivate;
    if (isDsa()) return dsa()->isPrivate;
    if (isEcc()) return ecc()->isPrivate();
    return isEd25519() && ed25519()->isPrivate();
}

KeyType _vnPublicKey::getKeyType() const {
    return kKinds[key_.index()].type;
}

// The DSA size is that of p, not of the much shorter q. An empty container gives 0.
int _vnPublicKey::getBitLength() const {
    if (isRsa()) return static_cast<int>(rsa()->get_ModulusBitLen());
    if (isDsa()) return static_cast<int>(dsa()->p.bitCount());
    if (isEcc()) return static_cast<int>(ecc()->curve->numBits());
    return isEd25519() ? kEd25519Bits : 0;
}

std::string_view _vnPublicKey::keyTypeName() const {
    return kKinds[key_.index()].name;
}

std::string_view _vnPublicKey::keyTypeProperty() const {
    return kKinds[key_.index()].property;
}

void _vnPublicKey::logKeyType(LogBase& log) const {
    log.LogData("keyType", isEmpty() ? "None" : keyTypeName());
}

// Uses public numbers alone, so both halves of a pair give the same text. The comma is not a
// base64 character and so keeps x and y apart. DSA keys and an empty container fall through to the
// fingerprint.
std::string _vnPublicKey::getKeyMatchString() const {
    if (isRsa()) return toBase64(rsa()->n.toBytes());
    if (isEcc()) return toBase64(ecc()->point.x.toBytes()) + ',' + toBase64(ecc()->point.y.toBytes());
    if (isEd25519()) return toBase64(ed25519()->publicKey);
    return getSshFingerprint();
}

std::string _vnPublicKey::getSshFingerprint() const {
    return sshFingerprint(*this);
}

bool _vnPublicKey::matchesPubKey(const _vnPublicKey& publicKey, LogBase& log) const {
    LogContextExitor context(log, "matchesPubKey");
    if (getKeyType() != publicKey.getKeyType()) {
        log.LogError("Key types are different (RSA, ECC, DSA)");
        log.LogDataLong("privateKeyType", static_cast<int>(getKeyType()));
        log.LogDataLong("publicKeyType", static_cast<int>(publicKey.getKeyType()));
        return false;
    }
    if (getBitLength() != publicKey.getBitLength()) return log.fail("Modulus bit lengths are different.");
    // Two empty containers get this far, with equal types and 0 bits each. Their fingerprints are
    // both empty and would compare as equal, so this test has to come first.
    if (isEmpty()) return log.fail("Failed to get public key fingerprint.");
    if (getSshFingerprint() == publicKey.getSshFingerprint()) return true;
    log.LogData("privKeyFingerprint", getSshFingerprint());
    log.LogData("pubKeyFingerprint", publicKey.getSshFingerprint());
    return log.fail("Public key fingerprint differs from private key fingerprint.");
}

// The form makes a difference for RSA and EC keys; DSA and Ed25519 keys have one public structure
// here, whatever is asked for.
std::optional<DataBuffer> _vnPublicKey::toPubKeyDer(KeyForm form, LogBase& log) const {
    if (isRsa()) return form == KeyForm::Traditional ? toRsaPkcs1PublicKeyDer(*rsa()) : toRsaPkcs8PublicKeyDer(*rsa());
    if (isDsa()) return toDsaPkcs8PublicKeyDer(*dsa());
    if (isEcc()) return toEccPublicKeyDer(*ecc(), form);
    if (isEd25519()) return toEd25519PublicKeyDer(*ed25519());
    return log.fail(kNoPublicKey);
}

std::optional<DataBuffer> _vnPublicKey::toSubjectPublicKeyInfo(LogBase& log) const {
    // Traditional would be wrong for RSA, where it means the bare PKCS#1 structure without an
    // algorithm identifier. For EC it is the form that names the curve.
    return toPubKeyDer(isEcc() ? KeyForm::Traditional : KeyForm::Pkcs8, log);
}

std::optional<DataBuffer> _vnPublicKey::toPrivKeyDer(KeyForm form, LogBase& log) const {
    if (!requirePrivate(*this, "This is a public key, not a private key...", log)) return std::nullopt;
    const bool traditional = form == KeyForm::Traditional;
    if (isRsa()) return traditional ? toRsaPkcs1PrivateKeyDer(*rsa()) : toRsaPkcs8PrivateKeyDer(*rsa());
    if (isDsa()) return traditional ? toDsaPkcs1PrivateKeyDer(*dsa()) : toDsaPkcs8PrivateKeyDer(*dsa());
    if (isEcc()) return traditional ? toEccPkcs1PrivateKeyDer(*ecc()) : toEccPkcs8PrivateKeyDer(*ecc());
    // Just Ed25519 is left, as requirePrivate has turned away an empty container. Of the
    // structures written here, its PKCS#8 form is the one that takes the container's comment.
    return traditional ? toEd25519PrivateKeyDer(*ed25519()) : toEd25519Pkcs8PrivateKeyDer(*ed25519(), comment);
}

std::optional<DataBuffer> _vnPublicKey::toDer(KeyForm form, LogBase& log) const {
    return isPrivateKey() ? toPrivKeyDer(form, log) : toPubKeyDer(form, log);
}

std::optional<std::string> _vnPublicKey::toPubKeyXml(LogBase& log) const {
    if (isRsa()) return toRsaPublicKeyXml(*rsa());
    if (isDsa()) return toDsaKeyXml(*dsa(), KeyHalf::Public);
    if (isEcc()) return toEccPublicKeyXml(*ecc());
    if (isEd25519()) return toEd25519PublicKeyXml(*ed25519());
    return log.fail(kNoPublicKey);
}

std::optional<std::string> _vnPublicKey::toPrivKeyXml(LogBase& log) const {
    if (!requirePrivate(*this, "This is a public key, not a private key.", log)) return std::nullopt;
    if (isRsa()) return toRsaPrivateKeyXml(*rsa());
    if (isDsa()) return toDsaKeyXml(*dsa(), KeyHalf::Private);
    if (isEcc()) return toEccPrivateKeyXml(*ecc());
    return toEd25519PrivateKeyXml(*ed25519());
}

std::optional<std::string> _vnPublicKey::toXml(LogBase& log) const {
    return isPrivateKey() ? toPrivKeyXml(log) : toPubKeyXml(log);
}

std::optional<std::string> _vnPublicKey::toPubKeyJwk(JwkOrder order, LogBase& log) const {
    if (isRsa()) return toRsaPublicKeyJwk(*rsa(), order);
    if (isDsa()) return toDsaPublicKeyJwk(*dsa(), order);
    if (isEcc()) return toEccPublicKeyJwk(*ecc(), order);
    if (isEd25519()) return toEd25519PublicKeyJwk(*ed25519(), order);
    return log.fail(kNoPublicKey);
}

std::optional<std::string> _vnPublicKey::toPrivKeyJwk(LogBase& log) const {
    if (!requirePrivate(*this, "This is a public key, not a private key..", log)) return std::nullopt;
    if (isRsa()) return toRsaPrivateKeyJwk(*rsa());
    if (isDsa()) return toDsaPrivateKeyJwk(*dsa());
    if (isEcc()) return toEccPrivateKeyJwk(*ecc());
    return toEd25519PrivateKeyJwk(*ed25519());
}

// The hash runs over the exact JWK text, so the member order is part of the result and must be the
// Thumbprint one. The public JWK is used even for a private key, so both halves of a pair share a
// thumbprint.
std::optional<std::string> _vnPublicKey::getJwkThumbprint(HashId hash, LogBase& log) const {
    const auto jwk = toPubKeyJwk(JwkOrder::Thumbprint, log);
    if (!jwk) return std::nullopt;
    return toBase64Url(_vnHash::hashBytes(asBytes(*jwk), hash));
}

bool _vnPublicKey::toPublicKeyPem(KeyForm form, std::string& out, LogBase& log) const {
    const auto der = toPubKeyDer(form, log);
    // The label has to name the structure inside: PKCS#1 for a traditional RSA key,
    // SubjectPublicKeyInfo otherwise. If there is no DER, `out` stays untouched.
    if (der) appendPemBlock(isRsa() && form == KeyForm::Traditional ? "RSA PUBLIC KEY" : "PUBLIC KEY", *der, out);
    return der.has_value();
}

std::string_view _vnPublicKey::privatePemLabel(KeyForm form) const {
    if (form == KeyForm::Traditional && isRsa()) return "RSA PRIVATE KEY";
    if (form == KeyForm::Traditional && isDsa()) return "DSA PRIVATE KEY";
    return "PRIVATE KEY";
}

bool _vnPublicKey::toPrivateKeyPem(KeyForm form, std::string& out, LogBase& log) const {
    // This test must stay ahead of value(), which throws on an empty optional: toPrivKeyDer gives
    // nothing for a public key or an empty container.
    if (!isPrivateKey()) return log.fail(isEmpty() ? kNoPublicKey : kNotPrivateKey);
    appendPemBlock(privatePemLabel(form), toPrivKeyDer(form, log).value(), out);
    return true;
}

bool _vnPublicKey::toPem(KeyForm form, std::string& out, LogBase& log) const {
    return isPrivateKey() ? toPrivateKeyPem(form, out, log) : toPublicKeyPem(form, out, log);
}

bool _vnPublicKey::getRawHex(std::string& privateHex, std::string& publicHex, LogBase& log) const {
    if (const _vnEd25519* key = ed25519()) {
        privateHex += toHexLower(key->privateKey);
        publicHex += toHexLower(key->publicKey);
        return true;
    }
    if (!isEcc()) return log.fail("Must be an Ed25519 or EC key to get as raw hex.");
    // The scalar is written at the full field width, so leading zero bytes are kept: on P-521,
    // with 66 bytes, it takes 132 digits.
    privateHex += toHexLower(ecc()->d.toBytes(ecc()->curve->fieldBytes));
    publicHex += toHexLower(ecc()->exportPubKeyPoint());
    return true;
}

void _vnPublicKey::appendKeyAttributes(std::string& out) const {
    std::visit(
        [&]<class Kind>(const Kind& key) {
            // The empty alternative has no attributes and does not derive from _vnKeyBase, so for
            // it the call is compiled out and nothing is appended.
            if constexpr (std::is_base_of_v<_vnKeyBase, Kind>) keyAttributesToText(key, out);
        },
        key_);
}

// The attributes are stored in the key itself, so the key has to be loaded first; a later setKey
// replaces them with it. An empty section changes nothing and counts as success, and so does a
// section given to an empty container.
bool _vnPublicKey::setKeyAttributes(std::string_view section, LogBase& log) {
    const auto apply = [&]<class Kind>(Kind& key) {
        if constexpr (std::is_base_of_v<_vnKeyBase, Kind>) return keyAttributesFromText(section, key, log);
        return true;
    };
    return section.empty() || std::visit(apply, key_);
}

}  // namespace vantrel
