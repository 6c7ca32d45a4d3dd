// MailMan's POP3 session: connecting and logging on, the mailbox queries, and marking messages for deletion.
#include "api/mail/cls_email.h"
#include "api/mail/cls_mail_man_calls.h"
#include "api/pki/cls_cert.h"
#include "api/text/cls_string_array.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "json/last_json_data.h"
#include "mail/smtp_pop3/suspended_counting.h"
#include "net/socket/socket_params.h"
#include "platform/clock.h"

namespace vantrel {

std::string ClsMailMan::uidlOf(ClsEmail& email) {
    std::string uidl;
    if (email.root()) (void)email.root()->getHeaderField("X-UIDL", uidl);
    return std::string(trimmed(uidl));
}

void ClsMailMan::logNoUidlHelp(LogBase& log) {
    log.LogError("No X-UIDL header found");
    log.LogInfo("Only an e-mail that was read over POP3 carries the X-UIDL field that finds it on the server again.");
}

std::vector<std::string> ClsMailMan::stringsOf(ClsStringArray& array) {
    CritSecExitor lock(array.objectLock());
    return {array.strings().begin(), array.strings().end()};
}

bool ClsMailMan::haveAllUidls(SocketParams& params, LogBase& log) {
    if (!pop3_.needUidls()) return true;
    bool unsupported = false;
    return pop3_.pop3_getAllUidls(unsupported, nullptr, params, log) || unsupported;
}

bool ClsMailMan::deletesDone(SocketParams& params, LogBase& log) {
    return !ImmediateDelete || pop3_.quitAndClose(params, log);
}

bool ClsMailMan::markUidlForDelete(const std::string& uidl, SocketParams& params, LogBase& log) {
    const int msgNum = uidl.empty() ? -1 : pop3_.lookupMsgNumByUidl(uidl);
    if (msgNum >= 1) return pop3_.markForDelete(msgNum, params, log);
    log.LogData("uidlNotOnServer", uidl);
    return true;
}

ClsMailMan::Pop3Call::Pop3Call(ClsMailMan& owner, std::string_view name)
    : frame(owner, name), params(frame.progress()), owner_(owner) {}

ClsMailMan::Pop3Call::~Pop3Call() {
    owner_.pop3_.setSteps(0);
}

bool ClsMailMan::Pop3Call::ensureSession(std::string_view failure) {
    owner_.autoFixPop3Settings(log());
    const bool ready = owner_.pop3_.ensureTransactionState(owner_, params, log());
    owner_.ConnectFailReason = params.connectFailReason;
    if (!ready && !failure.empty()) log().LogError(failure);
    return ready;
}

bool ClsMailMan::Pop3Call::requireSession() {
    if (owner_.pop3_.inTransactionState()) return true;
    return log().fail("Must have a POP3 session already established.");
}

bool ClsMailMan::Pop3Connect() {
    Pop3Call call(*this, "Pop3Connect");
    smtp_.resetFailReason();
    autoFixPop3Settings(call.log());
    const bool success = pop3_.pop3OpenConnection(*this, call.params, call.log());
    ConnectFailReason = call.params.connectFailReason;
    smtp_.finishFailReason(success);
    return call.finish(success);
}

bool ClsMailMan::Pop3Authenticate() {
    Pop3Call call(*this, "Pop3Authenticate");
    smtp_.resetFailReason();
    std::string reply;
    const bool success = pop3_.pop3Authenticate(reply, call.params, call.log());
    smtp_.finishFailReason(success);
    return call.finish(success);
}

bool ClsMailMan::Pop3BeginSession() {
    Pop3Call call(*this, "Pop3BeginSession");
    return call.finish(call.ensureSession("Failed to ensure transaction state."));
}

bool ClsMailMan::Pop3EndSession() {
    Pop3Call call(*this, "Pop3EndSession");
    if (!pop3_.inTransactionState()) {
        call.log().LogInfo("Not in a POP3 session, therefore there is nothing to end. (this is not an error)");
        return call.finish(true);
    }
    const bool quit = pop3_.quitAndClose(call.params, call.log());
    if (!quit) call.log().LogError("Failed to send QUIT");
    return call.finish(quit);
}

bool ClsMailMan::Pop3EndSessionNoQuit() {
    Pop3Call call(*this, "Pop3EndSessionNoQuit");
    if (!pop3_.inTransactionState()) {
        call.log().LogInfo("Not in a POP3 session, therefore there is nothing to end. (this is not an error)");
        return call.finish(true);
    }
    call.log().LogInfo("Closing POP3 connection.  If an SSH tunnel exists, it remains open.");
    return call.finish(pop3_.closePopConnection(&call.params.progress, call.log()));
}

bool ClsMailMan::VerifyPopConnection() {
    Pop3Call call(*this, "VerifyPopConnection");
    call.log().LogDataLong("idleTimeoutMs", pop3_.readTimeoutMs);
    call.log().LogDataLong("connectTimeoutMs", ConnectTimeoutMs);
    if (pop3_.inTransactionState() && pop3_.hasDeleteMarks()) {
        call.log().LogInfo("Messages marked for deletion in the existing POP3 session will not be deleted.");
    }
    return call.finish(pop3_.pop3OpenConnection(*this, call.params, call.log()));
}

bool ClsMailMan::VerifyPopLogin() {
    Pop3Call call(*this, "VerifyPopLogin");
    LogBase& log = call.log();
    log.LogDataLong("idleTimeoutMs", pop3_.readTimeoutMs);
    log.LogDataLong("connectTimeoutMs", ConnectTimeoutMs);
    if (pop3_.inTransactionState() && pop3_.hasDeleteMarks()) {
        log.LogInfo("Messages marked for deletion in the existing POP3 session will not be deleted.");
    }
    const uint64_t start = tickCountMs();
    log.LogNumberedTimestamp(1);
    (void)pop3_.closePopConnection(&call.params.progress, log);
    log.LogNumberedTimestamp(2);
    const bool success = call.ensureSession("Failed to ensure transaction state.");
    log.LogNumberedTimestamp(3);
    log.LogElapsedMs("verifyPopLogin", start);
    return call.finish(success);
}

bool ClsMailMan::Pop3Noop() {
    Pop3Call call(*this, "Pop3Noop");
    if (!call.ensureSession("Not in transaction state")) return call.finish(false);
    return call.finish(pop3_.noop(call.params, call.log()));
}

bool ClsMailMan::Pop3Reset() {
    Pop3Call call(*this, "Pop3Reset");
    if (!call.ensureSession("Not in transaction state")) return false;
    return pop3_.rset(call.params, call.log());
}

bool ClsMailMan::Pop3SendRawCommand(Text command, Text charset, std::string& reply) {
    Pop3Call call(*this, "Pop3SendRawCommand");
    if (!call.ensureSession("Not in transaction state")) return false;
    call.log().LogData("rawCommand", command);
    return pop3_.sendRawCommand(command, charset, reply, call.params, call.log());
}

int ClsMailMan::CheckMail() {
    Pop3Call call(*this, "CheckMail");
    if (!call.ensureSession("Not in transaction state")) {
        call.finish(false);
        return -1;
    }
    const int count = pop3_.getMailboxCount(call.params, call.log());
    call.finish(count >= 0);
    return count;
}

int ClsMailMan::GetMailboxCount() {
    Pop3Call call(*this, "GetMailboxCount");
    if (!call.ensureSession("Not in transaction state")) return -1;
    return pop3_.getMailboxCount(call.params, call.log());
}

uint32_t ClsMailMan::GetMailboxSize() {
    Pop3Call call(*this, "GetMailboxCount");
    if (!call.ensureSession("Not in transaction state")) return 0;
    return pop3_.getMailboxSize(call.params, call.log());
}

Ref<ClsStringArray> ClsMailMan::GetUidls() {
    Pop3Call call(*this, "GetUidls");
    if (!call.ensureSession("Failed to ensure transaction state.")) return call.finish(Ref<ClsStringArray>());
    bool unsupported = false;
    std::string listing;
    if (!pop3_.pop3_getAllUidls(unsupported, &listing, call.params, call.log())) {
        return call.finish(Ref<ClsStringArray>());
    }
    Ref<ClsStringArray> uidls = makeRef<ClsStringArray>();
    uidls->Unique = true;
    uidls->appendLines(listing);
    return call.finish(std::move(uidls));
}

int ClsMailMan::GetSizeByUidl(Text uidl) {
    Pop3Call call(*this, "GetSizeByUidl");
    call.log().LogData("uidl", uidl);
    if (!call.ensureSession({})) return 0;
    bool fetched = false;
    const int msgNum = pop3_.msgNumByUidlFetching(uidl, fetched, call.params, call.log());
    if (msgNum < 1) {
        call.log().LogError("Failed to lookup message number.");
        return 0;
    }
    return std::max(pop3_.getMsgSizeWithList(msgNum, call.params, call.log()), 0);
}

Ref<ClsCert> ClsMailMan::GetPop3SslServerCert() {
    Pop3Call call(*this, "GetPop3SslServerCert");
    const Socket2* connection = pop3_.connection();
    Ref<Certificate> certificate;
    if (connection) certificate = connection->getRemoteServerCerts(&systemCerts(), call.log());
    if (!certificate) return call.finish(Ref<ClsCert>());
    return call.finish(ClsCert::createFromCert(certificate, call.log(), &systemCerts()));
}

bool ClsMailMan::DeleteEmail(ClsEmail& email) {
    Pop3Call call(*this, "DeleteEmail");
    LogBase& log = call.log();
    CritSecExitor emailLock(email.objectLock());
    const std::string uidl = uidlOf(email);
    if (uidl.empty()) {
        logNoUidlHelp(log);
        std::string messageId;
        if (email.root() && email.root()->getHeaderField("message-id", messageId)) log.LogData("Message-ID", messageId);
        return call.finish(false);
    }
    log.LogData("uidl", uidl);
    if (!call.ensureSession("Failed to ensure transaction state.")) return call.finish(false);
    int msgNum = pop3_.lookupMsgNumByUidl(uidl);
    log.LogDataLong("msgNum", msgNum);
    if (msgNum < 1) {
        bool fetched = false;
        msgNum = pop3_.msgNumByUidlFetching(uidl, fetched, call.params, log);
        if (msgNum < 1) {
            if (fetched) {
                log.LogInfo("Nothing to delete, that UIDL is not in the mailbox.");
                return call.finish(true);
            }
            log.LogError("Failed to get message number by UIDL");
            return call.finish(false);
        }
    }
    bool success = pop3_.markForDelete(msgNum, call.params, log);
    if (success && ImmediateDelete) {
        log.LogInfo("ImmediateDelete is true, sending QUIT command to end session.");
        success = pop3_.quitAndClose(call.params, log);
    }
    return call.finish(success);
}

bool ClsMailMan::DeleteByUidl(Text uidl) {
    Pop3Call call(*this, "DeleteByUidl");
    LogBase& log = call.log();
    log.LogData("uidl", uidl);
    if (!call.ensureSession("Failed to ensure transaction state.")) return call.finish(false);
    const int msgNum = pop3_.msgNumByUidl(uidl, call.params, log);
    if (msgNum < 1) {
        log.LogError("Failed to get message number by UIDL");
        return call.finish(false);
    }
    return call.finish(pop3_.markForDelete(msgNum, call.params, log) && deletesDone(call.params, log));
}

bool ClsMailMan::DeleteByMsgnum(int msgNum) {
    Pop3Call call(*this, "DeleteByMsgnum");
    call.log().LogDataLong("msgnum", msgNum);
    if (!call.requireSession()) return call.finish(false);
    return call.finish(pop3_.markForDelete(msgNum, call.params, call.log()));
}

bool ClsMailMan::DeleteMultiple(ClsStringArray& uidls) {
    Pop3Call call(*this, "DeleteMultiple");
    LogBase& log = call.log();
    if (!call.ensureSession("Failed to ensure transaction state.")) return call.finish(false);
    if (!haveAllUidls(call.params, log)) return call.finish(false);
    for (const std::string& uidl : stringsOf(uidls)) {
        if (!markUidlForDelete(uidl, call.params, log)) return call.finish(false);
    }
    return call.finish(deletesDone(call.params, log));
}

}  // namespace vantrel
