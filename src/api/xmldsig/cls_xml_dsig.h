// XmlDSig: verifies the XML signatures of a document. No certificate is checked for trust.
#pragma once

#include "frame/cls_base.h"
#include "pki/pkcs/cades.h"
#include "pki/store/system_certs_holder.h"
#include "xmldsig/dsig_verifier.h"

namespace vantrel {

class ClsBinData;
class ClsHttp;
class ClsJsonObject;
class ClsPublicKey;
class ClsStringArray;
class ClsStringBuilder;
class ClsXml;

class ClsXmlDSig final : public ClsBase, public _clsCades, public SystemCertsHolder {
public:
    /// The Http it was given may be closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    using Text = std::string_view;

    ClsXmlDSig();

    bool WithComments = false;

    bool get_IgnoreExternalRefs() const { return verifier_.ignoreExternalRefs; }
    void put_IgnoreExternalRefs(bool on) { verifier_.ignoreExternalRefs = on; }
    const std::string& get_ExternalRefDirs() const { return verifier_.externalRefDirs; }
    void put_ExternalRefDirs(Text dirs) { verifier_.externalRefDirs = dirs; }
    int get_NumReferences() const { return verifier_.numReferences(); }
    int get_NumSignatures() const { return verifier_.numSignatures(); }
    int get_RefFailReason() const { return static_cast<int>(verifier_.refFailReason); }
    int get_Selector() const { return verifier_.selector(); }
    void put_Selector(int index) { verifier_.setSelector(index); }

    bool LoadSignature(Text xml);
    bool LoadSignatureSb(ClsStringBuilder& builder);
    bool LoadSignatureBd(ClsBinData& bytes);
    bool CanonicalizeXml(Text xml, Text version, bool withComments, std::string& out);
    bool CanonicalizeFragment(Text xml, Text fragmentId, Text version, Text prefixList, bool withComments,
                              std::string& out);
    Ref<ClsXml> GetKeyInfo();
    bool ReferenceUri(int index, std::string& out);
    bool IsReferenceExternal(int index);

    bool SetPublicKey(ClsPublicKey& key);
    bool SetHmacKey(Text key, Text encoding);
    Ref<ClsPublicKey> GetPublicKey();
    bool GetCerts(ClsStringArray& out);
    void SetHttpObj(ClsHttp& http);

    bool SetRefDataFile(int index, Text path);
    bool SetRefDataSb(int index, ClsStringBuilder& builder, Text charset);
    bool SetRefDataBd(int index, ClsBinData& bytes);

    bool VerifyReferenceDigest(int index);
    bool VerifySignature(bool verifyReferenceDigests);

    bool AddEncapsulatedTimeStamp(ClsJsonObject& settings, ClsStringBuilder& out);
    bool HasEncapsulatedTimeStamp();

    /// For the signer, which checks and time-stamps what it has made.
    DSigVerifier& verifier() { return verifier_; }

private:
    bool load(std::string text, LogBase& log);

    DSigVerifier verifier_;
};

}  // namespace vantrel
