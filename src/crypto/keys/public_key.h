// The key container: the one form in which asymmetric keys travel through the library.
#pragma once

#include <memory>
#include <variant>

#include "crypto/keys/bag_attributes.h"
#include "crypto/keys/external_key.h"
#include "crypto/pubkey/dsa/dsa_key.h"
#include "crypto/pubkey/ecc/ecc_key.h"
#include "crypto/pubkey/ed25519/ed25519_key.h"

namespace vantrel {

/// Holds no key or one RSA, DSA, EC or Ed25519 key, public or private. It is a plain value: assignment copies the key,
/// the comment and the bag attributes. SSH forms are in openssh_keys.h, putty_key.h and ssh_key_blobs.h.
class _vnPublicKey {
public:
    using Key = std::variant<std::monostate, rsa_key, dsa_key, _vnEccKey, _vnEd25519>;

    _vnPublicKey() = default;
    explicit _vnPublicKey(Key key) : key_(std::move(key)) {}

    /// These outlast clearing and loading.
    SafeBagAttributes bagAttributes;
    /// Travels in the PKCS#8 form of an Ed25519 key.
    std::string comment;

    void clearPublicKey() { setKey({}); }
    /// Replaces the key, and drops the comment and the external key.
    void setKey(Key key);
    /// Takes the result of a reader or generator: true when there is a key, otherwise the container is left empty.
    template <class Kind>
    bool adopt(std::optional<Kind> key) {
        setKey(key ? Key(std::move(*key)) : Key());
        return key.has_value();
    }
    /// An assignment that reports an empty source.
    [[nodiscard]] bool copyFrom(const _vnPublicKey& other, LogBase& log);
    /// The key without its private part, attributes and comment.
    _vnPublicKey publicHalf() const;

    // What it holds

    /// Each is null unless the key is of that kind.
    const rsa_key* rsa() const { return std::get_if<rsa_key>(&key_); }
    const dsa_key* dsa() const { return std::get_if<dsa_key>(&key_); }
    const _vnEccKey* ecc() const { return std::get_if<_vnEccKey>(&key_); }
    const _vnEd25519* ed25519() const { return std::get_if<_vnEd25519>(&key_); }

    bool isRsa() const { return rsa() != nullptr; }
    bool isDsa() const { return dsa() != nullptr; }
    bool isEcc() const { return ecc() != nullptr; }
    bool isEd25519() const { return ed25519() != nullptr; }
    bool isEmpty() const { return std::holds_alternative<std::monostate>(key_); }
    /// Whether the private numbers are here, and so can be exported. See also canSign.
    bool isPrivateKey() const;
    KeyType getKeyType() const;
    /// EC keys count whole bytes: 528 for P-521.
    int getBitLength() const;
    /// "RSA", "DSA", "ECDSA", "EDDSA" or "NONE".
    std::string_view keyTypeName() const;
    /// "rsa", "dsa", "ecc", "ed25519" or "empty".
    std::string_view keyTypeProperty() const;
    void logKeyType(LogBase& log) const;
    /// Equal for the two halves of a key pair; empty without a key.
    std::string getKeyMatchString() const;
    /// The SSH type name, the size and an MD5 digest; empty without a key.
    std::string getSshFingerprint() const;
    /// Whether `publicKey` is the public half of this key; the log says how they differ.
    [[nodiscard]] bool matchesPubKey(const _vnPublicKey& publicKey, LogBase& log) const;

    // Loading. The form is recognised from the content. A reader that fails leaves the container empty, but PEM text
    // that does not load leaves it as it was.

    /// PKCS#1, PKCS#8, SubjectPublicKeyInfo, SEC1 or the traditional DSA structure.
    [[nodiscard]] bool loadAnyDer(ByteView der, LogBase& log);
    /// Also encrypted PKCS#8 and bare EC scalars. The password "secp256k1" or "bitcoin" puts 32 bytes on that curve.
    [[nodiscard]] bool loadAnyDerPw(ByteView der, std::string_view password, LogBase& log);
    [[nodiscard]] bool loadAnyXml(std::string_view xml, LogBase& log);
    [[nodiscard]] bool loadAnyJwk(std::string_view json, LogBase& log);
    /// An uncompressed point of P-256, P-384 or P-521.
    [[nodiscard]] bool loadEccPublicRaw(ByteView point, LogBase& log);
    /// These fail, without a message, unless there are 32 bytes.
    [[nodiscard]] bool loadEd25519(ByteView seed);
    [[nodiscard]] bool loadEd25519Public(ByteView publicKey);
    /// PEM, and the text forms of SSH.
    [[nodiscard]] bool loadPem(KeyWanted wanted, std::string_view text, LogBase& log);
    /// PEM only, encrypted or not.
    [[nodiscard]] bool loadPem2(KeyWanted wanted, std::string_view password, std::string_view text, LogBase& log);
    /// PEM, JWK, XML, an RSA or DSA line of OpenSSH, or the base64 of DER or of an EC point.
    [[nodiscard]] bool loadAnyString(KeyWanted wanted, std::string_view text, LogBase& log);
    /// PEM, XML, a PuTTY file, an OpenSSH line, or the base64 of DER.
    [[nodiscard]] bool loadAnyStringPw(KeyWanted wanted, std::string_view text, std::string_view password,
                                       LogBase& log);
    /// The content of a file: any text form, or DER.
    [[nodiscard]] bool loadAnyFormat(KeyWanted wanted, ByteView bytes, LogBase& log);
    [[nodiscard]] bool loadAnyOptionalPw(KeyWanted wanted, ByteView bytes, std::string_view password, LogBase& log);
    /// Every form of a private key, encrypted or not, as text or bytes; also PVK files.
    [[nodiscard]] bool loadPrivateKey(ByteView bytes, std::string_view password, LogBase& log);

