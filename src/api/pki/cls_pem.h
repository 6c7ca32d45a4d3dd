// Pem: the keys, certificates, requests and revocation lists of a PEM text.
#pragma once

#include "frame/cls_base.h"
#include "pki/store/system_certs_holder.h"
#include "pki/x509/pem_contents.h"

namespace vantrel {

class ClsCert;
class ClsCertChain;
class ClsJavaKeyStore;
class ClsPfx;
class ClsPrivateKey;
class ClsPublicKey;
struct PemExport;

class ClsPem final : public ClsBase, public SystemCertsHolder {
public:
    using Text = std::string_view;

    // For other classes

    PemContents contents;

    [[nodiscard]] bool clsLoadPem(Text text, Text password, LogBase& log);
    /// The key's certificate and its issuers, as far as they are known.
    std::optional<CertList> getPrivateKeyChain(const _vnPublicKey& key, LogBase& log) const;
    void addCertificate(const Ref<Certificate>& certificate, LogBase& log);
    [[nodiscard]] bool addPrivateKey2(const _vnPublicKey& key, const CertList& chain, LogBase& log);
    bool toText(std::string& out) override;

    // Python

    bool AppendMode = false;

    int get_NumCerts() const { return static_cast<int>(contents.certificates.size()); }
    int get_NumCrls() const { return static_cast<int>(contents.crls.size()); }
    int get_NumCsrs() const { return static_cast<int>(contents.csrs.size()); }
    int get_NumPrivateKeys() const { return static_cast<int>(contents.privateKeys.size()); }
    int get_NumPublicKeys() const { return static_cast<int>(contents.publicKeys.size()); }
    Text get_PrivateKeyFormat() const { return privateKeyFormat_; }
    void put_PrivateKeyFormat(Text format);
    Text get_PublicKeyFormat() const { return publicKeyFormat_; }
    void put_PublicKeyFormat(Text format);

    bool LoadP7b(ByteView der);
    bool LoadP7bFile(Text path);
    bool LoadPem(Text text, Text password);
    bool LoadPemFile(Text path, Text password);

    Ref<ClsCert> GetCert(int index);
    bool GetEncodedItem(Text itemType, Text itemSubType, Text encoding, int index, std::string& out);
    Ref<ClsPrivateKey> GetPrivateKey(int index);
    Ref<ClsPublicKey> GetPublicKey(int index);

    bool AddCert(ClsCert& cert, bool includeChain);
    bool AddItem(Text itemType, Text encoding, Text itemData);
    bool AddPrivateKey(ClsPrivateKey& key);
    bool AddPrivateKey2(ClsPrivateKey& key, ClsCertChain& chain);
    bool AddPublicKey(ClsPublicKey& key);
    bool Clear();
    bool RemoveCert(int index);
    bool RemovePrivateKey(int index);

    Ref<ClsJavaKeyStore> ToJks(Text alias, Text password);
    bool ToPem(std::string& out);
    bool ToPemEx(bool extendedAttrs, bool noKeys, bool noCerts, bool noCaCerts, Text encryptAlg, Text password,
                 std::string& out);
    Ref<ClsPfx> ToPfx();

private:
    void beginLoad();
    bool getEncodedItem(Text type, Text subType, Text encoding, int index, std::string& out) const;
    bool toPem(PemExport how, std::string& out, LogBase& log) const;

    std::string privateKeyFormat_ = "pkcs8";
    std::string publicKeyFormat_ = "pkcs8";
};

}  // namespace vantrel
