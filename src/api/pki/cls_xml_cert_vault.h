// XmlCertVault: certificates and their keys in one XML document, for the UseCertVault of other types.
#pragma once

#include "frame/cls_base.h"
#include "pki/store/cert_mgr.h"

namespace vantrel {

class ClsCert;
class ClsCertChain;
class ClsPfx;

class ClsXmlCertVault final : public ClsBase {
public:
    using Text = std::string_view;

    /// Gives the finder the certificates that are here now. Fails on an object that has never been used.
    [[nodiscard]] bool copyTo(SystemCerts& finder, LogBase& log) const;
    bool toText(std::string& out) override;

    Text get_MasterPassword() { return vault().masterPassword; }
    void put_MasterPassword(Text password) { vault().masterPassword = XBurnAfterUsing(password); }

    bool AddCert(ClsCert& cert);
    bool AddCertBinary(ByteView data);
    bool AddCertChain(ClsCertChain& chain);
    bool AddCertEncoded(Text encoded, Text encoding);
    bool AddCertFile(Text path);
    bool AddCertString(Text text);
    bool AddPemFile(Text pathOrText, Text password);
    bool AddPfx(ClsPfx& pfx);
    bool AddPfxBinary(ByteView data, Text password);
    bool AddPfxEncoded(Text encoded, Text encoding, Text password);
    bool AddPfxFile(Text path, Text password);
    bool GetXml(std::string& out);
    bool LoadXml(Text xml);
    bool LoadXmlFile(Text path);
    bool SaveXml(Text path);

private:
    CertMgr& vault() { return vault_ ? *vault_ : vault_.emplace(); }
    bool addCertificate(const Ref<Certificate>& certificate, LogBase& log);

    std::optional<CertMgr> vault_;
};

}  // namespace vantrel
