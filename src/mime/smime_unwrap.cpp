#include "mime/smime_unwrap.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "mime/media_types.h"
#include "mime/mime_parser.h"

namespace vantrel {
namespace {

constexpr int kMaxLayersOfOnePart = 30;
constexpr std::string_view kCmsExtension = ".p7m";

const std::string& nameOf(const MimeMessage2& wrapper) {
    return wrapper.contentType().name.empty() ? wrapper.getFilename() : wrapper.contentType().name;
}

// "report.pdf.p7m" holds a report.pdf and no MIME. Unless the name tells of such a document, nothing is taken.
bool takeAsDocument(MimeMessage2& document, std::string name, DataBuffer& content, LogBase& log) {
    if (name.ends_with(kCmsExtension)) shorten(name, kCmsExtension.size());
    const std::string_view type = contentTypeForFilename(name);
    if (type.empty() || containsSubstringNoCase(type, "mime")) return false;
    log.LogInfo("Unwrapped non-MIME document.");
    document.setHeaderField("Content-Type", type, log);
    document.setContentTransferEncoding("base64", log);
    document.setFilename(name, log);
    document.body = std::move(content);
    return true;
}

}  // namespace

void SmimeUnwrapper::unwrapSignedNoRecursion(MimeMessage2& part) {
    if (part.isSmimeMultipartSigned()) {
        log_.LogInfo("multipart signed...");
        unwrapMultipartSigned(part, 0);
    } else if (part.isSignedData()) {
        log_.LogInfo("signed data...");
        unwrapSignedData(part, 0);
    } else if (part.isEnvelopedData()) {
        log_.LogInfo("enveloped data...");
        unwrapMime(part, 0);
    }
}

bool SmimeUnwrapper::unwrapOneLayer(MimeMessage2& part) {
    lastLayerWasSigned_ = false;
    unwrapMime(part, 0);
    return lastLayerWasSigned_;
}

void SmimeUnwrapper::unwrapInner2(MimeMessage2& part, int depth) {
    if (part.isFromGroupWise()) log_.LogInfo("X-Mailer is GroupWise...");
    for (int layers = 0; part.isSmimeMultipartSigned() || part.isPkcs7Mime(); ++layers) {
        Outcome outcome;
        if (layers == kMaxLayersOfOnePart || depth > kMaxMimeDepth) {
            info_.sawSecurityLayer = true;
            outcome = rejectSignature("The message has too many layers.");
        } else if (part.isSmimeMultipartSigned()) {
            log_.LogInfo("Unwrapping multipart/signed...");
            outcome = unwrapMultipartSigned(part, depth);
        } else if (part.isEnvelopedData()) {
            log_.LogInfo("Unwrapping enveloped data...");
            log_.LogInfo("Unwrapping enveloped (encrypted or signed)...");
            outcome = unwrapMime(part, depth);
        } else {
            log_.LogInfo("Unwrapping signed data...");
            outcome = unwrapSignedData(part, depth);
        }
        if (outcome != Outcome::unwrapped) return;
    }
    if (options_.stopAtMixed && part.isMultipartMixed()) return;
    for (const MimePartPtr& child : part.parts) unwrapInner2(*child, depth + 1);
}

bool SmimeUnwrapper::checkLayout(const MimeMessage2& multipartSigned) {
    if (multipartSigned.parts.size() != 2) {
        rejectSignature("unwrap multipart/signed: number of parts is not equal to 2");
        log_.LogDataLong("num_parts", multipartSigned.parts.size());
        return false;
    }
    const MimeMessage2& signature = *multipartSigned.parts[1 - signedContentIndex(multipartSigned)];
    if (signature.isPkcs7Signature()) return true;
    rejectSignature("unwrap multipart/signed: unexpected content type");
    log_.LogData("content_type", signature.getContentType());
    return false;
}

SmimeUnwrapper::Outcome SmimeUnwrapper::unwrapMultipartSigned(MimeMessage2& part, int depth) {
    ++info_.numSigned;
    info_.sawSecurityLayer = true;
    if (!checkLayout(part)) return Outcome::failed;
    const size_t contentIndex = signedContentIndex(part);
    const MimePartPtr content = part.parts[contentIndex];
    const MimePartPtr signature = part.parts[1 - contentIndex];

    Pkcs7 message;
    if (!load(message, *signature, CmsType::SignedData)) return rejectSignature("Failed to create PKCS7 from DER.");
    // A part that was not parsed has no signed text, and must not pass for an empty one.
    const bool valid = !content->rawBytes.empty() &&
                       message.verifyDetachedSignature(content->rawBytes.view(), cades_, sysCerts_, log_);
    recordSigners(message);
    // What the content unwraps to may hold further signed texts, which would all be held at once down the walk.
    content->rawBytes.clear();

    unwrapInner2(*content, depth + 1);
    part.takeUnwrappedContent(*content, log_);
    return valid ? Outcome::walked : rejectSignature("Failed to verify detached digital signature");
}

SmimeUnwrapper::Outcome SmimeUnwrapper::unwrapSignedData(MimeMessage2& part, int depth) {
    info_.sawSecurityLayer = true;
    Pkcs7 message;
    const bool loaded = load(message, part, CmsType::SignedData);
    if (message.type() == CmsType::EnvelopedData) {
        log_.LogInfo("This is not actually signed-data.  Auto-recovering to try unenveloping...");
        return unwrapMime(part, depth);
    }
    ++info_.numSigned;
    if (!loaded) return rejectSignature("Failed to create PKCS7 from DER..");
    if (!message.signedData()) return rejectSignature("Do not have PKCS7_SIGNED_DATA.");

    DataBuffer text;
    const bool valid = verifyOpaque(message, text);
    MimeMessage2 content;
    const bool isDocument = nameOf(part).ends_with(kCmsExtension) && takeAsDocument(content, nameOf(part), text, log_);
    if (!isDocument && !loadMimeComplete(content, text.text(), {.textMode = true, .depth = depth}, log_)) {
        return rejectSignature("The signed content is not MIME.");
    }
    part.takeUnwrappedContent(content, log_);
    return valid ? Outcome::unwrapped : rejectSignature("Failed to verify signature (Unwrap Signed Data)");
}

SmimeUnwrapper::Outcome SmimeUnwrapper::unwrapMime(MimeMessage2& part, int depth) {
    info_.sawSecurityLayer = true;
    Pkcs7 message;
    if (!load(message, part, CmsType::EnvelopedData) || (!message.signedData() && !message.envelopedData())) {
        log_.LogError("Not PKCS7 DER");
        info_.decryptOk = false;
        return Outcome::failed;
    }
    const bool isSigned = lastLayerWasSigned_ = message.signedData() != nullptr;
    if (isSigned ? options_.noVerify : options_.noDecrypt) return Outcome::left;

    ++(isSigned ? info_.numSigned : info_.numEncrypted);
    DataBuffer content;
    if (isSigned ? verifyOpaque(message, content) : decrypt(message, content)) {
        log_.LogDataLong("unenvelopedDataSize", content.size());
        if (replaceWithUnwrapped(part, std::move(content), depth)) return Outcome::unwrapped;
    }
    log_.LogError("Failed to unenvelope message");
    (isSigned ? info_.signaturesValid : info_.decryptOk) = false;
    return Outcome::failed;
}

bool SmimeUnwrapper::verifyOpaque(Pkcs7& message, DataBuffer& content) {
    const bool valid = message.verifyOpaqueSignature(content, cades_, sysCerts_, log_);
    recordSigners(message);
    return valid;
}

bool SmimeUnwrapper::decrypt(const Pkcs7& message, DataBuffer& content) {
    Ref<Certificate> recipient = message.unEnvelopeEncrypted(sysCerts_, content, log_);
    if (!recipient) return false;
    log_.LogData("cert_issuer", recipient->getIssuerDN(log_));
    log_.LogData("cert_subject", recipient->getSubjectDN(log_));
    info_.decryptCerts.push_back(std::move(recipient));
    return true;
}

bool SmimeUnwrapper::replaceWithUnwrapped(MimeMessage2& part, DataBuffer content, int depth) {
    MimeMessage2 inner;
    const bool isDocument = takeAsDocument(inner, nameOf(part), content, log_);
    if (!isDocument && !loadMimeComplete(inner, content.text(), {.depth = depth}, log_)) return false;
    if (inner.isSignedData() && !options_.noVerify && depth < kMaxMimeDepth) unwrapSignedData(inner, depth + 1);
    part.takeUnwrappedContent(inner, log_);
    return true;
}

bool SmimeUnwrapper::load(Pkcs7& message, const MimeMessage2& part, CmsType expected) {
    return message.loadPkcs7Der(part.body, {.bareContentType = expected, .sysCerts = &sysCerts_}, log_);
}

void SmimeUnwrapper::recordSigners(const Pkcs7& message) {
    if (!message.signedData()) return;
    const std::vector<FoundSigner>& found = message.signedData()->foundSigners();
    info_.signers.insert(info_.signers.end(), found.begin(), found.end());
}

SmimeUnwrapper::Outcome SmimeUnwrapper::rejectSignature(std::string_view reason) {
    log_.LogError(reason);
    info_.signaturesValid = false;
    return Outcome::failed;
}

}  // namespace vantrel
