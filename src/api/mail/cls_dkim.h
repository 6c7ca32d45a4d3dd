// Dkim: signs MIME messages with DKIM and DomainKeys, verifies their signatures and counts them.
#pragma once

#include "frame/cls_base.h"
#include "mail/dkim/dkim_signatures.h"

namespace vantrel {

class ClsBinData;
class ClsPrivateKey;

class ClsDkim final : public ClsBase {
public:
    using Text = std::string_view;

    ClsDkim() = default;
    /// Verification asks this name server for keys instead of the system's.
    explicit ClsDkim(DnsRecords dns) : keys_(std::move(dns)) {}

    DkimSettings dkim;
    DomainKeySettings domainKey;

    Text get_DkimCanon() const { return dkim.canon; }
    void put_DkimCanon(Text canon);
    int32_t get_DkimBodyLengthCount() const { return static_cast<int32_t>(dkim.bodyLengthCount); }
    void put_DkimBodyLengthCount(int32_t count) { dkim.bodyLengthCount = static_cast<uint32_t>(count); }
    Text get_DomainKeyAlg() const { return domainKey.alg; }
    /// DomainKeys signs with SHA-1 only.
    void put_DomainKeyAlg(Text) { domainKey.alg = "rsa-sha1"; }
    Text get_VerifyInfo() const { return verifyInfo_; }

    // Signing (cls_dkim.cpp)

    bool AddDkimSignature(ByteView mime, DataBuffer& out);
    bool AddDomainKeySignature(ByteView mime, DataBuffer& out);
    bool DkimSign(ClsBinData& binData);
    bool DomainKeySign(ClsBinData& binData);
    bool LoadDkimPk(Text keyText, Text password);
    bool LoadDkimPkBytes(ByteView keyBytes, Text password);
    bool LoadDkimPkFile(Text path, Text password);
    bool LoadDomainKeyPk(Text keyText, Text password);
    bool LoadDomainKeyPkBytes(ByteView keyBytes, Text password);
    bool LoadDomainKeyPkFile(Text path, Text password);
    bool SetDkimPrivateKey(ClsPrivateKey& key);
    bool SetDomainKeyPrivateKey(ClsPrivateKey& key);

    // Verifying and counting (cls_dkim_verify.cpp)

    bool DkimVerify(int index, ClsBinData& binData);
    bool DomainKeyVerify(int index, ClsBinData& binData);
    bool VerifyDkimSignature(int index, ByteView mime);
    bool VerifyDomainKeySignature(int index, ByteView mime);
    int NumDkimSignatures(ByteView mime);
    int NumDkimSigs(ClsBinData& binData);
    int NumDomainKeySignatures(ByteView mime);
    int NumDomainKeySigs(ClsBinData& binData);
    bool LoadPublicKey(Text selector, Text domain, Text publicKey);
    bool LoadPublicKeyFile(Text selector, Text domain, Text path);
    bool PrefetchPublicKey(Text selector, Text domain);

private:
    enum class Scheme { Dkim, DomainKeys };

    bool sign(Scheme scheme, DataBuffer& message, DataBuffer& out, LogBase& log);
    bool signBinData(Text method, Scheme scheme, ClsBinData& binData);
    bool loadKey(Text method, Scheme scheme, Text keyText, Text password);
    bool loadKeyBytes(Text method, Scheme scheme, ByteView keyBytes, Text password, Text pathTag = {}, Text path = {});
    bool setKey(Text method, Scheme scheme, ClsPrivateKey& key);
    _vnPublicKey& keyOf(Scheme scheme) { return scheme == Scheme::Dkim ? dkimKey_ : domainKeyKey_; }
    bool verify(Text method, Scheme scheme, int index, DataBuffer& message);

    _vnPublicKey dkimKey_;
    _vnPublicKey domainKeyKey_;
    DkimKeySource keys_;
    std::string verifyInfo_;
};

}  // namespace vantrel
