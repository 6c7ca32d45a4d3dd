#include "api/xmldsig/cls_xml_dsig.h"

#include "api/http/client_fetcher.h"
#include "api/http/cls_http.h"
#include "api/json/cls_json_object.h"
#include "api/pubkey/cls_public_key.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_array.h"
#include "api/text/cls_string_builder.h"
#include "api/xml/cls_xml.h"
#include "core/ascii.h"
#include "core/string_edit.h"
#include "core/string_split.h"
#include "frame/method_frame.h"
#include "text/charset/cls_encode.h"
#include "text/charset/text_conversion.h"
#include "xml/xml_canon.h"

namespace vantrel {
namespace {

using Text = std::string_view;

bool canonicalize(Text xml, Text fragmentId, Text version, Text prefixList, bool withComments, std::string& out,
                  LogBase& log) {
    XmlCanon canon;
    const bool exclusive = lowerAscii(trimmed(version)) == "excl_c14n";
    canon.algorithm = exclusive ? XmlCanonAlgorithm::kExclusive : XmlCanonAlgorithm::kInclusive;
    canon.withComments = withComments;
    if (exclusive) {
        for (const std::string_view prefix : split(prefixList, ' ')) {
            if (!prefix.empty()) canon.inclusivePrefixes.emplace_back(prefix);
        }
    }
    out.clear();
    return canon.xmlCanonicalize(xml, fragmentId, 0, out, log);
}

}  // namespace

ClsXmlDSig::ClsXmlDSig() {
    tsaHttp = makeHttpFetcher();
    verifier_.finder = &systemCerts();
}

bool ClsXmlDSig::load(std::string text, LogBase& log) {
    verifier_.finder = &systemCerts();
    return verifier_.load(std::move(text), log);
}

bool ClsXmlDSig::LoadSignature(Text xml) {
    MethodFrame call(*this, "LoadSignature");
    return load(std::string(xml), call.log());
}

bool ClsXmlDSig::LoadSignatureSb(ClsStringBuilder& builder) {
    MethodFrame call(*this, "LoadSignatureSb");
    return load(std::string(builder.text.getUtf8()), call.log());
}

bool ClsXmlDSig::LoadSignatureBd(ClsBinData& bytes) {
    MethodFrame call(*this, "LoadSignatureBd");
    DataBuffer document = bytes.data;
    convertXmlToUtf8(document, call.log());
    return load(std::string(asText(document)), call.log());
}

bool ClsXmlDSig::CanonicalizeXml(Text xml, Text version, bool withComments, std::string& out) {
    MethodFrame call(*this, "CanonicalizeXml");
    return canonicalize(xml, "", version, "", withComments, out, call.log());
}

bool ClsXmlDSig::CanonicalizeFragment(Text xml, Text fragmentId, Text version, Text prefixList, bool withComments,
                                      std::string& out) {
    MethodFrame call(*this, "CanonicalizeFragment");
    call.log().LogData("fragmentId", fragmentId);
    call.log().LogData("canonicalization", version);
    call.log().LogData("prefixList", prefixList);
    return canonicalize(xml, fragmentId, version, prefixList, withComments, out, call.log());
}

Ref<ClsXml> ClsXmlDSig::GetKeyInfo() {
    MethodFrame call(*this, "GetKeyInfo");
    TreeNode* const keyInfo = verifier_.getKeyInfo(call.log());
    return keyInfo ? makeRef<ClsXml>(XmlHandle(*keyInfo)) : nullptr;
}

bool ClsXmlDSig::ReferenceUri(int index, std::string& out) {
    MethodFrame call(*this, "ReferenceUri");
    const std::optional<std::string> uri = verifier_.referenceUri(index);
    out = uri.value_or("");
    return uri.has_value();
}

bool ClsXmlDSig::IsReferenceExternal(int index) {
    MethodFrame call(*this, "IsReferenceExternal");
    return verifier_.isReferenceExternal(index);
}

bool ClsXmlDSig::SetPublicKey(ClsPublicKey& key) {
    MethodFrame call(*this, "SetPublicKey");
    return verifier_.setPublicKey(key.key, call.log());
}

bool ClsXmlDSig::SetHmacKey(Text key, Text encoding) {
    MethodFrame call(*this, "SetHmacKey");
    DataBuffer bytes;
    bytes.setSecure();
    _clsEncode decoder(encoding.empty() ? "base64" : encoding);
    const bool decoded = decoder.decodeToBinary(key, bytes, false, call.log());
    verifier_.setHmacKey(std::move(bytes));
    return decoded;
}

Ref<ClsPublicKey> ClsXmlDSig::GetPublicKey() {
    MethodFrame call(*this, "GetPublicKey");
    std::vector<_vnPublicKey> keys = verifier_.candidateKeys(true, call.log());
    if (keys.empty()) return nullptr;
    return makeRef<ClsPublicKey>(std::move(keys.front()));
}

bool ClsXmlDSig::GetCerts(ClsStringArray& out) {
    MethodFrame call(*this, "GetCert");
    std::vector<std::string> certificates;
    const bool complete = verifier_.certificates(certificates, call.log());
    for (const std::string& certificate : certificates) out.appendUtf8(certificate);
    return call.finish(complete);
}

void ClsXmlDSig::SetHttpObj(ClsHttp& http) {
    MethodFrame call(*this, "SetHttpObj");
    tsaHttp = makeHttpFetcher(http);
}

bool ClsXmlDSig::SetRefDataFile(int index, Text path) {
    MethodFrame call(*this, "SetRefDataFile");
    DSigRefExternalData* const record = verifier_.getExtRef(index, true, call.log());
    if (!record) return false;
    record->path = path;
    record->data.clear();
    return call.finish(true);
}

bool ClsXmlDSig::SetRefDataSb(int index, ClsStringBuilder& builder, Text charset) {
    MethodFrame call(*this, "SetRefDataSb");
    DSigRefExternalData* const record = verifier_.getExtRef(index, true, call.log());
    if (!record) return call.finish(false);
    record->path.clear();
    record->data = textToCharset(builder.text.getUtf8(), charset.empty() ? "utf-8" : charset);
    return call.finish(true);
}

bool ClsXmlDSig::SetRefDataBd(int index, ClsBinData& bytes) {
    MethodFrame call(*this, "SetRefDataBd");
    DSigRefExternalData* const record = verifier_.getExtRef(index, true, call.log());
    if (!record) return call.finish(false);
    record->path.clear();
    record->data = bytes.data;
    return call.finish(true);
}

bool ClsXmlDSig::VerifyReferenceDigest(int index) {
    MethodFrame call(*this, "VerifyReferenceDigest");
    return call.finish(verifier_.verifyReferenceDigest(index, call.log()));
}

bool ClsXmlDSig::VerifySignature(bool verifyReferenceDigests) {
    MethodFrame call(*this, "VerifySignature");
    verifier_.verifyEncapsulatedTimeStamp = call.log().hasUncommonOption("VerifyEncapsulatedTimeStamp");
    return call.finish(verifier_.verifySignature(verifyReferenceDigests, call.log()));
}

bool ClsXmlDSig::AddEncapsulatedTimeStamp(ClsJsonObject& settings, ClsStringBuilder& out) {
    MethodFrame call(*this, "AddEncapsulatedTimeStamp");
    out.text.clear();
    if (verifier_.hasEncapsulatedTimeStamp(call.log())) return call.fail("Already has an EncapsulatedTimeStamp.");
    std::string signedText;
    if (!verifier_.addEncapsulatedTimeStamp(settings, *this, signedText, call.progress(), call.log())) {
        return call.finish(false);
    }
    (void)out.SetString(signedText);
    return call.finish(true);
}

bool ClsXmlDSig::HasEncapsulatedTimeStamp() {
    MethodFrame call(*this, "HasEncapsulatedTimeStamp");
    return verifier_.hasEncapsulatedTimeStamp(call.log());
}

}  // namespace vantrel
