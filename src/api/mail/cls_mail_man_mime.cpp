// Sending MIME that the caller already has, and sending one e-mail to a distribution list.
#include "api/mail/cls_email.h"
#include "api/mail/cls_mail_man_calls.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_array.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "json/last_json_data.h"
#include "mail/email/email_envelope.h"
#include "mail/smtp_pop3/smtp_send.h"
#include "mime/email_address.h"
#include "net/socket/socket_params.h"

namespace vantrel {
namespace {

constexpr size_t kBatchSize = 100;
constexpr uint32_t kRcptProgress = 80;
constexpr uint32_t kSendOverhead = 180;

std::vector<std::string> parseRecipients(std::string_view text, LogBase& log) {
    std::vector<_vnEmailAddress> parsed;
    (void)_vnEmailAddress::parseEmailAddressList(text, parsed, log);
    std::vector<std::string> addresses;
    for (_vnEmailAddress& address : parsed) {
        if (!address.address.empty()) addresses.push_back(std::move(address.address));
    }
    return addresses;
}

/// The header block of a message, for the log: the bytes up to the first empty line.
std::string headerBlockOf(ByteView mime) {
    std::string text(asText(mime).substr(0, 64 * 1024));
    const size_t end = text.find("\r\n\r\n");
    if (end != text.npos) text.resize(end);
    return text;
}

/// A failure after which the next transaction cannot succeed on this connection either.
bool isConnectionFailure(const SocketParams& params) {
    return params.timedOut || params.aborted || params.fatalError;
}

/// Saves AllOrNone, switches it off, and puts it back.
class AllOrNoneOff {
public:
    explicit AllOrNoneOff(bool& setting) : setting_(setting), saved_(setting) { setting = false; }
    ~AllOrNoneOff() { setting_ = saved_; }

private:
    bool& setting_;
    bool saved_;
};

}  // namespace

bool ClsMailMan::SendMime(Text from, Text recipients, Text mimeText) {
    SmtpCall call(*this, "SendMime");
    LogBase& log = call.log();
    clearAddressLists();
    _vnEmailAddress sender;
    const std::string reversePath =
        sender.loadSingleEmailAddr(from, log) && !sender.address.empty() ? sender.address : std::string(from);
    if (trimmed(recipients).empty()) {
        smtp_.failReason = "NoRecipients";
        log.LogError("No email recipients");
        return call.finish(false);
    }
    SmtpSend send;
    send.recipients = parseRecipients(recipients, log);
    if (send.recipients.empty()) {
        smtp_.failReason = "NoRecipients";
        log.LogError("No valid email recipients");
        return call.finish(false);
    }
    send.reversePath = reversePath;
    send.messageData = asBytes(mimeText);
    if (call.params.progress.hasSink()) {
        call.params.progress.progressReset(mimeText.size() + kRcptProgress * send.recipients.size() + kSendOverhead,
                                           log);
    }
    const bool success = sendMimeInner(send, call.params, log);
    if (success && call.params.progress.hasSink()) call.params.progress.consumeRemaining(log);
    return call.finish(success);
}

bool ClsMailMan::sendMimeBytesInner(Text from, Text recipients, ByteView mime, SocketParams& params, LogBase& log) {
    if (trimmed(recipients).empty()) {
        smtp_.failReason = "NoRecipients";
        log.LogError("No SMTP recipients..");
        log.LogError(
            "You have not added any TO, CC, or BCC recipients.  Make sure to call email.AddTo, AddCC, or "
            "AddBcc at least once.");
        log.LogError("There is no point in trying to send an email if there are no recipients.");
        log.LogError("Aborting before any SMTP communications.");
        log.LogData("MIME_header", headerBlockOf(mime));
        return false;
    }
    chooseOneTlsMode();
    clearAddressLists();
    SmtpSend send;
    send.recipients = parseRecipients(recipients, log);
    if (send.recipients.empty()) {
        smtp_.failReason = "NoRecipients";
        return log.fail("No valid SMTP recipients");
    }
    send.reversePath = from;
    send.messageData = mime;
    if (params.progress.hasSink()) params.progress.progressReset(mime.size() + 50 * (send.recipients.size() + 2), log);
    const bool success = sendMimeInner(send, params, log);
    if (success && params.progress.hasSink()) params.progress.consumeRemaining(log);
    return success;
}

/// MIME with neither sender nor recipients may be a queue file, whose block of fields says where it goes.
bool ClsMailMan::sendMimeBytesOrQueued(Text from, Text recipients, ByteView mime, SmtpCall& call) {
    const std::string_view head = asText(mime).substr(0, 200000);
    if (trimmed(from).empty() && trimmed(recipients).empty() && head.find("x-QSENDR-Version") != head.npos) {
        call.log().LogInfo("Found QSENDR headers...");
        return call.finish(qsendrSend(mime, call.log()));
    }
    return call.finish(sendMimeBytesInner(from, recipients, mime, call.params, call.log()));
}

bool ClsMailMan::SendMimeBytes(Text from, Text recipients, ByteView mime) {
    SmtpCall call(*this, "SendMimeBytes");
    return sendMimeBytesOrQueued(from, recipients, mime, call);
}

bool ClsMailMan::SendMimeBd(Text from, Text recipients, ClsBinData& mime) {
    SmtpCall call(*this, "SendMimeBd");
    CritSecExitor dataLock(mime.objectLock());
    return sendMimeBytesOrQueued(from, recipients, mime.data.view(), call);
}

bool ClsMailMan::SendMimeToList(Text from, Text distListFilename, Text mimeText) {
    clearAddressLists();
    SmtpCall call(*this, "SendMimeToList");
    LogBase& log = call.log();
    chooseOneTlsMode();
    XString ansi;
    ansi.appendUtf8(mimeText);
    const std::string mime(ansi.getAnsi());

    Ref<ClsStringArray> lines = makeRef<ClsStringArray>();
    lines->Unique = true;
    lines->put_Trim(true);
    if (!lines->LoadFromFile(distListFilename)) {
        smtp_.failReason = "Failed";
        log.LogError("Failed to load the distribution list file.");
        log.LogData("distListFilePath", distListFilename);
        return call.finish(false);
    }
    if (!ensureSmtpSession(call.params, log)) return call.finish(false);
    if (lines->strings().empty()) {
        log.LogError("The distribution list is empty.");
        return call.finish(true);
    }
    const size_t entries = lines->strings().size();
    if (call.params.progress.hasSink()) {
        const uint64_t total = kRcptProgress * entries + (mime.size() + kSendOverhead) * ((entries + 99) / kBatchSize);
        log.LogDataLong("progressTotal", static_cast<long long>(total));
        call.params.progress.progressReset(total, log);
    }
    SmtpSend send;
    send.pipelining = SmtpPipelining;
    send.reversePath = from;
    send.messageData = asBytes(mime);
    bool success = true;
    bool anyFailed = false;
    const auto sendBatch = [&] {
        send.accepted.clear();
        send.rejected.clear();
        success = smtp_.sendSmtpEmail(send, call.params, log);
        anyFailed = anyFailed || !success;
        send.recipients.clear();
    };
    for (const std::string& entry : lines->strings()) {
        for (std::string& address : parseRecipients(entry, log)) send.recipients.push_back(std::move(address));
        if (send.recipients.size() < kBatchSize) continue;
        sendBatch();
        if (!success && isConnectionFailure(call.params)) {
            call.params.logSocketResults("sendMimeToDistList", log);
            return call.finish(false);
        }
    }
    if (!send.recipients.empty()) sendBatch();
    copyAddressLists(send);
    // A batch that failed is not forgotten because a later one went through.
    return call.finish(success && !anyFailed);
}

bool ClsMailMan::SendToDistributionList(ClsEmail& email, ClsStringArray& list) {
    SmtpCall call(*this, "SendToDistributionList");
    LogBase& log = call.log();
    CritSecExitor emailLock(email.objectLock());
    if (!email.root()) {
        smtp_.failReason = "InternalFailure";
        return call.finish(false);
    }
    autoFixSmtpSettings(log);
    clearAddressLists();
    const std::vector<std::string> entries = stringsOf(list);
    if (entries.empty()) {
        smtp_.failReason = "Failed";
        log.LogError("Distribution list is empty.");
        return call.finish(false);
    }
    const bool success = sendToDL(entries, email, call.params, log);
    if (success && call.params.progress.hasSink()) call.params.progress.consumeRemaining(log);
    return call.finish(success);
}

bool ClsMailMan::sendToDL(const std::vector<std::string>& list, ClsEmail& email, SocketParams& params, LogBase& log) {
    Email2* root = email.root();
    if (!root) return false;
    LogContextExitor context(log, "sendToDL");
    if (list.empty()) {
        log.LogError("The distribution list is empty");
        return true;
    }
    params.initFlags();
    const auto clearRecipients = [root] {
        root->clearRecipients(RecipientKind::to);
        root->clearRecipients(RecipientKind::cc);
        root->clearRecipients(RecipientKind::bcc);
    };
    clearRecipients();
    const AllOrNoneOff allOrNone(smtp_.allOrNone);
    const std::string reversePath = getSmtpReversePath(*root, log);

    if (params.progress.hasSink()) {
        (void)root->addRecipientList(RecipientKind::to, list.front(), log);
        std::string measured;
        if (!renderToMime(email, measured, log)) return log.fail("Failed to render email object to MIME (0)");
        clearRecipients();
        const size_t messages = SendIndividual ? list.size() : (list.size() + 99) / kBatchSize;
        const uint64_t total = kRcptProgress * list.size() + (measured.size() + kSendOverhead) * messages;
        log.LogDataLong("progressTotal", static_cast<long long>(total));
        params.progress.progressReset(total, log);
    }

    // The address lists gather every transaction of the run.
    std::vector<std::string> allBad, allSent;
    struct Gather {
        ClsMailMan& owner;
        std::vector<std::string>& bad;
        std::vector<std::string>& sent;
        ~Gather() {
            owner.badAddresses_ = std::move(bad);
            owner.sentTo_ = std::move(sent);
        }
    } gather{*this, allBad, allSent};
    bool allRefused = false;

    // One transaction with the recipients the e-mail holds now.
    const auto sendCurrent = [&](bool& success) -> bool {
        std::string mime;
        if (!renderToMime(email, mime, log)) return log.fail("Failed to render email object to MIME");
        SmtpSend send;
        send.pipelining = SmtpPipelining;
        send.reversePath = reversePath;
        (void)getAllRecipientAddresses(*root, send.recipients, email.replacePatterns(), log);
        send.messageData = asBytes(mime);
        success = sendMimeInner(send, params, log);
        // With pipelining a server that refused every recipient answers DATA with an error, not RCPT alone.
        allRefused = sentTo_.empty() && !badAddresses_.empty();
        allBad.insert(allBad.end(), badAddresses_.begin(), badAddresses_.end());
        allSent.insert(allSent.end(), sentTo_.begin(), sentTo_.end());
        return true;
    };

    bool success = false;
    if (SendIndividual) {
        for (const std::string& entry : list) {
            clearRecipients();
            (void)root->addRecipientList(RecipientKind::to, entry, log);
            if (!sendCurrent(success)) return false;
            if (success) continue;
            if (isConnectionFailure(params)) {
                params.logSocketResults("sendToDistList", log);
                return log.fail("Failed to send to email address in distribution list.");
            }
            // An address that the server refuses does not stop the others.
            if (smtp_.failReason != "NoValidRecipients" && !allRefused) return false;
        }
        return success;
    }

    size_t inBatch = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        inBatch += root->addRecipientList(RecipientKind::bcc, list[i], log) > 0 ? 1 : 0;
        const bool last = i + 1 == list.size();
        if ((i + 1) % kBatchSize != 0 && !last) continue;
        if (inBatch == 0) continue;
        if (!sendCurrent(success)) return false;
        if (!success) {
            if (isConnectionFailure(params)) {
                params.logSocketResults("sendToDistListBcc", log);
                return log.fail("Failed to send to email address in distribution list (BCC)");
            }
            if ((smtp_.failReason != "NoValidRecipients" && !allRefused) || last) return false;
        }
        if (!last) clearRecipients();
        inBatch = 0;
    }
    return success;
}

}  // namespace vantrel
