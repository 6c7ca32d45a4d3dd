// Cert: one certificate, with whatever private key and issuers can be reached from it.
#pragma once

#include "frame/cls_base.h"
#include "pki/store/system_certs_holder.h"

namespace vantrel {

class ClsBinData;
class ClsCertChain;
struct SmartcardCert;
class ClsDateTime;
class ClsPrivateKey;
class ClsPublicKey;

class ClsCert final : public ClsBase, public SystemCertsHolder {
public:
    using Text = std::string_view;

    // For other classes

    /// A new object on the shared certificate; null for none. It shares `finder` or, without one, has its own.
    static Ref<ClsCert> createFromCert(const Ref<Certificate>& certificate, LogBase& log,
                                       SystemCerts* finder = nullptr);
    /// Null while nothing is loaded.
    const Ref<Certificate>& certificate() const { return certificate_; }
    /// Replaces the certificate and adds it to the finder. Null empties the object and gives false.
    bool injectCert(Ref<Certificate> certificate, LogBase& log);
    /// The same certificate, finder and settings.
    Ref<ClsCert> cloneClsCert() const;
    [[nodiscard]] bool loadFromBinary(ByteView data, LogBase& log);
    /// Looks in `finder` before the object's own.
    Ref<ClsCert> findIssuer2(SystemCerts& finder, LogBase& log);
    Ref<ClsCertChain> getCertChain(bool mustReachRoot, LogBase& log);
    /// The certificate alone, or with as many issuers as are known.
    std::optional<CertList> certificateOrChain(bool includeChain, LogBase& log);
    Ref<ClsPublicKey> exportPublicKey(LogBase& log) const;
    Ref<ClsPrivateKey> exportPrivateKey(LogBase& log) const;
    bool hasPrivateKey(LogBase& log) const;
    bool isPrivateKeyExportable(LogBase& log) const;
    [[nodiscard]] bool setPrivateKey(const _vnPublicKey& key, LogBase& log);
    [[nodiscard]] bool verifyKeyMatches(const _vnPublicKey& key, LogBase& log) const;
    /// Whether the certificate has a private key, and it is the right one.
    [[nodiscard]] bool verifyPublicMatchesPrivate(LogBase& log) const;
    bool toText(std::string& out) override;

    /// From now on GetEncoded writes one line, on every object: security token references must not hold line breaks.
    static void dropBase64LineBreaks();

    // Loading (cls_cert.cpp)

    bool LoadFromFile(Text path);
    bool LoadFromBinary(ByteView data);
    bool LoadFromBd(ClsBinData& data);
    bool LoadFromBase64(Text text);
    bool LoadPem(Text pem);
    bool SetFromEncoded(Text text);

    // The system stores (cls_cert_stored.cpp)

    bool LoadByCommonName(Text commonName);
    bool LoadByEmailAddress(Text address);
    bool LoadByIssuerAndSerialNumber(Text issuerCN, Text serialHex);
    bool LoadBySubjectOid(Text oid, Text value);
    bool LoadByThumbprint(Text thumbprint, Text encoding);

    std::string get_CspName();
    bool get_HasKeyContainer();
    std::string get_KeyContainerName();
    bool get_MachineKeyset();
    bool get_Silent();

    // Issuers and trust (cls_cert.cpp)

    Ref<ClsCert> FindIssuer();
    Ref<ClsCertChain> GetCertChain();
    bool VerifySignature();
    bool get_TrustedRoot();
    bool get_Revoked() const { return false; }
    int CheckRevoked();

    // Fields (cls_cert_fields.cpp)

    std::string get_AuthorityKeyId();
    int get_CertVersion();
    bool get_Expired();
    std::string get_ExtendedKeyUsage();
    bool get_ForClientAuthentication() { return hasPurpose("ForClientAuthentication", KeyPurpose::ClientAuth); }
    bool get_ForCodeSigning() { return hasPurpose("ForCodeSigning", KeyPurpose::CodeSigning); }
    bool get_ForSecureEmail();
    bool get_ForServerAuthentication() { return hasPurpose("ForServerAuthentication", KeyPurpose::ServerAuth); }
    bool get_ForTimeStamping() { return hasPurpose("ForTimeStamping", KeyPurpose::TimeStamping); }
    uint32_t get_IntendedKeyUsage();
    bool get_IsRoot();
    std::string get_IssuerC() { return issuerPart("C"); }
    std::string get_IssuerCN() { return issuerPart("CN"); }
    std::string get_IssuerDN();
    std::string get_IssuerE() { return issuerPart("E"); }
    std::string get_IssuerL() { return issuerPart("L"); }
    std::string get_IssuerO() { return issuerPart("O"); }
    std::string get_IssuerOU() { return issuerPart("OU"); }
    std::string get_IssuerS() { return issuerPart("S"); }
    std::string get_OcspUrl();
    std::string get_Rfc822Name();
    bool get_SelfSigned();
    std::string get_SerialDecimal();
    std::string get_SerialNumber();
    std::string get_Sha1Thumbprint();
    std::string get_SubjectAlternativeName();
    std::string get_SubjectC() { return subjectPart("C"); }
    std::string get_SubjectCN() { return subjectPart("CN"); }
    std::string get_SubjectDN();
    std::string get_SubjectE() { return subjectPart("E"); }
    std::string get_SubjectKeyId();
    std::string get_SubjectL() { return subjectPart("L"); }
    std::string get_SubjectO() { return subjectPart("O"); }
    std::string get_SubjectOU() { return subjectPart("OU"); }
    std::string get_SubjectS() { return subjectPart("S"); }
    std::string get_ValidFromStr();
    std::string get_ValidToStr();

