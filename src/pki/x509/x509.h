// The fields of one X.509 certificate (RFC 5280).
#pragma once

#include <mutex>

#include "asn1/der_reader.h"
#include "crypto/keys/public_key.h"
#include "pki/x509/distinguished_name.h"
#include "text/time/sys_time.h"

namespace vantrel {

/// What an extended key usage can allow.
enum class KeyPurpose { ServerAuth, ClientAuth, CodeSigning, EmailProtection, TimeStamping, OcspSigning };

/// Holds the DER and views into it. Nothing changes after loading, so any number of threads may read it. It is met as
/// the base of a Certificate (certificate.h); verification is in cert_verification.h.
class VantrelX509 {
public:
    /// The DER of exactly one certificate; what follows it is dropped. To be called once, before anything else.
    [[nodiscard]] bool loadX509Der(ByteView der, LogBase& log);

    // The encoding, always as it was read

    ByteView der() const { return der_; }
    ByteView toBeSigned() const { return toBeSigned_; }
    const AsnAlgorithm& signatureAlgorithm() const { return signatureAlgorithm_; }
    ByteView getSignatureBits() const { return signature_; }
    std::string getCertXml(LogBase& log) const;
    std::string getSha1Thumbprint() const;
    /// Lines of 64 characters, each ended by CRLF.
    std::string getBase64Lines() const;
    void appendPem(std::string& out) const;

    // Version, serial number and validity

    int getCertVersion() const { return version_; }
    /// The content of the INTEGER, with its leading zero.
    ByteView serialBytes() const { return serial_; }
    std::string getSerialNumber() const;  ///< those bytes in upper-case hex
    std::string getSerialDecimal() const;
    std::optional<VantrelSysTime> getValidFrom(LogBase& log) const;
    std::optional<VantrelSysTime> getValidTo(LogBase& log) const;
    /// Also true before the validity begins, and when it cannot be read.
    bool isExpired(LogBase& log) const;

    // Names. For other text forms give the DER to dnToText.

    ByteView subjectDer() const { return subject_; }
    ByteView issuerDer() const { return issuer_; }
    std::string getSubjectDN(LogBase& log) const { return dnToText(subject_, {}, log); }
    std::string getIssuerDN(LogBase& log) const { return dnToText(issuer_, {}, log); }
    std::string getSubjectDN_noTags() const { return dnToTagFreeText(subject_); }
    std::string getIssuerDN_noTags() const { return dnToTagFreeText(issuer_); }
    /// By OID or by one of "CN", "C", "L", "O", "OU", "S", "ST", "E" and, for the subject, "SERIALNUMBER".
    std::optional<std::string> getSubjectPart(std::string_view part, LogBase& log) const;
    std::optional<std::string> getIssuerPart(std::string_view part, LogBase& log) const;
    /// Empty when there is none.
    std::string subjectCN() const { return dnValueByOid(subject_, dnOid::kCommonName).value_or(""); }
    std::string issuerCN() const { return dnValueByOid(issuer_, dnOid::kCommonName).value_or(""); }
    bool isIssuerSelf() const;
    /// Whether this certificate names the candidate as its issuer. No signature is checked.
    bool matchesIssuer(const VantrelX509& candidate) const;

    // The public key

    ByteView subjectPublicKeyInfo() const { return keyInfo_; }
    const std::string& getPublicKeyAlgOid() const { return keyAlgorithmOid_; }
    /// The content of the BIT STRING, which is what OCSP hashes.
    ByteView publicKeyBits() const { return keyBits_; }
    /// The whole SubjectPublicKeyInfo for EC and DSA, else the bits: PKCS#1 for RSA.
    ByteView getPublicKeyDer() const;
    /// Parsed once, and valid as long as this object. Null for a key that cannot be used.
    const _vnPublicKey* getCertPublicKey(LogBase& log) const;
    /// The text that pairs the certificate with a private key (see getKeyMatchString); empty for an unusable key.
    std::string getKeyModulus(LogBase& log) const;
    bool hasSameKeyAs(const VantrelX509& other) const { return equalBytes(getPublicKeyDer(), other.getPublicKeyDer()); }
    /// Whether `key`, public or private, is the key that the certificate is for.
    bool isForKey(const _vnPublicKey& key) const;
    std::string getSpkiFingerprint(std::string_view hashName, std::string_view encoding) const;
    /// The pin set is "hash, encoding, fingerprint, fingerprint ...".
    [[nodiscard]] bool matchesPinSet(std::string_view pinSet, LogBase& log) const;

    // Extensions (x509_extensions.cpp). A text is empty when the certificate does not have it.

    /// The Extensions SEQUENCE; empty without one.
    ByteView extensionsDer() const { return extensions_; }
    /// The content of the extension's OCTET STRING.
    std::optional<ByteView> getExtensionDer(std::string_view oid) const;
    std::optional<std::string> getExtensionXml(std::string_view oid, LogBase& log) const;
    ByteView subjectKeyIdBytes() const;
    ByteView authorityKeyIdBytes() const;
    std::string getSubjectKeyId() const;    ///< base64
    std::string getAuthorityKeyId() const;  ///< base64
    /// The first byte of the key usage: 0x80 is digitalSignature.
    uint32_t getIntendedKeyUsage(LogBase& log) const;
    bool hasKeyPurpose(KeyPurpose purpose) const;
    bool isForSecureEmail() const;
    std::string getExtendedKeyUsage() const;  ///< "serverAuth,clientAuth"
    /// Whether the basic constraints say so.
    bool isCertificateAuthority() const;
    std::string getSubjectAlternativeNameXml(LogBase& log) const;
    /// The addresses among the alternative names, joined by commas.
    std::string getRfc822Name(LogBase& log) const;
    /// That of the subject, or else getRfc822Name.
    std::string getEmailAddress() const;
    std::string getOcspUrl(LogBase& log) const;
    std::string getCrlDistPointUrl(LogBase& log) const;

private:
    void readToBeSigned(DerReader fields);

    DataBuffer der_;
    int version_ = 1;
    ByteView toBeSigned_;
    ByteView serial_;
    ByteView issuer_;
    DerElement notBefore_;
    DerElement notAfter_;
    ByteView subject_;
    ByteView keyInfo_;
    std::string keyAlgorithmOid_;
    ByteView keyBits_;
    ByteView extensions_;
    AsnAlgorithm signatureAlgorithm_;
    ByteView signature_;

    mutable std::mutex publicKeyLock_;
    mutable std::unique_ptr<_vnPublicKey> publicKey_;
};

/// The content of the OCTET STRING of the first extension with that OID in an Extensions SEQUENCE.
std::optional<ByteView> findExtension(ByteView extensions, std::string_view oid);

inline constexpr std::string_view kSubjectAltNameOid = "2.5.29.17";

}  // namespace vantrel
