#include "mail/email/email_smime.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "crypto/hash/hash.h"
#include "mail/email/attachment_rules.h"
#include "mail/email/email_writer.h"
#include "mime/boundary.h"
#include "pki/pkcs/cms_signing.h"
#include "pki/pkcs/enveloped_data.h"
#include "pki/x509/system_certs.h"

namespace vantrel {
namespace {

/// The MIME text that the CMS message protects.
std::string protectedEntity(Email2& source, std::string_view dropPrefix, LogBase& log) {
    std::string text;
    assembleMimeBody(source, text, {.dropPrefix = dropPrefix, .protectedEntity = true}, log);
    return text;
}

std::string micalgOf(const Email2& source) {
    return source.contentType().micalg.empty() ? std::string("sha1") : source.contentType().micalg;
}

Ref<Certificate> signingCertificate(Email2& source, const SmimeSigning& how, bool detached, LogBase& log) {
    const std::string& from = source.getFromAddress();
    if (detached) log.LogData("fromEmailAddress", from);
    EmailCommon& common = *source.common();
    if (common.signingCert) {
        if (detached) log.LogInfo("Using pre-specified certificate.");
        return common.signingCert;
    }
    if (detached) log.LogInfo("Searching for certificate based on email address..");
    if (Ref<Certificate> found = how.certs.findByEmailAddr(from, log)) {
        common.signingCert = found;
        return found;
    }
    log.LogError(detached ? "Failed to find certificate for detached digital signature"
                          : "Failed to find certificate for digital signature");
    log.LogData("email_address", from);
    return nullptr;
}

std::optional<DataBuffer> sign(Email2& source, std::string_view content, const Ref<Certificate>& signer,
                               const SmimeSigning& how, bool detached, LogBase& log) {
    log.LogData("micalg", source.contentType().micalg);
    const CmsSigning cms{.cades = how.cades,
                         .sysCerts = how.certs,
                         .progress = how.progress,
                         .hash = _vnHash::hashNameToId(source.contentType().micalg),
                         .usePss = how.usePss,
                         .includeCertChain = how.embedCertChain,
                         .includeRootCert = how.includeRootCert};
    auto der = createPkcs7Signature(asBytes(content), detached ? CmsContent::Detached : CmsContent::Attached, {signer},
                                    cms, log);
    if (!der) log.LogError("Failed to create digitally signed email.");
    return der;
}

/// A new message with the source's top-level state and a body of CMS DER.
Email2Ptr pkcs7MimeRoot(Email2& source, std::string_view smimeType, bool withMicalg, std::string_view attachFilename,
                        DataBuffer der, LogBase& log) {
    Email2Ptr root = Email2::createNewEmail(source.common());
    root->copyHeaderFrom(source);
    root->setDisposition("attachment", &attachFilename, log);
    root->setTransferEncoding("base64", log);
    _vnContentType& type = root->mutableContentType();
    type = _vnContentType{};
    type.contentType = "application/pkcs7-mime";
    type.name = "smime.p7m";
    if (withMicalg) type.micalg = micalgOf(source);
    type.smimeType = smimeType;
    root->rewriteContentTypeHeader(log);
    root->setBodyDb(std::move(der));
    return root;
}

}  // namespace

Email2Ptr createSignedData(Email2& source, const SmimeSigning& how, LogBase& log) {
    if (!source.common()) return nullptr;
    const std::string content = protectedEntity(source, {}, log);
    const Ref<Certificate> signer = signingCertificate(source, how, false, log);
    if (!signer) return nullptr;
    auto der = sign(source, content, signer, how, false, log);
    if (!der) return nullptr;
    return pkcs7MimeRoot(source, "signed-data", true, how.attachFilename, std::move(*der), log);
}

Email2Ptr createMultipartSigned(Email2& source, const SmimeSigning& how, LogBase& log) {
    if (!source.common()) return nullptr;
    const size_t attachments = collectAttachments(source, log).size();
    const std::string content = protectedEntity(source, "VNX-", log);

    Email2Ptr root = Email2::createNewEmail2(source.common());
    for (const MimeField& field : source.header().fields()) {
        if (equalsIgnoreCase(field.name(), "Disposition-Notification-To") ||
            equalsIgnoreCase(field.name(), "Content-Transfer-Encoding") ||
            equalsIgnoreCase(field.name(), "Content-Disposition")) {
            continue;
        }
        root->addHeaderField(field.name(), field.value(), false, log);
    }
    root->setContentType("multipart/signed", {}, "application/pkcs7-signature", micalgOf(source),
                         source.getCharsetCodePage(), generateMimeBoundary(), {}, log);

    const Ref<Certificate> signer = signingCertificate(source, how, true, log);
    if (!signer) return nullptr;
    auto der = sign(source, content, signer, how, true, log);
    if (!der) return nullptr;

    // The signed entity is kept as the bytes that were signed, not parsed and written again.
    Email2Ptr signedPart = Email2::createNewEmail2(source.common());
    signedPart->rawEntity = true;
    signedPart->setBodyDb(DataBuffer(asBytes(content)));

    Email2Ptr signature = Email2::createNewEmail(source.common());
    for (const std::string_view name : {"MIME-Version", "Date", "Message-ID", "X-Mailer", "X-Priority", "Content-Type",
                                        "Content-Transfer-Encoding"}) {
        signature->removeHeaderField(name);
    }
    signature->setTransferEncoding("base64", log);
    signature->setContentType("application/pkcs7-signature", "smime.p7s", {}, {}, 0, {}, {}, log);
    signature->setDisposition("attachment", &how.attachFilename, log);
    signature->setBodyDb(std::move(*der));

    root->addPart(std::move(signedPart));
    root->addPart(std::move(signature));
    if (attachments != 0) root->setHeaderField("X-MS-Has-Attach", "yes", log);
    return root;
}

Email2Ptr createPkcs7Mime(Email2& source, const SmimeEncryption& how, LogBase& log) {
    if (!source.common()) return nullptr;
    const std::string content = protectedEntity(source, {}, log);
    CertList recipients;
    const EmailCommon& common = *source.common();
    if (!common.encryptCerts.empty()) {
        log.LogInfo("Using explicit certificates for encryption.");
        recipients = common.encryptCerts;
    } else {
        log.LogInfo("Searching for encryption certificates based on recipient email addresses.");
        bool missing = false;
        constexpr std::pair<RecipientKind, std::string_view> kLists[] = {
            {RecipientKind::to, "to"}, {RecipientKind::cc, "cc"}, {RecipientKind::bcc, "bcc"}};
        for (const auto& [kind, tag] : kLists) {
            for (const _vnEmailAddress& each : source.recipients(kind)) {
                if (each.address.empty()) continue;
                log.LogData(std::string(tag) + "Addr", each.address);
                LogNull quiet;
                if (Ref<Certificate> found = how.certs.findByEmailAddr(each.address, quiet)) {
                    log.LogData(std::string(tag) + "_certDN", found->getSubjectDN(log));
                    recipients.push_back(found);
                } else {
                    log.LogData("NoCertificateFound", each.address);
                    missing = true;
                }
            }
        }
        if (missing) {
            log.LogError("Failed to find one or more certificates for encryption");
            return nullptr;
        }
        if (recipients.empty()) {
            log.LogError("No recipients for encryption.");
            return nullptr;
        }
    }
    if (!common.encryptCerts.empty()) log.LogInfo("Using explicitly specified certificates...");
    const CmsEncryption cms{
        .cipher = how.cipher,
        .keyLength = how.keyLength,
        .keyTransport = {.useOaep = !how.usePkcs1v15, .oaep = {.hash = how.oaepHash, .mgfHash = how.oaepMgfHash}}};
    auto der = createPkcs7Enveloped(asBytes(content), recipients, cms, log);
    if (!der) {
        log.LogError("Failed to encrypt message");
        return nullptr;
    }
    return pkcs7MimeRoot(source, "enveloped-data", false, how.attachFilename, std::move(*der), log);
}

void setSecurityResults(EmailCommon& common, bool securitySeen, bool signaturesValid, bool decrypted, int signedCount,
                        int encryptedCount) {
    if (!securitySeen) return;
    common.secureReceived = true;
    common.signaturesValid = common.numSigned == 0 ? signaturesValid : common.signaturesValid && signaturesValid;
    common.decrypted = common.numEncrypted == 0 ? decrypted : common.decrypted && decrypted;
    common.numSigned += signedCount;
    common.numEncrypted += encryptedCount;
}

}  // namespace vantrel