    bool GetExtensionAsText(Text oid, std::string& out);
    bool GetExtensionAsXml(Text oid, std::string& out);
    bool GetSpkiFingerprint(Text hashAlg, Text encoding, std::string& out);
    bool GetSubjectPart(Text part, std::string& out);
    Ref<ClsDateTime> GetValidFromDt();
    Ref<ClsDateTime> GetValidToDt();
    bool HashOf(Text part, Text hashAlg, Text encoding, std::string& out);

    // Export (cls_cert_export.cpp)

    bool ExportCertDer(DataBuffer& out);
    bool ExportCertDerBd(ClsBinData& out);
    bool ExportCertDerFile(Text path);
    bool ExportCertPem(std::string& out);
    bool ExportCertPemFile(Text path);
    bool ExportCertXml(std::string& out);
    bool GetEncoded(std::string& out);
    bool PemFileToDerFile(Text pemPath, Text derPath);
    bool SaveToFile(Text path);
    bool X509PKIPathv1(std::string& out);

    // PKCS#12 (cls_cert_pfx.cpp)

    bool LoadPfxBd(ClsBinData& pfx, Text password);
    bool LoadPfxData(ByteView pfx, Text password);
    bool LoadPfxFile(Text path, Text password);
    bool ExportToPfxBd(Text password, bool includeChain, ClsBinData& out);
    bool ExportToPfxData(Text password, bool includeChain, DataBuffer& out);
    bool ExportToPfxFile(Text path, Text password, bool includeChain);

    // Keys (cls_cert_keys.cpp)

    bool AvoidWindowsPkAccess = false;

    bool get_PrivateKeyExportable();
    bool get_SmartCardNoDialog() const { return cardSettings_.noDialog; }
    void put_SmartCardNoDialog(bool noDialog);
    Text get_SmartCardPin() const { return cardSettings_.pin; }
    void put_SmartCardPin(Text pin);

    Ref<ClsPrivateKey> ExportPrivateKey();
    Ref<ClsPublicKey> ExportPublicKey();
    bool GetPrivateKeyPem(std::string& out);
    bool HasPrivateKey();
    bool SetPrivateKey(ClsPrivateKey& key);
    bool SetPrivateKeyPem(Text pem);

    // Smart cards (cls_cert_smartcard.cpp)

    int CheckSmartCardPin();
    bool LoadFromSmartcard(Text argument);

private:
    /// The chain that VerifySignature built, and what it found.
    struct Verification {
        CertList chain;
        bool verified = false;
    };

    /// The certificate; without one, null and an error line.
    Certificate* loaded() const;
    /// Every load starts from an empty object with a finder of its own, and ends by taking what was found, if anything.
    void beginLoad();
    bool finishLoad(Ref<Certificate> certificate, LogBase& log);
    bool finishStoreLoad(Ref<Certificate> found);
    /// Empty when the certificate has none.
    KeyContainerInfo keyContainer() const;
    bool reachesSystemRoot();
    bool loadPfxData(ByteView pfx, Text password, LogBase& log);
    std::optional<DataBuffer> exportToPfx(Text password, bool includeChain, LogBase& log);
    void applyCardSettings();
    Ref<ClsCert> issuerFrom(SystemCerts& finder, LogBase& log);
    bool verifyChain(LogBase& log);

    template <class Getter>
    auto readField(Text property, Getter getter);
    bool hasPurpose(Text property, KeyPurpose purpose);
    std::string issuerPart(Text part);
    std::string subjectPart(Text part);

    Ref<Certificate> certificate_;
    CardSettings cardSettings_;
    /// What keeps the card key of a certificate loaded from a smart card within reach: its token session or card
    /// context.
    std::shared_ptr<SmartcardCert> smartcard_;
    std::optional<Verification> verification_;
};

/// Adds the certificate to a signer's list, and its system certificates to the signer's. A certificate whose private
/// key is out of reach is still added, with a log line: the key may be found when it signs.
[[nodiscard]] bool appendSigningCert(const SystemCertsHolder& signer, ClsCert& cert, CertList& list, LogBase& log);

}  // namespace vantrel
