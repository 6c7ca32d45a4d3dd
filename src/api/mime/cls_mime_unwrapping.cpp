// Verifying and decrypting, the certificates for that, and what was found.
#include "api/mime/cls_mime.h"
#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_chain.h"
#include "api/pubkey/cls_private_key.h"
#include "core/file_io.h"
#include "core/item_at.h"
#include "frame/method_frame.h"
#include "pki/pkcs/pfx_source.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

// Where there was no such layer the fields are removed, or a sender could write the verdict on their own message.
void addResultFields(MimeMessage2& part, const UnwrapInfo& found, LogBase& log) {
    const auto report = [&](std::string_view countField, size_t count, std::string_view verdictField, bool verdict) {
        part.setHeaderField(countField, count == 0 ? "" : std::to_string(count), log);
        part.setHeaderField(verdictField, count == 0 ? "" : (verdict ? "yes" : "no"), log);
    };
    report("X-NumPartsSigned", found.numSigned, "X-SignaturesValid", found.signaturesValid);
    report("X-NumPartsEncrypted", found.numEncrypted, "X-Decrypted", found.decryptOk);
}

void logResults(const UnwrapInfo& found, LogBase& log) {
    const bool wasSigned = found.numSigned != 0;
    const bool wasEncrypted = found.numEncrypted != 0;
    if (wasSigned) {
        log.LogInfo(wasEncrypted ? "This message was signed and encrypted"
                                 : "This message was signed, but not encrypted");
    } else if (wasEncrypted) {
        log.LogInfo("This message was encrypted, but not signed");
    }
    if (!found.signaturesValid) log.LogError("Not all signatures were valid");
    if (found.signaturesValid && wasSigned) log.LogInfo("All signatures are valid");
    if (!found.decryptOk) log.LogError("Not all data was decrypted");
    if (found.decryptOk && wasEncrypted) log.LogInfo("All data successfully decrypted");
    if (wasSigned) log.LogDataLong("num_parts_signed", found.numSigned);
    if (wasEncrypted) log.LogDataLong("num_parts_encrypted", found.numEncrypted);
}

template <class Item>
const Item* loggedItemAt(const std::vector<Item>& list, int index, LogBase& log) {
    log.LogDataLong("index", index);
    return itemAt(list, index);
}

}  // namespace

SmimeUnwrapper ClsMime::startUnwrapping(UnwrapOptions options) {
    results_ = {};
    return {options, *this, systemCerts(), results_, log()};
}

bool ClsMime::Verify() {
    MethodFrame call(*this, "Verify");
    MimeMessage2& part = findMyPart();
    startUnwrapping({.noDecrypt = true}).unwrapSignedNoRecursion(part);
    if (results_.numSigned == 0) return call.fail("Not a signed message");
    return call.finish(results_.signaturesValid);
}

bool ClsMime::UnwrapSecurity() {
    MethodFrame call(*this, "UnwrapSecurity");
    MimeMessage2& part = findMyPart();
    startUnwrapping({.stopAtMixed = false}).unwrapAllLayers(part);
    if (UnwrapExtras) addResultFields(part, results_, call.log());
    logResults(results_, call.log());
    unwrapped_ = true;
    return call.finish(results_.signaturesValid && results_.decryptOk);
}

bool ClsMime::decryptMime() {
    MimeMessage2& part = findMyPart();
    if (startUnwrapping({.noVerify = true}).unwrapOneLayer(part)) {
        log().LogInfo("This was really an opaqued signed message.");
        return log().fail("Not an enveloped message");
    }
    if (results_.numEncrypted == 0) return log().fail("Not an encrypted message");
    return results_.decryptOk;
}

bool ClsMime::Decrypt() {
    MethodFrame call(*this, "Decrypt");
    return call.finish(decryptMime());
}

bool ClsMime::decryptUsing(ClsCert& cert) {
    const Ref<Certificate> recipient = takeCert(cert);
    return recipient && systemCerts().addCertificate(recipient, log()) && decryptMime();
}

bool ClsMime::DecryptUsingCert(ClsCert& cert) {
    MethodFrame call(*this, "DecryptUsingCert");
    return call.finish(decryptUsing(cert));
}

