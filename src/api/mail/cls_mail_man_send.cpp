// Sending e-mail objects: the envelope, the prepared copy that goes out, its streaming during DATA, and rendering.
#include <chrono>
#include <thread>

#include "api/mail/cls_email.h"
#include "api/mail/cls_mail_man_calls.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_array.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "crypto/hash/hash.h"
#include "json/last_json_data.h"
#include "mail/email/email_envelope.h"
#include "mail/email/email_smime.h"
#include "mail/email/email_writer.h"
#include "mail/smtp_pop3/smtp_send.h"
#include "net/socket/socket_params.h"
#include "text/charset/encoding_convert.h"

namespace vantrel {
namespace {

constexpr std::string_view kInternalPrefix = "VNX-";
constexpr uint32_t kRcptProgress = 80;
constexpr uint32_t kSendOverhead = 180;

/// Streams a prepared e-mail as MIME while DATA is under way; the engine stuffs the dots.
class EmailMimeSource final : public SmtpMessageSource {
public:
    explicit EmailMimeSource(Email2Ptr email) : email_(std::move(email)) {}

    bool writeMime(_vnOutput& out, SocketParams&, LogBase& log) override {
        LogContextExitor context(log, "mimeAssembler");
        if (!email_) return log.fail("no email to assemble.");
        MimeAssembly how;
        how.dropPrefix = kInternalPrefix;
        const bool written = assembleMimeBody(*email_, out, how, log);
        email_.reset();
        return written;
    }
    Email2* email() const { return email_.get(); }

private:
    Email2Ptr email_;
};

/// Waits up to `ms`, in short steps, and tells whether the caller asked to stop meanwhile.
bool pauseUnlessAborted(uint32_t ms, SocketParams& params, LogBase& log) {
    for (uint32_t waited = 0; waited < ms; waited += 50) {
        if (params.abortCheck(log)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !params.abortCheck(log);
}

bool isSevenBit(std::string_view text, size_t count) {
    const std::string_view head = text.substr(0, std::min(count, text.size()));
    return std::all_of(head.begin(), head.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

Email2Ptr ClsMailMan::createEmailForSending(ClsEmail& email, LogBase& log) {
    LogContextExitor context(log, "createEmailForSending");
    Email2* root = email.root();
    if (!root) {
        log.LogError("Internal email is null");
        return nullptr;
    }
    if (AutoGenMessageId) {
        log.LogInfo("Auto-generating Message-ID");
        if (!root->generateMessageId(log)) return nullptr;
    } else {
        log.LogInfo("Not auto-generating Message-ID");
    }
    Email2Ptr copy;
    if (email.hasReplacePatterns()) {
        copy = email.cloneWithReplacements(log);
        if (!copy) log.LogError("Failed to clone with replacements.");
    } else {
        copy = root->clone_v3(log);
    }
    if (!copy) return nullptr;

    std::string value;
    std::string receipt;
    if (copy->getHeaderField("VNX-ReturnReceipt", value) && value == "YES") {
        std::string existing;
        if (!copy->getHeaderField("Disposition-Notification-To", existing) || trimmed(existing).empty()) {
            receipt = "<" + copy->getFromAddress() + ">";
            copy->setHeaderField("Disposition-Notification-To", receipt, log);
        }
    }
    copy->removeHeaderField("VNX-ReturnReceipt");
    value.clear();
    if (copy->getHeaderField("VNX-FileDistList", value)) {
        log.LogError(
            "Error: Found VNX-FileDistList header that should not be present at this point in the email "
            "sending process.");
        log.LogData("distListFilePath", value);
        copy->removeHeaderField("VNX-FileDistList");
    }
    copy->removeHeaderField("VNX-Bounce-Address");
    copy->removeHeaderField("Return-Path");
    // A Bcc field that came with a loaded e-mail would show every blind recipient to all the others.
    copy->removeBccField();
    value.clear();
    if (copy->getHeaderField("VNX-Bcc", value) && !value.empty()) {
        copy->setHeaderField("Bcc", value, log);
        copy->removeHeaderField("VNX-Bcc");
    }
    prepareTransferEncodings(*copy, log);

    const EmailCommonPtr& common = root->common();
    const bool sign = common && common->sendSigned;
    const bool encrypt = common && common->sendEncrypted;
    if (!sign && !encrypt) return copy;
    log.LogDataLong("sendSigned", sign);
    log.LogDataLong("sendEncrypted", encrypt);
    (void)mergeSysCerts(email, log);
    Email2Ptr secured = createSecureEmail(email, sign, encrypt, *copy, log);
    if (secured && !receipt.empty()) secured->setHeaderField("Disposition-Notification-To", receipt, log);
    return secured;
}

Email2Ptr ClsMailMan::createSecureEmail(ClsEmail& email, bool sign, bool encrypt, Email2& copy, LogBase& log) {
    LogContextExitor context(log, "createSecureEmail");
    if (!sign && !encrypt) return log.fail("Internal error: called createSecureEmail without needing security");
    ProgressMonitor progress;
    const SmimeSigning signing{.embedCertChain = EmbedCertChain,
                               .includeRootCert = IncludeRootCert,
                               .usePss = email.usesPss(),
                               .cades = *this,
                               .attachFilename = OpaqueSigning ? P7mSigAttachFilename : P7sSigAttachFilename,
                               .certs = systemCerts(),
                               .progress = progress};
    const SmimeEncryption encryption{.cipher = email.pkcs7Cipher(),
                                     .keyLength = email.get_Pkcs7KeyLength(),
                                     .oaepHash = email.oaepHash(),
                                     .oaepMgfHash = email.oaepMgfHash(),
                                     .usePkcs1v15 = !email.get_OaepPadding(),
                                     .attachFilename = P7mEncryptAttachFilename,
                                     .certs = systemCerts()};
    const auto signCopy = [&]() -> Email2Ptr {
        const std::string digest(_vnHash::hashIdToName(email.signingHash()));
        log.LogData("digestAlgorithm", digest);
        copy.setMicalg(digest, log);
        if (OpaqueSigning) {
            log.LogInfo("Creating opaque signed email");
            return createSignedData(copy, signing, log);
        }
        log.LogInfo("Creating multipart signed email");
        Email2Ptr signedEmail = createMultipartSigned(copy, signing, log);
        // Encryption finds its recipients' certificates by the addresses.
        if (signedEmail) signedEmail->copyRecipientsFrom(copy);
        return signedEmail;
    };
    if (!encrypt) return signCopy();
    if (!sign) {
        log.LogInfo("Creating encrypted email");
        return createPkcs7Mime(copy, encryption, log);
    }
    log.LogInfo("Creating signed and encrypted email");
    const Email2Ptr signedEmail = signCopy();
    if (!signedEmail) return nullptr;
    log.LogInfo("Email successfully signed.");
    return createPkcs7Mime(*signedEmail, encryption, log);
}

Email2Ptr ClsMailMan::renderToMimePt1(ClsEmail& email, LogBase& log) {
    Email2Ptr prepared = createEmailForSending(email, log);
    if (!prepared) {
        log.LogError("Failed to prepare email");
        return nullptr;
    }
    std::string value;
    if (prepared->getHeaderField("DKIM-Signature", value) || prepared->getHeaderField("DomainKey-Signature", value)) {
        log.LogError("Warning: DKIM/DomainKey signatures will become invalid when email is sent by calling SendEmail.");
        log.LogError("DKIM signed email MUST be sent using the SendMimeBytes or SendMime methods.");
    }
    prepared->removeHeaderField("return-path");
    return prepared;
}

bool ClsMailMan::renderToMime(ClsEmail& email, std::string& out, LogBase& log) {
    LogContextExitor context(log, "renderToMime");
    out.clear();
    Email2Ptr prepared = renderToMimePt1(email, log);
    if (!prepared) return false;
    const uint32_t estimate = prepared->getMimeSizeEstimate() + 2048;
    out.reserve(estimate);
    log.LogDataLong("szMimeEstimate", estimate);
    MimeAssembly how;
    how.dropPrefix = kInternalPrefix;
    return assembleMimeBody(*prepared, out, how, log);
}

bool ClsMailMan::sendMimeInner(SmtpSend& send, SocketParams& params, LogBase& log) {
    params.initFlags();
    chooseOneTlsMode();
    if (!ensureSmtpSession(params, log)) return false;
    if (params.aborted || params.abortCheck(log)) {
        smtp_.failReason = "Aborted";
        return log.fail("SMTP send aborted by application callback");
    }
    send.pipelining = SmtpPipelining;
    bool sent = smtp_.sendSmtpEmail(send, params, log);
    if (!sent && send.retryOnNewConnection) {
        log.LogInfo("Reconnecting to the SMTP server and retrying...");
        send.retryOnNewConnection = false;
        // A retry must not report the first attempt's recipients as well.
        send.accepted.clear();
        send.rejected.clear();
        if (!pauseUnlessAborted(500, params, log)) {
            smtp_.failReason = "Aborted";
            return log.fail("SMTP send aborted by application callback");
        }
        if (ensureSmtpSession(params, log)) {
            if (params.abortCheck(log)) {
                smtp_.failReason = "Aborted";
                return log.fail("SMTP send aborted by application callback");
            }
            sent = smtp_.sendSmtpEmail(send, params, log);
        }
    }
    copyAddressLists(send);
    return sent;
}

bool ClsMailMan::sendEmailInner(ClsEmail& email, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sendEmailInner");
    Email2* root = email.root();
    if (!root) {
        smtp_.failReason = "InternalFailure";
        return false;
    }
    SmtpSend send;
    send.pipelining = SmtpPipelining;
    send.reversePath = getSmtpReversePath(*root, log);
    (void)getAllRecipientAddresses(*root, send.recipients, email.replacePatterns(), log);
    Email2Ptr prepared = renderToMimePt1(email, log);
    if (!prepared) {
        log.LogError("Failed to render to mime (1)");
        smtp_.failReason = "RenderFailed";
        return false;
    }
    send.messageSize = prepared->getMimeSizeEstimate();
    if (params.progress.hasSink()) {
        params.progress.progressReset(send.messageSize + kRcptProgress * send.recipients.size() + kSendOverhead, log);
    }
    EmailMimeSource source(std::move(prepared));
    send.source = &source;
    return sendMimeInner(send, params, log);
}

bool ClsMailMan::SendEmail(ClsEmail& email) {
    if (containsSubstringNoCase(get_UncommonOptions(), "SendQ")) {
        MethodFrame call(*this, "SendQ");
        CritSecExitor emailLock(email.objectLock());
        return call.finish(sendQ(email, {}, call.log()));
    }
    SmtpCall call(*this, "SendEmail");
    LogBase& log = call.log();
    CritSecExitor emailLock(email.objectLock());
    clearAddressLists();
    bool success = false;
    std::string distList;
    Email2* root = email.root();
    if (root && root->getHeaderField("VNX-FileDistList", distList)) {
        std::vector<std::string> list;
        Ref<ClsStringArray> lines = makeRef<ClsStringArray>();
        if (!lines->LoadFromFile(distList)) {
            log.LogError("Failed to load the distribution list file.");
            log.LogData("distListFilePath", distList);
        } else {
            for (const std::string& line : lines->strings()) list.push_back(line);
            root->removeHeaderField("VNX-FileDistList");
            success = sendToDL(list, email, call.params, log);
            root->setHeaderField("VNX-FileDistList", distList, log);
        }
    } else {
        success = sendEmailInner(email, call.params, log);
    }
    if (success && call.params.progress.hasSink()) call.params.progress.consumeRemaining(log);
    return call.finish(success);
}

bool ClsMailMan::QuickSend(Text from, Text to, Text subject, Text body, Text smtpServer) {
    SmtpCall call(*this, "QuickSend");
    LogBase& log = call.log();
    Ref<ClsEmail> email = makeRef<ClsEmail>();
    Email2* root = email->root();
    if (!root) return call.finish(false);
    root->setHeaderField("Subject", subject, log);
    root->setBodyDb(DataBuffer(asBytes(body)));
    root->setContentType("text/plain", "", "", "", 65001, "", "", log);
    (void)root->addRecipientList(RecipientKind::to, to, log);
    root->setFromText(from, log);
    const std::string savedHost = smtp_.host;
    smtp_.host = smtpServer;
    const bool success = sendEmailInner(*email, call.params, log);
    smtp_.host = savedHost;
    return call.finish(success);
}

bool ClsMailMan::RenderToMime(ClsEmail& email, std::string& out) {
    MethodFrame call(*this, "RenderToMime");
    CritSecExitor emailLock(email.objectLock());
    std::string mime;
    if (!renderToMime(email, mime, call.log())) return call.finish(false);
    const std::string_view charset = email.root() ? email.root()->getCharsetName() : std::string_view();
    if (isSevenBit(mime, 50000) || equalsIgnoreCase(charset, "utf-8")) {
        out = std::move(mime);
    } else if (charset.empty()) {
        XString text;
        text.appendAnsi(mime);
        out = text.getUtf8();
    } else {
        DataBuffer utf8;
        if (!EncodingConvert().convertFromCharsetName(charset, 65001, asBytes(mime), utf8, call.log())) {
            return call.finish(false);
        }
        out.assign(utf8.text());
    }
    return call.finish(true);
}

bool ClsMailMan::RenderToMimeBytes(ClsEmail& email, DataBuffer& out) {
    MethodFrame call(*this, "RenderToMimeBytes");
    CritSecExitor emailLock(email.objectLock());
    out.clear();
    std::string mime;
    if (!renderToMime(email, mime, call.log())) return call.finish(false);
    out.assign(asBytes(mime));
    return call.finish(true);
}

bool ClsMailMan::RenderToMimeBd(ClsEmail& email, ClsBinData& out) {
    MethodFrame call(*this, "RenderToMimeBd");
    CritSecExitor emailLock(email.objectLock());
    std::string mime;
    if (!renderToMime(email, mime, call.log())) return call.finish(false);
    out.data.append(asBytes(mime));
    return call.finish(true);
}

bool ClsMailMan::RenderToMimeSb(ClsEmail& email, ClsStringBuilder& out) {
    std::string text;
    if (!RenderToMime(email, text)) return false;
    out.text.appendUtf8(text);
    return true;
}

}  // namespace vantrel
