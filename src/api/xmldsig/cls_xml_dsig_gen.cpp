#include "api/xmldsig/cls_xml_dsig_gen.h"

#include "api/http/client_fetcher.h"
#include "api/http/cls_http.h"
#include "api/json/cls_json_object.h"
#include "api/pki/cls_cert.h"
#include "api/pubkey/cls_private_key.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "api/xml/cls_xml.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "frame/method_frame.h"
#include "pki/card/minidriver_key.h"
#include "pki/card/pkcs11_key.h"
#include "pki/store/store_keys.h"
#include "text/charset/cls_encode.h"
#include "xml/xml_emitter.h"

namespace vantrel {
namespace {

using Text = std::string_view;

_xmlSigReference sameDocReference(const DSigGenerator& gen, Text id, Text digestMethod, Text refType) {
    _xmlSigReference reference;
    const std::string trimmedId(trimmed(id));
    if (trimmedId == "_OMIT_") {
        reference.omitUri = true;
    } else {
        reference.sameDocId = trimmedId;
        reference.isEbics = trimmedId == "EBICS";
    }
    reference.isKeyInfoRef = !gen.KeyInfoId.empty() && gen.KeyInfoId == id;
    reference.digestMethod = digestMethod;
    reference.refType = refType;
    return reference;
}

/// A reference to an Object element of the signature, by its Id.
_xmlSigReference objectReference(Text id, Text digestMethod, Text refType) {
    _xmlSigReference reference;
    reference.isObjectRef = true;
    reference.sameDocId = id;
    reference.digestMethod = digestMethod;
    reference.refType = refType;
    return reference;
}

std::string transformsOf(ClsXml& transforms) {
    return getXmlUtf8(transforms.node(), {.compact = true, .omitDecl = true});
}

}  // namespace

ClsXmlDSigGen::ClsXmlDSigGen() {
    tsaHttp = makeHttpFetcher();
}

void ClsXmlDSigGen::put_CustomKeyInfoXml(Text xml) {
    gen.CustomKeyInfoXml = trimmed(xml);
    // Token references hold certificates on one line, and so must every certificate written from now on.
    if (containsSubstring(xml, "SecurityTokenReference")) ClsCert::dropBase64LineBreaks();
}

void ClsXmlDSigGen::put_X509Type(Text type) {
    gen.X509Type = trimmed(type);
}
void ClsXmlDSigGen::put_KeyInfoKeyName(Text name) {
    gen.KeyInfoKeyName = trimmed(name);
}
void ClsXmlDSigGen::put_SigId(Text id) {
    gen.SigId = trimmed(id);
}
void ClsXmlDSigGen::put_SigValueId(Text id) {
    gen.SigValueId = trimmed(id);
}

bool ClsXmlDSigGen::AddSameDocRef(Text id, Text digestMethod, Text canonMethod, Text prefixList, Text refType) {
    MethodFrame call(*this, "AddSameDocRef");
    _xmlSigReference reference = sameDocReference(gen, id, digestMethod, refType);
    reference.canonMethod = canonMethod;
    reference.prefixList = prefixList;
    gen.references.push_back(std::move(reference));
    return call.finish(true);
}

bool ClsXmlDSigGen::AddSameDocRef2(Text id, Text digestMethod, ClsXml& transforms, Text refType) {
    MethodFrame call(*this, "AddSameDocRef2");
    _xmlSigReference reference = sameDocReference(gen, id, digestMethod, refType);
    reference.transformsXml = transformsOf(transforms);
    reference.transformsGiven = true;
    gen.references.push_back(std::move(reference));
    return call.finish(true);
}

bool ClsXmlDSigGen::AddObjectRef(Text id, Text digestMethod, Text canonMethod, Text prefixList, Text refType) {
    MethodFrame call(*this, "AddObjectRef");
    _xmlSigReference reference = objectReference(id, digestMethod, refType);
    reference.canonMethod = canonMethod;
    reference.prefixList = prefixList;
    gen.references.push_back(std::move(reference));
    return call.finish(true);
}

bool ClsXmlDSigGen::AddObjectRef2(Text id, Text digestMethod, ClsXml& transforms, Text refType) {
    MethodFrame call(*this, "AddObjectRef2");
    _xmlSigReference reference = objectReference(id, digestMethod, refType);
    reference.transformsXml = transformsOf(transforms);
    reference.transformsGiven = true;
    gen.references.push_back(std::move(reference));
    return true;
}

bool ClsXmlDSigGen::AddObject(Text id, Text content, Text mimeType, Text encoding) {
    MethodFrame call(*this, "AddObject");
    gen.addObject(id, content, mimeType, encoding, false, call.log());
    return call.finish(true);
}

bool ClsXmlDSigGen::AddEnvelopedRef(Text id, ClsStringBuilder& content, Text digestMethod, Text canonMethod,
                                    Text refType) {
    MethodFrame call(*this, "AddEnvelopedRef");
    gen.addObject(id, content.text.getUtf8(), "", "", true, call.log());
    _xmlSigReference reference = objectReference(id, digestMethod, refType);
    reference.canonMethod = canonMethod;
    gen.references.push_back(std::move(reference));
    return call.finish(true);
}

bool ClsXmlDSigGen::AddExternalFileRef(Text uri, Text localFilePath, Text digestMethod, Text refType) {
    MethodFrame call(*this, "AddExternalFileRef");
    _xmlSigReference reference;
    reference.externalKind = _xmlSigReference::External::File;
    reference.externalUri = uri;
    reference.localFilePath = localFilePath;
    reference.digestMethod = digestMethod;
    reference.refType = refType;
    gen.references.push_back(std::move(reference));
    return call.finish(true);
}

bool ClsXmlDSigGen::AddExternalTextRef(Text uri, ClsStringBuilder& content, Text charset, bool includeBom,
                                       Text digestMethod, Text refType) {
    MethodFrame call(*this, "AddExternalTextRef");
    _xmlSigReference reference;
    reference.externalKind = _xmlSigReference::External::Text;
    reference.externalUri = uri;
    reference.externalText = content.text.getUtf8();
    reference.charset = charset;
    reference.includeBom = includeBom;
    reference.digestMethod = digestMethod;
    reference.refType = refType;
    gen.references.push_back(std::move(reference));
    return call.finish(true);
}

bool ClsXmlDSigGen::AddExternalBinaryRef(Text uri, ClsBinData& data, Text digestMethod, Text refType) {
    MethodFrame call(*this, "AddExternalBinaryRef");
    _xmlSigReference reference;
    reference.externalKind = _xmlSigReference::External::Binary;
    reference.externalUri = uri;
    reference.externalBytes = data.data;
    reference.digestMethod = digestMethod;
    reference.refType = refType;
    gen.references.push_back(std::move(reference));
    return call.finish(true);
}

bool ClsXmlDSigGen::AddExternalXmlRef(Text uri, ClsStringBuilder& content, Text digestMethod, Text canonMethod,
                                      Text refType) {
    MethodFrame call(*this, "AddExternalXmlRef");
    _xmlSigReference reference;
    reference.externalKind = _xmlSigReference::External::Xml;
    reference.externalUri = uri;
    reference.externalText = content.text.getUtf8();
    reference.digestMethod = digestMethod;
    reference.canonMethod = canonMethod;
    reference.refType = refType;
    gen.references.push_back(std::move(reference));
    return call.finish(true);
}

bool ClsXmlDSigGen::AddSignatureNamespace(Text prefix, Text uri) {
    MethodFrame call(*this, "AddSignatureNamespace");
    gen.addSignatureNamespace(prefix, uri, call.log());
    return call.finish(true);
}

bool ClsXmlDSigGen::SetRefIdAttr(Text uri, Text id) {
    MethodFrame call(*this, "SetRefIdAttr");
    return call.finish(gen.setRefIdAttr(uri, id));
}

bool ClsXmlDSigGen::setX509Cert(ClsCert& cert, bool usePrivateKey, LogBase& log) {
    LogContextExitor context(log, "setX509Cert");
    cert_ = cert.cloneClsCert();
    gen.certificate = cert_ ? cert_->certificate() : nullptr;
    gen.providerKey.reset();
    if (!gen.certificate) {
        cert_ = nullptr;
        return false;
    }
    if (!usePrivateKey) {
        // No key is taken from the certificate, but one that stays on its card or in its store still signs there.
        LogNull quiet;
        if (cert_->hasPrivateKey(quiet) && !cert_->isPrivateKeyExportable(quiet)) {
            if (const std::shared_ptr<const _vnPublicKey> key = reachPrivateKey(*gen.certificate, quiet)) {
                gen.providerKey = *key;
            }
        }
        return true;
    }
    if (!cert_->hasPrivateKey(log)) {
        log.LogError("Certificate does not have a private key.");
        cert_ = nullptr;
        gen.certificate = nullptr;
        return false;
    }
    if (cert_->isPrivateKeyExportable(log)) {
        const Ref<ClsPrivateKey> exported =
            cert_->verifyPublicMatchesPrivate(log) ? cert_->exportPrivateKey(log) : nullptr;
        if (!exported) {
            log.LogError("Cannot export the cert's private key.");
            cert_ = nullptr;
            gen.certificate = nullptr;
            return false;
        }
        gen.privateKey = exported->key;
        return true;
    }
    const std::shared_ptr<const _vnPublicKey> key = reachPrivateKey(*gen.certificate, log);
    const ExternalKey* const external = key ? key->externalKey().get() : nullptr;
    if (dynamic_cast<const MinidriverKey*>(external)) {
        log.LogInfo("This certificate is on a smartcard.  Will use the ScMinidriver session to do the signing.");
    } else if (dynamic_cast<const Pkcs11Key*>(external)) {
        log.LogInfo("This certificate is on a smartcard.  Will use the Pkcs11 session to do the signing.");
    } else {
        log.LogInfo(
            "The cert's private key is not exportable.  This is not an error (yet).  Will sign with the key where it is stored.");
    }
    if (key) gen.providerKey = *key;
    return true;
}

bool ClsXmlDSigGen::SetX509Cert(ClsCert& cert, bool usePrivateKey) {
    MethodFrame call(*this, "SetX509Cert");
    call.log().LogDataBool("usePrivateKey", usePrivateKey);
    return call.finish(setX509Cert(cert, usePrivateKey, call.log()));
}

bool ClsXmlDSigGen::SetPrivateKey(ClsPrivateKey& key) {
    MethodFrame call(*this, "SetPrivateKey");
    gen.privateKey = key.key;
    return call.finish(true);
}

bool ClsXmlDSigGen::SetHmacKey(Text key, Text encoding) {
    MethodFrame call(*this, "SetHmacKey");
    gen.hmacKey.secureClear();
    DataBuffer bytes;
    bytes.setSecure();
    _clsEncode decoder(encoding.empty() ? "base64" : encoding);
    const bool decoded = decoder.decodeToBinary(key, bytes, false, call.log());
    gen.hmacKey = std::move(bytes);
    gen.hmacKey.setSecure();
    return call.finish(decoded);
}

bool ClsXmlDSigGen::SetTsa(ClsJsonObject& json) {
    MethodFrame call(*this, "SetTsa");
    gen.tsaJson.clear();
    return call.finish(json.emitToSb(gen.tsaJson, call.log()));
}

void ClsXmlDSigGen::SetHttpObj(ClsHttp& http) {
    MethodFrame call(*this, "SetHttpObj");
    tsaHttp = makeHttpFetcher(http);
}

bool ClsXmlDSigGen::sign(std::string_view xml, bool signedInfoOnly, std::string& out, LogBase& log) {
    DSigSigningContext context;
    context.finder = cert_ ? &cert_->systemCerts() : nullptr;
    context.http = tsaHttp.get();
    context.cades = this;
    ProgressMonitor progress;
    context.progress = &progress;
    return gen.createXmlDSigCore(xml, signedInfoOnly, context, out, log);
}

bool ClsXmlDSigGen::CreateXmlDSig(Text xml, std::string& out) {
    MethodFrame call(*this, "CreateXmlDSig");
    out.clear();
    return call.finish(sign(xml, false, out, call.log()));
}

bool ClsXmlDSigGen::CreateXmlDSigSb(ClsStringBuilder& builder) {
    MethodFrame call(*this, "CreateXmlDSigSb");
    std::string out;
    if (!sign(builder.text.getUtf8(), false, out, call.log())) return call.finish(false);
    (void)builder.SetString(out);
    return call.finish(true);
}

bool ClsXmlDSigGen::ConstructSignedInfo(ClsStringBuilder& builder, std::string& out) {
    MethodFrame call(*this, "ConstructSignedInfo");
    out.clear();
    return call.finish(sign(builder.text.getUtf8(), true, out, call.log()));
}

}  // namespace vantrel
