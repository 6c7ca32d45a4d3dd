// The CMS signing methods of Ravar2.
#include "api/crypto/cls_ravar2.h"
#include "api/http/client_fetcher.h"
#include "api/http/cls_http.h"
#include "api/pki/cls_cert.h"
#include "api/pubkey/cls_private_key.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/file_io.h"
#include "crypto/hash/hash.h"
#include "frame/method_frame.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"
#include "json/itida.h"
#include "pki/pkcs/cms_signing.h"
#include "pki/store/store_keys.h"

namespace vantrel {
namespace {

constexpr std::string_view kNoSigner = "No signing certificate(s) has been set.";

bool deliver(std::optional<DataBuffer> signature, DataBuffer& out) {
    if (signature) out = std::move(*signature);
    return signature.has_value();
}

std::string_view signingContext(CmsContent placement) {
    return placement == CmsContent::Attached ? "createOpaqueSignature" : "createDetachedSignature2";
}

}  // namespace

bool ClsRavar2::appendSigningCert(ClsCert& cert) {
    return vantrel::appendSigningCert(*this, cert, signingCerts_, log());
}

bool ClsRavar2::SetSigningCert(ClsCert& cert) {
    MethodFrame call(*this, "SetSigningCert");
    signingCerts_.clear();
    return call.finish(appendSigningCert(cert));
}

bool ClsRavar2::SetSigningCert2(ClsCert& cert, ClsPrivateKey& privateKey) {
    MethodFrame call(*this, "SetSigningCert2");
    signingCerts_.clear();
    return call.finish(cert.setPrivateKey(privateKey.key, log()) && appendSigningCert(cert));
}

void ClsRavar2::SetTsaHttpObj(ClsHttp& http) {
    MethodFrame call(*this, "SetTsaHttpObj");
    tsaHttp = makeHttpFetcher(http);
    tsaCerts = Ref(&http.systemCerts());
}

bool ClsRavar2::AddSigningCert(ClsCert& cert) {
    MethodFrame call(*this, "AddSigningCert");
    return call.finish(appendSigningCert(cert));
}

void ClsRavar2::ClearSigningCerts() {
    const MethodFrame call(*this, "ClearSigningCerts");
    signingCerts_.clear();
}

// ICP-Brasil wants no chain in a message that carries its content.
CmsSigning ClsRavar2::signingChoices(CmsContent placement, MethodFrame& call) {
    const bool omitsChain = placement == CmsContent::Attached && signingAttrsHaveIcpBrasil();
    return {*this, systemCerts(), call.progress(), hashId_, usePss_, IncludeCertChain && !omitsChain};
}

bool ClsRavar2::signsItidaForm(CmsContent placement) const {
    return placement == CmsContent::Detached && cmsOption("CanonicalizeITIDA");
}

std::optional<DataBuffer> ClsRavar2::signBytes(ByteView content, CmsContent placement, MethodFrame& call) {
    LogContextExitor context(log(), signingContext(placement));
    if (signingCerts_.empty()) return log().fail(kNoSigner);
    std::optional<std::string> canonical;
    if (signsItidaForm(placement)) {
        log().LogInfo("Canonicalizing ITIDA input...");
        canonical = canonicalizeItidaJson(content, log());
        if (!canonical) return std::nullopt;
        log().LogData("canonicalizedJson", *canonical);
        content = asBytes(*canonical);
    }
    return createPkcs7Signature(content, placement, signingCerts_, signingChoices(placement, call), log());
}

std::optional<DataBuffer> ClsRavar2::signText(Text text, CmsContent placement, MethodFrame& call) {
    DataBuffer content;
    return textToBytes(text, content) ? signBytes(content, placement, call) : std::nullopt;
}

std::optional<DataBuffer> ClsRavar2::signFile(Text path, CmsContent placement, MethodFrame& call) {
    if (signingCerts_.empty()) return log().fail(kNoSigner);
    if (placement == CmsContent::Attached || signsItidaForm(placement)) {
        DataBuffer content;
        return loadFileUtf8(path, content, log()) ? signBytes(content, placement, call) : std::nullopt;
    }
    LogContextExitor context(log(), signingContext(placement));
    _vnFileDataSource source;
    if (!source.openDataSourceFile(path, log())) return std::nullopt;
    return createPkcs7Signature(source, placement, signingCerts_, signingChoices(placement, call), log());
}

std::optional<DataBuffer> ClsRavar2::cmsSignHash(ByteView hash, Text hashAlg, MethodFrame& call) {
    LogContextExitor context(log(), "cmsSignHash");
    if (hash.empty()) return log().fail("Hash to be signed is empty.");
    if (signingCerts_.empty()) return log().fail(kNoSigner);
    CmsSigning how = signingChoices(CmsContent::Detached, call);
    how.hash = _vnHash::hashId(hashAlg);
    return createPkcs7SignatureOfDigest(hash, signingCerts_, how, log());
}

bool ClsRavar2::renderSignature(const std::optional<DataBuffer>& signature, std::string& out) {
    return signature && render(*signature, out);
}

bool ClsRavar2::SignBytes(ByteView data, DataBuffer& out) {
    MethodFrame call(*this, "SignBytes");
    return call.finish(deliver(signBytes(data, CmsContent::Detached, call), out));
}

bool ClsRavar2::SignBytesENC(ByteView data, std::string& out) {
    MethodFrame call(*this, "SignBytesENC");
    return call.finish(renderSignature(signBytes(data, CmsContent::Detached, call), out));
}

bool ClsRavar2::SignString(Text text, DataBuffer& out) {
    MethodFrame call(*this, "SignString");
    return call.finish(deliver(signText(text, CmsContent::Detached, call), out));
}

bool ClsRavar2::SignStringENC(Text text, std::string& out) {
    MethodFrame call(*this, "SignStringENC");
    return call.finish(renderSignature(signText(text, CmsContent::Detached, call), out));
}

bool ClsRavar2::SignSbENC(ClsStringBuilder& source, std::string& out) {
    MethodFrame call(*this, "SignSbENC");
    return call.finish(renderSignature(signText(source.text, CmsContent::Detached, call), out));
}

bool ClsRavar2::SignBdENC(ClsBinData& source, std::string& out) {
    MethodFrame call(*this, "SignBdENC");
    return call.finish(renderSignature(signBytes(source.data, CmsContent::Detached, call), out));
}

bool ClsRavar2::SignHashENC(Text encodedHash, Text hashAlg, Text hashEncoding, std::string& out) {
    MethodFrame call(*this, "SignHashENC");
    DataBuffer hash;
    if (!_clsEncode(hashEncoding).decodeToBinary(encodedHash, hash, false, log())) {
        log().LogError("Failed to decode input.");
        log().LogData("encodedHash", encodedHash);
        log().LogData("hashEncoding", hashEncoding);
        return call.finish(false);
    }
    return call.finish(renderSignature(cmsSignHash(hash, hashAlg, call), out));
}

bool ClsRavar2::OpaqueSignBytes(ByteView data, DataBuffer& out) {
    MethodFrame call(*this, "OpaqueSignBytes");
    return call.finish(deliver(signBytes(data, CmsContent::Attached, call), out));
}

bool ClsRavar2::OpaqueSignBytesENC(ByteView data, std::string& out) {
    MethodFrame call(*this, "OpaqueSignBytesENC");
    return call.finish(renderSignature(signBytes(data, CmsContent::Attached, call), out));
}

bool ClsRavar2::OpaqueSignString(Text text, DataBuffer& out) {
    MethodFrame call(*this, "OpaqueSignString");
    return call.finish(deliver(signText(text, CmsContent::Attached, call), out));
}

bool ClsRavar2::OpaqueSignStringENC(Text text, std::string& out) {
    MethodFrame call(*this, "OpaqueSignStringENC");
    return call.finish(renderSignature(signText(text, CmsContent::Attached, call), out));
}

bool ClsRavar2::OpaqueSignBd(ClsBinData& binData) {
    MethodFrame call(*this, "OpaqueSignBd");
    return call.finish(deliver(signBytes(binData.data, CmsContent::Attached, call), binData.data));
}

std::optional<DataBuffer> ClsRavar2::signFileDetached(Text inPath, Text sigPath, MethodFrame& call) {
    if (FileSys::isSameFile(inPath, sigPath)) return log().fail("The signature would replace the file that it signs.");
    return signFile(inPath, CmsContent::Detached, call);
}

bool ClsRavar2::CreateDetachedSignature(Text inPath, Text sigPath) {
    MethodFrame call(*this, "CreateDetachedSignature");
    const std::optional<DataBuffer> signature = signFileDetached(inPath, sigPath, call);
    return call.finish(signature && writeFileUtf8(sigPath, *signature, log()));
}

bool ClsRavar2::CreateP7S(Text inPath, Text p7sPath) {
    MethodFrame call(*this, "CreateP7S");
    log().LogData("inFilename", inPath);
    log().LogData("outFilename", p7sPath);
    const std::optional<DataBuffer> signature = signFileDetached(inPath, p7sPath, call);
    if (signature) log().LogDataLong("sigSize", signature->size());
    return call.finish(signature && writeFileUtf8(p7sPath, *signature, log()));
}

bool ClsRavar2::CreateP7M(Text inPath, Text p7mPath) {
    MethodFrame call(*this, "CreateP7M");
    log().LogData("inPath", inPath);
    log().LogData("outPath", p7mPath);
    const std::optional<DataBuffer> message = signFile(inPath, CmsContent::Attached, call);
    return call.finish(message && writeFileUtf8(p7mPath, *message, log()));
}

bool ClsRavar2::CoSign(ClsBinData& cmsIn, ClsCert& cert, ClsBinData& cmsOut) {
    MethodFrame call(*this, "CoSign");
    if (!cert.certificate()) return call.fail("Certificate object was empty.");
    if (&cmsOut != &cmsIn) cmsOut.data.clear();
    const CmsSigning how = signingChoices(CmsContent::Attached, call);
    return call.finish(deliver(coSign(cmsIn.data, cert.certificate(), how, log()), cmsOut.data));
}

}  // namespace vantrel
