// The CMS verification methods of Ravar2, and what can be asked about the signers afterwards.
#include "api/crypto/cls_ravar2.h"
#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_chain.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/file_io.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "frame/method_frame.h"
#include "fs/io/file_source.h"
#include "pki/pkcs/pkcs7.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr std::string_view kPemBegin = "-----BEGIN PKCS7-----";
constexpr std::string_view kPemEnd = "-----END PKCS7-----";
// So much of a message is looked at to tell base64 from DER.
constexpr size_t kSniffedSize = 20000;

std::string withoutArmour(std::string_view pem) {
    std::string text(pem);
    if (replaceFirstOccurance(text, kPemBegin, "")) chopAtSubstr(text, kPemEnd);
    return text;
}

DataBuffer decodeMisplacedBase64(std::string_view text, std::string_view what, LogBase& log) {
    log.LogInfo(std::string(what) + " file contains only 7bit bytes, perhaps this is Base64 encoded data?");
    DataBuffer der = decodeBase64(text);
    log.LogDataLong("NumBytesAfterBase64Decoding", der.size());
    return der;
}

bool loadSignature(Pkcs7& message, ByteView der, SystemCerts& sysCerts, LogBase& log) {
    if (log.hasUncommonOption("MsLegacyVerify")) log.LogInfo("MsLegacyVerify has no effect on this platform.");
    return message.loadPkcs7Der(der, {.bareContentType = CmsType::SignedData, .sysCerts = &sysCerts}, log) ||
           log.fail("Failed to create PKCS7 from DER.");
}

// Whether content is handed out although its signature failed.
bool alwaysExtracts(const LogBase& log) {
    return log.hasUncommonOption("CMS_ALWAYS_EXTRACT");
}

}  // namespace

bool ClsRavar2::SetVerifyCert(ClsCert& cert) {
    MethodFrame call(*this, "SetVerifyCert");
    return call.finish(mergeSysCerts(cert, log()));
}

bool ClsRavar2::verifyDetachedSignature2(Pkcs7_SignedData::Content content, ByteView signature) {
    clearLastSigningCertInfo(log());
    if (signature.empty()) return log().fail("Signature is empty");
    Pkcs7 message;
    if (!loadSignature(message, signature, systemCerts(), log())) return false;
    const bool verified = message.verifyDetachedSignature(content, *this, systemCerts(), log());
    setLastSigningCertInfo(message, log());
    return verified;
}

bool ClsRavar2::verifyText(Text text, ByteView signature) {
    DataBuffer content;
    if (textToBytes(text, content)) return verifyDetachedSignature2(content.view(), signature);
    clearLastSigningCertInfo(log());
    return false;
}

bool ClsRavar2::verifyFile(Text path, Text sigPath, SignatureFile form) {
    DataBuffer signature;
    _vnFileDataSource source;
    if (!loadFileUtf8(sigPath, signature, log()) || !source.openDataSourceFile(path, log())) {
        clearLastSigningCertInfo(log());
        return false;
    }
    if (form == SignatureFile::DerOrBase64 && is7bit(signature.text())) {
        signature = decodeMisplacedBase64(signature.text(), "Signature", log());
    }
    return verifyDetachedSignature2(&source, signature);
}

bool ClsRavar2::VerifyBytes(ByteView data, ByteView signature) {
    MethodFrame call(*this, "VerifyBytes");
    return call.finish(verifyDetachedSignature2(data, signature));
}

bool ClsRavar2::VerifyBytesENC(ByteView data, Text encodedSig) {
    MethodFrame call(*this, "VerifyBytesENC");
    return call.finish(verifyDetachedSignature2(data, decoded(encodedSig)));
}

bool ClsRavar2::VerifyString(Text text, ByteView signature) {
    MethodFrame call(*this, "VerifyString");
    return call.finish(verifyText(text, signature));
}

bool ClsRavar2::VerifyStringENC(Text text, Text encodedSig) {
    MethodFrame call(*this, "VerifyStringENC");
    return call.finish(verifyText(text, decoded(encodedSig)));
}

bool ClsRavar2::VerifySbENC(ClsStringBuilder& source, Text encodedSig) {
    MethodFrame call(*this, "VerifySbENC");
    return call.finish(verifyText(source.text, decoded(encodedSig)));
}

bool ClsRavar2::VerifyBdENC(ClsBinData& source, Text encodedSig) {
    MethodFrame call(*this, "VerifyBdENC");
    return call.finish(verifyDetachedSignature2(source.data.view(), decoded(encodedSig)));
}

bool ClsRavar2::VerifyDetachedSignature(Text inPath, Text sigPath) {
    MethodFrame call(*this, "VerifyDetachedSignature");
    return call.finish(verifyFile(inPath, sigPath, SignatureFile::Der));
}

bool ClsRavar2::VerifyP7S(Text inPath, Text p7sPath) {
    MethodFrame call(*this, "VerifyP7S");
    return call.finish(verifyFile(inPath, p7sPath, SignatureFile::DerOrBase64));
}

