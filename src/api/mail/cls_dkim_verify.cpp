#include "api/mail/cls_dkim.h"
#include "api/text/cls_bin_data.h"
#include "core/file_io.h"
#include "frame/method_frame.h"
#include "mail/dkim/header_fields.h"

namespace vantrel {
namespace {

int countSignatures(ByteView mime, std::string_view fieldName) {
    return countHeaderFields(scannedText(mime), fieldName);
}

}  // namespace

bool ClsDkim::verify(Text method, Scheme scheme, int index, DataBuffer& message) {
    MethodFrame call(*this, method);
    const bool verified = scheme == Scheme::Dkim ? verifyDkimSig(index, message, keys_, verifyInfo_, call.log())
                                                 : verifyDomainKeySig(index, message, keys_, verifyInfo_, call.log());
    return call.finish(verified);
}

bool ClsDkim::DkimVerify(int index, ClsBinData& binData) {
    return verify("DkimVerify", Scheme::Dkim, index, binData.data);
}

bool ClsDkim::DomainKeyVerify(int index, ClsBinData& binData) {
    return verify("DomainKeyVerify", Scheme::DomainKeys, index, binData.data);
}

bool ClsDkim::VerifyDkimSignature(int index, ByteView mime) {
    DataBuffer message(mime);
    return verify("VerifyDkimSignature", Scheme::Dkim, index, message);
}

bool ClsDkim::VerifyDomainKeySignature(int index, ByteView mime) {
    DataBuffer message(mime);
    return verify("VerifyDomainKeySignature", Scheme::DomainKeys, index, message);
}

int ClsDkim::NumDkimSignatures(ByteView mime) {
    MethodFrame call(*this, "NumDkimSignatures");
    return countSignatures(mime, "DKIM-Signature");
}

int ClsDkim::NumDkimSigs(ClsBinData& binData) {
    MethodFrame call(*this, "NumDkimSigs");
    return countSignatures(binData.data.view(), "DKIM-Signature");
}

int ClsDkim::NumDomainKeySignatures(ByteView mime) {
    MethodFrame call(*this, "NumDomainKeySignatures");
    return countSignatures(mime, "DomainKey-Signature");
}

int ClsDkim::NumDomainKeySigs(ClsBinData& binData) {
    MethodFrame call(*this, "NumDomainKeySigs");
    return countSignatures(binData.data.view(), "DomainKey-Signature");
}

bool ClsDkim::LoadPublicKey(Text selector, Text domain, Text publicKey) {
    MethodFrame call(*this, "LoadPublicKey");
    return call.finish(keys_.addPublicKey(selector, domain, asBytes(publicKey), call.log()));
}

bool ClsDkim::LoadPublicKeyFile(Text selector, Text domain, Text path) {
    MethodFrame call(*this, "LoadPublicKeyFile");
    DataBuffer bytes;
    return call.finish(loadFileUtf8(path, bytes, call.log()) &&
                       keys_.addPublicKey(selector, domain, bytes.view(), call.log()));
}

bool ClsDkim::PrefetchPublicKey(Text selector, Text domain) {
    MethodFrame call(*this, "PrefetchPublicKey");
    return call.finish(keys_.prefetchPublicKey(selector, domain, call.log()));
}

}  // namespace vantrel