bool ClsMime::decryptUsingPfx(ByteView pfx, std::string_view password) {
    LogContextExitor context(log(), "decryptUsingPfx");
    return addPfxSource(systemCerts(), pfx, password, log()) && decryptMime();
}

bool ClsMime::DecryptUsingPfxData(ByteView pfx, std::string_view password) {
    MethodFrame call(*this, "DecryptUsingPfxData");
    return call.finish(decryptUsingPfx(pfx, password));
}

bool ClsMime::DecryptUsingPfxFile(std::string_view path, std::string_view password) {
    MethodFrame call(*this, "DecryptUsingPfxFile");
    log().LogData("pfxPath", path);
    DataBuffer pfx;
    pfx.setSecure();
    return call.finish(loadFileUtf8(path, pfx, log()) && decryptUsingPfx(pfx, password));
}

bool ClsMime::Decrypt2(ClsCert& cert, ClsPrivateKey& key) {
    MethodFrame call(*this, "Decrypt2");
    if (cert.setPrivateKey(key.key, call.log())) return call.finish(decryptUsing(cert));
    mergeSysCerts(cert, call.log());
    return call.finish(false);
}

bool ClsMime::addLookupCert(Text method, ClsCert& cert) {
    MethodFrame call(*this, method);
    return call.finish(mergeSysCerts(cert, call.log()));
}

Ref<ClsCert> ClsMime::FindIssuer(ClsCert& cert) {
    MethodFrame call(*this, "FindIssuer");
    const Ref<Certificate> subject = takeCert(cert);
    if (!subject) return call.finish(Ref<ClsCert>());
    call.log().LogData("subjectDN", subject->getSubjectDN(call.log()));
    return call.finish(cert.findIssuer2(systemCerts(), call.log()));
}

Ref<ClsCert> ClsMime::GetSignerCert(int index) {
    MethodFrame call(*this, "GetSignerCert");
    const FoundSigner* signer = loggedItemAt(results_.signers, index, call.log());
    if (!signer) return call.fail("Index out of range.");
    return call.finish(ClsCert::createFromCert(signer->certificate, call.log(), &systemCerts()));
}

Ref<ClsCert> ClsMime::GetEncryptCert(int index) {
    MethodFrame call(*this, "GetEncryptCert");
    const Ref<Certificate>* recipient = loggedItemAt(results_.decryptCerts, index, call.log());
    if (!recipient) return call.fail("Index out of range.");
    return call.finish(ClsCert::createFromCert(*recipient, call.log(), &systemCerts()));
}

Ref<ClsCertChain> ClsMime::GetSignerCertChain(int index) {
    MethodFrame call(*this, "GetSignerCertChain");
    const FoundSigner* signer = loggedItemAt(results_.signers, index, call.log());
    if (!signer) return call.fail("No signer cert at the given index.");
    return call.finish(ClsCertChain::constructCertChain(signer->certificate, systemCerts(), true, true, call.log()));
}

std::optional<ClsMime::Text> ClsMime::signingTime(int index) {
    const FoundSigner* signer = loggedItemAt(results_.signers, index, log());
    if (!signer) return log().fail("Index out of range.");
    if (signer->signingTime.empty()) return log().fail("No timestamp included in digital signature.");
    log().LogData("timestamp", signer->signingTime);
    return signer->signingTime;
}

bool ClsMime::HasSignatureSigningTime(int index) {
    MethodFrame call(*this, "HasSignatureSigningTime");
    const bool hasTime = signingTime(index).has_value();
    call.log().LogDataBool("hasSignatureTimestamp", hasTime);
    return hasTime;
}

bool ClsMime::GetSignatureSigningTimeStr(int index, std::string& out) {
    MethodFrame call(*this, "GetSignatureSigningTimeStr");
    const std::optional<Text> digits = signingTime(index);
    const std::optional<VantrelSysTime> time = digits ? VantrelSysTime::fromAsnUtcTime(*digits) : std::nullopt;
    if (time) out = formatRfc822Date(*time);
    return call.finish(time.has_value());
}

}  // namespace vantrel
