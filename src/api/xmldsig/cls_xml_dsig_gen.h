// XmlDSigGen: signs XML documents, enveloped, enveloping or detached, with optional XAdES properties.
#pragma once

#include "frame/cls_base.h"
#include "pki/pkcs/cades.h"
#include "xmldsig/dsig_generator.h"

namespace vantrel {

class ClsBinData;
class ClsCert;
class ClsHttp;
class ClsJsonObject;
class ClsPrivateKey;
class ClsStringBuilder;
class ClsXml;

class ClsXmlDSigGen final : public ClsBase, public _clsCades {
public:
    /// The Http it was given may be closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    using Text = std::string_view;

    ClsXmlDSigGen();

    DSigGenerator gen;

    int get_SigLocationMod() const { return gen.SigLocationMod; }
    void put_SigLocationMod(int mode) { gen.SigLocationMod = mode < 0 || mode > 2 ? 0 : mode; }
    const std::string& get_KeyInfoId() const { return gen.KeyInfoId; }
    void put_KeyInfoId(Text id) { gen.setKeyInfoId(id); }
    const std::string& get_CustomKeyInfoXml() const { return gen.CustomKeyInfoXml; }
    void put_CustomKeyInfoXml(Text xml);
    const std::string& get_X509Type() const { return gen.X509Type; }
    void put_X509Type(Text type);
    const std::string& get_KeyInfoKeyName() const { return gen.KeyInfoKeyName; }
    void put_KeyInfoKeyName(Text name);
    const std::string& get_SigId() const { return gen.SigId; }
    void put_SigId(Text id);
    const std::string& get_SigValueId() const { return gen.SigValueId; }
    void put_SigValueId(Text id);

    bool AddSameDocRef(Text id, Text digestMethod, Text canonMethod, Text prefixList, Text refType);
    bool AddSameDocRef2(Text id, Text digestMethod, ClsXml& transforms, Text refType);
    bool AddObjectRef(Text id, Text digestMethod, Text canonMethod, Text prefixList, Text refType);
    bool AddObjectRef2(Text id, Text digestMethod, ClsXml& transforms, Text refType);
    bool AddObject(Text id, Text content, Text mimeType, Text encoding);
    bool AddEnvelopedRef(Text id, ClsStringBuilder& content, Text digestMethod, Text canonMethod, Text refType);
    bool AddExternalFileRef(Text uri, Text localFilePath, Text digestMethod, Text refType);
    bool AddExternalTextRef(Text uri, ClsStringBuilder& content, Text charset, bool includeBom, Text digestMethod,
                            Text refType);
    bool AddExternalBinaryRef(Text uri, ClsBinData& data, Text digestMethod, Text refType);
    bool AddExternalXmlRef(Text uri, ClsStringBuilder& content, Text digestMethod, Text canonMethod, Text refType);
    bool AddSignatureNamespace(Text prefix, Text uri);
    bool SetRefIdAttr(Text uri, Text id);
    bool SetX509Cert(ClsCert& cert, bool usePrivateKey);
    bool SetPrivateKey(ClsPrivateKey& key);
    bool SetHmacKey(Text key, Text encoding);
    bool SetTsa(ClsJsonObject& json);
    void SetHttpObj(ClsHttp& http);

    bool CreateXmlDSig(Text xml, std::string& out);
    bool CreateXmlDSigSb(ClsStringBuilder& builder);
    bool ConstructSignedInfo(ClsStringBuilder& builder, std::string& out);

private:
    bool sign(std::string_view xml, bool signedInfoOnly, std::string& out, LogBase& log);
    bool setX509Cert(ClsCert& cert, bool usePrivateKey, LogBase& log);

    Ref<ClsCert> cert_;
};

}  // namespace vantrel
