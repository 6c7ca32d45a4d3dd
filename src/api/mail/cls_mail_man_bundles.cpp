// The MailMan methods that work on many e-mails at once: fetching into bundles, deleting a bundle, sending one.
#include "api/mail/cls_email.h"
#include "api/mail/cls_email_bundle.h"
#include "api/mail/cls_mail_man_calls.h"
#include "api/text/cls_string_array.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "mail/email/search_expression.h"

namespace vantrel {
namespace {

constexpr int kRoundTrip = 20;

}  // namespace

bool ClsMailMan::passesFilter(ClsEmail& email, LogBase& log) {
    if (Filter.empty() || !email.root()) return true;
    _vnExpression expression(Filter);
    return expression.evaluate(EmailTerms(*email.root()), log);
}

bool ClsMailMan::ensureListings(bool uidlsRequired, SocketParams& params, LogBase& log) {
    if (pop3_.needList() && !pop3_.listAll(params, log)) return false;
    if (!pop3_.needUidls()) return true;
    bool unsupported = false;
    if (pop3_.pop3_getAllUidls(unsupported, nullptr, params, log)) return true;
    if (unsupported && !uidlsRequired) {
        log.LogInfo("UIDL is not supported, continuing onward...");
        return true;
    }
    return false;
}

Ref<ClsEmailBundle> ClsMailMan::fetchHeaders(int bodyLines, int first, int last, SocketParams& params, LogBase& log) {
    first = std::max(first, 1);
    last = std::max(last, first);
    if (params.progress.hasSink()) {
        params.progress.progressReset((last - first + 1) * kRoundTrip + (pop3_.needList() ? kRoundTrip : 0) +
                                          (pop3_.needUidls() ? kRoundTrip : 0),
                                      log);
    }
    pop3_.setSteps(10);
    if (!ensureListings(false, params, log)) return nullptr;
    if (Filter.empty()) {
        log.LogInfo("No filter applied.");
    } else {
        log.LogData("filter", Filter);
    }
    Ref<ClsEmailBundle> bundle = makeRef<ClsEmailBundle>();
    for (int n = first; n <= last; ++n) {
        Ref<ClsEmail> email = fetchSingleHeader(bodyLines, n, params, log);
        if (!email) break;
        if (passesFilter(*email, log)) (void)bundle->injectEmail(std::move(email), log);
    }
    return bundle;
}

Ref<ClsEmailBundle> ClsMailMan::GetAllHeaders(int numBodyLines) {
    Pop3Call call(*this, "GetAllHeaders");
    LogBase& log = call.log();
    log.LogDataLong("numBodyLines", numBodyLines);
    if (!call.ensureSession("Failed to ensure transaction state.")) return call.finish(Ref<ClsEmailBundle>());
    int count = pop3_.getMailboxCount(call.params, log);
    if (count < 0) return call.finish(Ref<ClsEmailBundle>());
    log.LogDataLong("numMessagesOnPopServer", count);
    log.LogDataLong("maxCountProperty", MaxCount);
    if (MaxCount > 0 && MaxCount < count) count = MaxCount;
    if (count == 0) return call.finish(makeRef<ClsEmailBundle>());
    return call.finish(fetchHeaders(numBodyLines, 1, count, call.params, log));
}

Ref<ClsEmailBundle> ClsMailMan::GetHeaders(int numBodyLines, int fromIndex, int toIndex) {
    Pop3Call call(*this, "GetHeaders");
    LogBase& log = call.log();
    log.LogData("popHostname", pop3_.hostname());
    if (!call.ensureSession("Failed to ensure transaction state.")) return nullptr;
    const int count = pop3_.getMailboxCount(call.params, log);
    if (count < 0) return nullptr;
    if (count < 1) return makeRef<ClsEmailBundle>();
    fromIndex = std::clamp(fromIndex, 0, count - 1);
    toIndex = std::clamp(toIndex, 0, count - 1);
    toIndex = std::max(toIndex, fromIndex);
    return fetchHeaders(numBodyLines, fromIndex + 1, toIndex + 1, call.params, log);
}

Ref<ClsEmailBundle> ClsMailMan::FetchMultipleHeaders(ClsStringArray& uidls, int numBodyLines) {
    Pop3Call call(*this, "FetchMultipleHeaders");
    LogBase& log = call.log();
    if (!call.ensureSession("Failed to ensure transaction state.")) return call.finish(Ref<ClsEmailBundle>());
    if (pop3_.getMailboxCount(call.params, log) < 0) return call.finish(Ref<ClsEmailBundle>());
    const std::vector<std::string> wanted = stringsOf(uidls);
    if (call.params.progress.hasSink()) {
        call.params.progress.progressReset(static_cast<int64_t>(wanted.size()) * kRoundTrip + 2 * kRoundTrip, log);
    }
    pop3_.setSteps(10);
    if (!ensureListings(true, call.params, log)) return call.finish(Ref<ClsEmailBundle>());
    return call.finish(fetchByUidls(wanted, true, numBodyLines, call.params, log));
}

Ref<ClsEmailBundle> ClsMailMan::fetchByUidls(const std::vector<std::string>& uidls, bool headersOnly, int bodyLines,
                                             SocketParams& params, LogBase& log) {
    Ref<ClsEmailBundle> bundle = makeRef<ClsEmailBundle>();
    for (const std::string& uidl : uidls) {
        const int msgNum = pop3_.lookupMsgNumByUidl(uidl);
        if (msgNum < 1) {
            log.LogData("UidlNotFound", uidl);
            if (params.progress.hasSink() && params.progress.consumeProgress(kRoundTrip, log)) break;
            continue;
        }
        Ref<ClsEmail> email =
            headersOnly ? fetchSingleHeader(bodyLines, msgNum, params, log) : fetchSingleFull(msgNum, params, log);
        if (!email) break;
        (void)bundle->injectEmail(std::move(email), log);
    }
    return bundle;
}

Ref<ClsEmailBundle> ClsMailMan::fetchFullEmails(int first, int last, bool remove, SocketParams& params, LogBase& log) {
    first = std::max(first, 1);
    last = std::max(last, first);
    if (pop3_.needList() && !pop3_.listAll(params, log)) return nullptr;
    if (params.progress.hasSink()) {
        int64_t total = pop3_.getTotalSizeOfRange(first, last, SizeLimit);
        if (pop3_.needUidls()) total += kRoundTrip;
        if (remove) total += (last - first + 1) * kRoundTrip + (ImmediateDelete ? kRoundTrip : 0);
        params.progress.progressReset(total, log);
    }
    if (!ensureListings(false, params, log)) return nullptr;
    Ref<ClsEmailBundle> bundle = makeRef<ClsEmailBundle>();
    bool complete = true;
    for (int n = first; n <= last; ++n) {
        const int size = pop3_.getMsgSizeByNum(n);
        if (SizeLimit > 0 && size > SizeLimit) {
            log.LogDataLong("aboveSizeLimit", n);
            continue;
        }
        Ref<ClsEmail> email = fetchSingleFull(n, params, log);
        if (!email && !params.aborted) {
            // One more try on a new session; the numbers stay valid because nothing was deleted yet.
            (void)pop3_.closePopConnection(&params.progress, log);
            autoFixPop3Settings(log);
            if (pop3_.ensureTransactionState(*this, params, log) && ensureListings(false, params, log)) {
                email = fetchSingleFull(n, params, log);
            }
        }
        if (!email) {
            complete = params.aborted;
            break;
        }
        const bool kept = passesFilter(*email, log);
        if (kept) (void)bundle->injectEmail(std::move(email), log);
        // Only a message that the caller receives may be deleted.
        if (remove && kept && !pop3_.markForDelete(n, params, log)) {
            complete = false;
            break;
        }
    }
    if (complete && remove && ImmediateDelete && pop3_.hasDeleteMarks()) (void)pop3_.quitAndClose(params, log);
    return bundle;
}

Ref<ClsEmailBundle> ClsMailMan::copyOrTransfer(std::string_view name, bool remove) {
    Pop3Call call(*this, name);
    LogBase& log = call.log();
    if (!remove) log.LogData("popHostname", pop3_.hostname());
    if (!call.ensureSession("Failed to ensure transaction state.")) return call.finish(Ref<ClsEmailBundle>());
    const int count = pop3_.getMailboxCount(call.params, log);
    if (count < 0) return call.finish(Ref<ClsEmailBundle>());
    if (!remove) log.LogDataLong("numMessages", count);
    if (count == 0) return call.finish(makeRef<ClsEmailBundle>());
    int first = 1;
    if (MaxCount > 0 && MaxCount < count) {
        log.LogInfo("Downloading last " + std::to_string(MaxCount) + " messages according to MaxCount");
        log.LogDataLong("maxCount", MaxCount);
        first = count - MaxCount + 1;
    }
    Ref<ClsEmailBundle> bundle = fetchFullEmails(first, count, remove, call.params, log);
    if (remove) return bundle;
    return call.finish(std::move(bundle));
}

Ref<ClsEmailBundle> ClsMailMan::CopyMail() {
    return copyOrTransfer("CopyMail", false);
}

Ref<ClsEmailBundle> ClsMailMan::TransferMail() {
    return copyOrTransfer("TransferMail", true);
}

Ref<ClsEmailBundle> ClsMailMan::FetchMultiple(ClsStringArray& uidls) {
    Pop3Call call(*this, "FetchMultiple");
    LogBase& log = call.log();
    if (!call.ensureSession("Failed to ensure transaction state.")) return nullptr;
    if (pop3_.getMailboxCount(call.params, log) < 0) return nullptr;
    const std::vector<std::string> wanted = stringsOf(uidls);
    log.LogDataLong("NumEmailsToFetch", static_cast<long long>(wanted.size()));
    if (pop3_.needList()) log.LogInfo("Downloading message numbers and sizes...");
    if (pop3_.needUidls()) log.LogInfo("Checking UIDLs...");
    if (!ensureListings(true, call.params, log)) return nullptr;
    if (call.params.progress.hasSink()) {
        int64_t total = 0;
        for (const std::string& uidl : wanted) {
            const int msgNum = pop3_.lookupMsgNumByUidl(uidl);
            if (msgNum < 1) {
                log.LogData("MissingUidl", uidl);
            } else {
                total += std::max(pop3_.getMsgSizeByNum(msgNum), 0) + 300;
            }
        }
        call.params.progress.progressReset(total, log);
    }
    return fetchByUidls(wanted, false, 0, call.params, log);
}

bool ClsMailMan::DeleteBundle(ClsEmailBundle& bundle) {
    Pop3Call call(*this, "DeleteBundle");
    LogBase& log = call.log();
    CritSecExitor bundleLock(bundle.objectLock());
    if (!call.ensureSession("Failed to ensure transaction state.")) return call.finish(false);
    if (!haveAllUidls(call.params, log)) return call.finish(false);
    for (int i = 0; i < bundle.get_MessageCount(); ++i) {
        const Ref<ClsEmail> email = bundle.getEmailReference(i, log);
        if (!email) continue;
        CritSecExitor emailLock(email->objectLock());
        const std::string uidl = uidlOf(*email);
        if (uidl.empty()) {
            std::string messageId;
            if (email->root() && email->root()->getHeaderField("message-id", messageId)) {
                log.LogData("noUidlForMsgId", messageId);
            } else {
                logNoUidlHelp(log);
            }
            continue;
        }
        if (!markUidlForDelete(uidl, call.params, log)) return call.finish(false);
    }
    return call.finish(deletesDone(call.params, log));
}

bool ClsMailMan::SendBundle(ClsEmailBundle& bundle) {
    SmtpCall call(*this, "SendBundle");
    LogBase& log = call.log();
    CritSecExitor bundleLock(bundle.objectLock());
    clearAddressLists();
    const int count = bundle.get_MessageCount();
    log.LogDataLong("MessageCount", count);
    if (call.params.progress.hasSink()) {
        int64_t total = 200;
        for (int i = 0; i < count; ++i) {
            const Ref<ClsEmail> email = bundle.getEmailReference(i, log);
            if (email && email->root()) total += email->root()->estimateSendSize();
        }
        call.params.progress.progressReset(total, log);
    }
    bool success = true;
    for (int i = 0; i < count && success; ++i) {
        LogContextExitor context(log, "sendEmail");
        log.LogDataLong("emailIndexInBundle", i);
        const Ref<ClsEmail> email = bundle.getEmailReference(i, log);
        if (!email) {
            smtp_.failReason = "InternalFailure";
            success = false;
            break;
        }
        CritSecExitor emailLock(email->objectLock());
        success = sendEmailInner(*email, call.params, log);
    }
    return call.finish(success);
}

}  // namespace vantrel
