// Pfx: a PKCS#12 file in memory.
#pragma once

#include "frame/cls_base.h"
#include "pki/pkcs/pkcs12.h"
#include "pki/store/system_certs_holder.h"

namespace vantrel {

class ClsCert;
class ClsCertChain;
class ClsJavaKeyStore;
class ClsPem;
class ClsPrivateKey;
struct PemExport;

/// Its finder knows every certificate that it holds, and is shared by those that it hands out.
class ClsPfx final : public ClsBase, public SystemCertsHolder {
public:
    using Text = std::string_view;

    // For other classes

    Pkcs12 pkcs12;

    /// Replaces the content with each private key and its chain.
    [[nodiscard]] bool loadClsPem(const ClsPem& pem, LogBase& log);
    /// The certificate must have a private key that can be exported.
    [[nodiscard]] bool addCert(ClsCert& cert, bool includeChain, LogBase& log);
    void addCertWithoutKey(const Ref<Certificate>& certificate, LogBase& log);
    [[nodiscard]] bool addPfxPrivateKey(const _vnPublicKey& key, const CertList& chain, LogBase& log);
    std::optional<DataBuffer> pfxToDb(Text password, LogBase& log) const;
    Ref<ClsCert> getCert(int index, LogBase& log) const;

    // Python

    Text get_AlgorithmId() const { return pkcs12.AlgorithmId; }
    void put_AlgorithmId(Text name) { pkcs12.AlgorithmId = name; }
    Text get_Pbes2CryptAlg() const { return pkcs12.Pbes2CryptAlg; }
    void put_Pbes2CryptAlg(Text name) { pkcs12.Pbes2CryptAlg = name; }
    Text get_Pbes2HmacAlg() const { return pkcs12.Pbes2HmacAlg; }
    void put_Pbes2HmacAlg(Text name) { pkcs12.Pbes2HmacAlg = name; }
    int get_NumCerts() const { return static_cast<int>(pkcs12.certificates().size()); }
    int get_NumPrivateKeys() const { return static_cast<int>(pkcs12.privateKeys().size()); }

    bool LoadPem(Text pem, Text password);
    bool LoadPfxBytes(ByteView pfx, Text password);
    bool LoadPfxEncoded(Text encodedData, Text encoding, Text password);
    bool LoadPfxFile(Text path, Text password);

    Ref<ClsCert> FindCertByLocalKeyId(Text localKeyId, Text encoding);
    Ref<ClsCert> GetCert(int index);
    Ref<ClsPrivateKey> GetPrivateKey(int index);
    bool GetSafeBagAttr(bool forPrivateKey, int index, Text name, std::string& out);

    bool AddCert(ClsCert& cert, bool includeChain);
    bool AddPrivateKey(ClsPrivateKey& key, ClsCertChain& chain);
    bool SetSafeBagAttr(bool forPrivateKey, int index, Text name, Text value, Text encoding);

    bool ToBinary(Text password, DataBuffer& out);
    bool ToEncodedString(Text password, Text encoding, std::string& out);
    bool ToFile(Text password, Text path);
    Ref<ClsJavaKeyStore> ToJavaKeyStore(Text alias, Text password);
    bool ToPem(std::string& out);
    bool ToPemEx(bool extendedAttrs, bool noKeys, bool noCerts, bool noCaCerts, Text encryptAlg, Text password,
                 std::string& out);

    bool ImportToWindows(bool exportable, bool userProtected, bool machineKeyset, bool allowOverwriteKey,
                         bool allowExport, Text leafStore, Text intermediateStore, Text rootStore, Text extraOptions);

private:
    bool loadPfx(ByteView pfx, Text password);
    void registerCertificates(size_t first, LogBase& log);
    bool toPem(const PemExport& how, std::string& out);
};

}  // namespace vantrel