    // Writing. toDer, toXml and toPem write the private key if there is one, else the public key.

    std::optional<DataBuffer> toPubKeyDer(KeyForm form, LogBase& log) const;
    /// As certificates carry it: an EC key names its curve.
    std::optional<DataBuffer> toSubjectPublicKeyInfo(LogBase& log) const;
    std::optional<DataBuffer> toPrivKeyDer(KeyForm form, LogBase& log) const;
    std::optional<DataBuffer> toDer(KeyForm form, LogBase& log) const;
    /// An EncryptedPrivateKeyInfo under PBES2.
    std::optional<DataBuffer> toPkcs8Encrypted(std::string_view password, KeyCipher cipher, LogBase& log) const;
    /// An EncryptedPrivateKeyInfo under the key protector of Java keystores.
    std::optional<DataBuffer> toJksProtectedKey(std::string_view password, LogBase& log) const;
    std::optional<std::string> toPubKeyXml(LogBase& log) const;
    std::optional<std::string> toPrivKeyXml(LogBase& log) const;
    std::optional<std::string> toXml(LogBase& log) const;
    std::optional<std::string> toPubKeyJwk(JwkOrder order, LogBase& log) const;
    std::optional<std::string> toPrivKeyJwk(LogBase& log) const;
    /// RFC 7638, in base64url.
    std::optional<std::string> getJwkThumbprint(HashId hash, LogBase& log) const;

    /// These append one block.
    [[nodiscard]] bool toPublicKeyPem(KeyForm form, std::string& out, LogBase& log) const;
    [[nodiscard]] bool toPrivateKeyPem(KeyForm form, std::string& out, LogBase& log) const;
    [[nodiscard]] bool toPem(KeyForm form, std::string& out, LogBase& log) const;
    /// The traditional form is for RSA and DSA keys only, and always uses triple DES.
    [[nodiscard]] bool toPrivateKeyEncryptedPem(KeyForm form, std::string_view password, KeyCipher cipher,
                                                std::string& out, LogBase& log) const;
    /// Appends lower-case hex; for EC and Ed25519 keys.
    [[nodiscard]] bool getRawHex(std::string& privateHex, std::string& publicHex, LogBase& log) const;

    /// The "Key Attributes" section that may stand before a PEM block.
    void appendKeyAttributes(std::string& out) const;
    bool setKeyAttributes(std::string_view section, LogBase& log);

    // Using the key, be its private half here or external

    /// Names the private half of the public key that is held.
    void attachExternalKey(std::shared_ptr<ExternalKey> key) { external_ = std::move(key); }
    const std::shared_ptr<ExternalKey>& externalKey() const { return external_; }
    bool canSign() const { return isPrivateKey() || (external_ && !isEmpty()); }

    /// A DSA key uses only as much of the digest as q is long. An Ed25519 key takes the message itself.
    std::optional<DataBuffer> signHash(ByteView digest, const SignatureOptions& how, LogBase& log) const;
    SignatureCheck verifyHash(ByteView signature, ByteView digest, const SignatureOptions& how, LogBase& log) const;
    /// The same for data that is still to be hashed.
    std::optional<DataBuffer> signData(ByteView data, const SignatureOptions& how, LogBase& log) const;
    SignatureCheck verifyData(ByteView signature, ByteView data, const SignatureOptions& how, LogBase& log) const;
    /// The CertificateVerify of an RSA or EC key; unlike verifyData it takes no reversed signature.
    SignatureCheck verifyTls13Signature(ByteView signature, ByteView signedContent, const SignatureOptions& how,
                                        LogBase& log) const;

    /// One RSA block.
    std::optional<DataBuffer> encrypt(ByteView plain, const RsaEncryption& how, LogBase& log) const;
    std::optional<DataBuffer> decrypt(ByteView block, const RsaEncryption& how, LogBase& log) const;

private:
    bool loadByAlgorithm(ByteView der, ByteView algorithmIdentifier, LogBase& log);
    std::string_view privatePemLabel(KeyForm form) const;

    Key key_;
    std::shared_ptr<ExternalKey> external_;
};

}  // namespace vantrel