bool ClsRavar2::verifyOpaqueSignature(ByteView signedMessage, DataBuffer& content) {
    LogContextExitor context(log(), "verifyOpaqueSignature");
    clearLastSigningCertInfo(log());
    if (signedMessage.empty()) return log().fail("No input data to verify");
    DataBuffer der;
    if (is7bit(asText(signedMessage).substr(0, kSniffedSize))) {
        std::string text(asText(signedMessage));
        replaceFirstOccurance(text, kPemBegin, "");
        replaceFirstOccurance(text, kPemEnd, "");
        der = decodeMisplacedBase64(text, "Input", log());
        signedMessage = der;
    }
    Pkcs7 message;
    if (!loadSignature(message, signedMessage, systemCerts(), log())) return false;
    const bool verified = message.verifyOpaqueSignature(content, *this, systemCerts(), log());
    setLastSigningCertInfo(message, log());
    return verified;
}

bool ClsRavar2::verifyOpaqueText(ByteView signedMessage, std::string& out) {
    DataBuffer content;
    const bool verified = verifyOpaqueSignature(signedMessage, content);
    if (verified || alwaysExtracts(log())) charsetBytesToString(content, out);
    return verified;
}

bool ClsRavar2::OpaqueVerifyBytes(ByteView p7m, DataBuffer& out) {
    MethodFrame call(*this, "OpaqueVerifyBytes");
    return call.finish(verifyOpaqueSignature(p7m, out));
}

bool ClsRavar2::OpaqueVerifyBytesENC(Text encodedP7m, DataBuffer& out) {
    MethodFrame call(*this, "OpaqueVerifyBytesENC");
    return call.finish(verifyOpaqueSignature(decoded(withoutArmour(encodedP7m)), out));
}

bool ClsRavar2::OpaqueVerifyString(ByteView p7m, std::string& out) {
    MethodFrame call(*this, "OpaqueVerifyString");
    return call.finish(verifyOpaqueText(p7m, out));
}

bool ClsRavar2::OpaqueVerifyStringENC(Text encodedP7m, std::string& out) {
    MethodFrame call(*this, "OpaqueVerifyStringENC");
    const bool verified = verifyOpaqueText(decoded(withoutArmour(encodedP7m)), out);
    if (!verified && !alwaysExtracts(log())) log().LogError("Failed to verify opaque signature.");
    return call.finish(verified);
}

bool ClsRavar2::OpaqueVerifyBd(ClsBinData& binData) {
    MethodFrame call(*this, "OpaqueVerifyBd");
    DataBuffer content;
    const bool verified = verifyOpaqueSignature(binData.data, content);
    if (verified || (alwaysExtracts(log()) && !content.empty())) binData.data = std::move(content);
    return call.finish(verified);
}

bool ClsRavar2::VerifyP7M(Text p7mPath, Text outPath) {
    MethodFrame call(*this, "VerifyP7M");
    DataBuffer message;
    if (!loadFileUtf8(p7mPath, message, log())) {
        clearLastSigningCertInfo(log());
        return call.finish(false);
    }
    DataBuffer content;
    const bool verified = verifyOpaqueSignature(message, content);
    const bool hasResult = verified || (alwaysExtracts(log()) && !content.empty());
    return call.finish(hasResult && writeFileUtf8(outPath, content, log()) && verified);
}

Ref<ClsCert> ClsRavar2::GetSignerCert(int index) {
    MethodFrame call(*this, "GetSignerCert");
    return call.finish(ClsCert::createFromCert(getSignerCert(index, log()), log(), &systemCerts()));
}

Ref<ClsCert> ClsRavar2::GetLastCert() {
    MethodFrame call(*this, "GetLastCert");
    return call.finish(ClsCert::createFromCert(getSignerCert(0, log()), log(), &systemCerts()));
}

Ref<ClsCertChain> ClsRavar2::GetSignerCertChain(int index) {
    MethodFrame call(*this, "GetSignerCertChain");
    std::optional<CertList> chain = getSignerCertChain(index, systemCerts(), log());
    return call.finish(chain ? makeRef<ClsCertChain>(std::move(*chain)) : nullptr);
}

bool ClsRavar2::HasSignatureSigningTime(int index) {
    const MethodFrame call(*this, "HasSignatureSigningTime");
    return hasSignatureSigningTime(index, log());
}

bool ClsRavar2::GetSignatureSigningTimeStr(int index, std::string& out) {
    MethodFrame call(*this, "GetSignatureSigningTimeStr");
    const std::optional<VantrelSysTime> time = getSignatureSigningTime(index, log());
    if (time) out = formatRfc822Date(*time);
    return call.finish(time.has_value());
}

bool ClsRavar2::GetSignedAttributes(int signerIndex, ClsBinData& pkcs7, ClsStringBuilder& json) {
    MethodFrame call(*this, "GetSignedAttributes");
    std::string text;
    const bool found = getSignedAttributes(signerIndex, pkcs7.data, text, log());
    json.text.appendUtf8(text);
    return call.finish(found);
}

bool ClsRavar2::Pkcs7ExtractDigest(int signerIndex, Text pkcs7, std::string& out) {
    MethodFrame call(*this, "Pkcs7ExtractDigest");
    const DataBuffer der = decoded(pkcs7);
    Pkcs7 message;
    if (!loadSignature(message, der, systemCerts(), log())) return call.finish(false);
    const Pkcs7_SignedData* signedData = message.signedData();
    if (!signedData || signerIndex < 0 || signerIndex >= std::ssize(signedData->signerInfos())) {
        return call.fail("The message has no such signer.");
    }
    const DataBuffer& signature = signedData->signerInfos()[signerIndex].signature;
    return call.finish(!signature.empty() && render(signature, out));
}

}  // namespace vantrel
