// Reading mail over POP3: headers and whole messages by number or UIDL, raw MIME, and the mailbox summary.
#include "api/mail/cls_email.h"
#include "api/mail/cls_mail_man_calls.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_array.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "mail/email/email_loader.h"
#include "mail/smtp_pop3/suspended_counting.h"

namespace vantrel {
namespace {

constexpr int kRoundTrip = 20;

/// The fields that only this library writes, which a message from outside must not bring along.
void dropInternalFields(Email2& email) {
    std::vector<std::string> names;
    std::string name;
    for (size_t i = 0; i < email.getNumHeaderFields(); ++i) {
        name.clear();
        if (email.getHeaderFieldName(i, name) && beginsWithIgnoreCase(name, "VNX-")) names.push_back(name);
    }
    for (const std::string& internal : names) email.removeHeaderField(internal);
}

/// An attribute value: '&', '<', '>' and '"' as entity references, an existing reference left as it is.
void appendAttributeText(std::string_view text, std::string& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            const size_t end = text.find(';', i);
            const bool reference = end != text.npos && end - i <= 8 && end > i + 1 &&
                                   std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                               text.begin() + static_cast<std::ptrdiff_t>(end), [](char r) {
                                                   return isalnum(static_cast<unsigned char>(r)) || r == '#';
                                               });
            out += reference ? "&" : "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else {
            out += c;
        }
    }
}

/// Tells the caller's event sink of an e-mail that was just read.
void fireEmailReceived(ClsEmail& email, SocketParams& params) {
    if (!params.progress.hasSink() || !email.root()) return;
    std::string subject, fromAddress, fromName, returnPath, date, uidl;
    email.getSubjectUtf8(subject);
    email.getFromAddressUtf8(fromAddress);
    email.getFromNameUtf8(fromName);
    (void)email.root()->getHeaderField("return-path", returnPath);
    (void)email.root()->getHeaderField("date", date);
    (void)email.root()->getHeaderField("X-UIDL", uidl);
    const ProgressEvent::EmailInfo info{
        subject, fromAddress, fromName, returnPath, date, uidl, static_cast<int>(email.root()->getMimeSizeEstimate())};
    params.progress.events().EmailReceived(info);
}

}  // namespace

Ref<ClsEmail> ClsMailMan::rawMimeToEmail(ByteView received, bool headerOnly, int msgNum, LogBase& log) {
    LogContextExitor context(log, "rawMimeToEmail");
    EmailLoadOptions options;
    options.unwrap = !headerOnly && AutoUnwrapSecurity;
    options.systemCerts = headerOnly ? nullptr : &systemCerts();
    Email2Ptr email = createFromPop3(std::make_shared<EmailCommon>(), received, options, log);
    if (!email) return nullptr;
    dropInternalFields(*email);
    if (headerOnly) {
        email->setHeaderField("VNZ-HeaderOnly", "true", log);
    } else {
        email->removeHeaderField("VNZ-HeaderOnly");
    }
    email->common()->pop3MessageNumber = msgNum;
    const int size = pop3_.getMsgSizeByNum(msgNum);
    if (headerOnly && size > 0) email->setHeaderField("VNZ-Size", std::to_string(size), log);
    std::string known;
    if (pop3_.getUidlByMsgNum(msgNum, known)) {
        std::string own;
        (void)email->getHeaderField("X-UIDL", own);
        if (trimmed(own) != known) email->setHeaderField("X-UIDL", known, log);
    } else {
        // A field that the message brought along would name another message of the mailbox for deletion.
        email->removeHeaderField("X-UIDL");
    }
    return ClsEmail::createFromEmail2(std::move(email));
}

Ref<ClsEmail> ClsMailMan::fetchSingleHeader(int bodyLines, int msgNum, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "fetchSingleHeader");
    if (!pop3_.inTransactionState()) {
        log.LogError("Not in transaction state.");
        return nullptr;
    }
    DataBuffer received;
    {
        const SuspendedCounting quiet(params.progress);
        if (!pop3_.retrOrTop(msgNum, true, bodyLines, received, params, log)) {
            log.LogDataLong("FailedMsgNum", msgNum);
            return nullptr;
        }
    }
    Ref<ClsEmail> email = rawMimeToEmail(received.view(), true, msgNum, log);
    if (email) fireEmailReceived(*email, params);
    return email;
}

Ref<ClsEmail> ClsMailMan::fetchSingleFull(int msgNum, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "fetchSingleFull");
    if (!pop3_.inTransactionState()) {
        log.LogError("Not in transaction state.");
        return nullptr;
    }
    DataBuffer received;
    if (!pop3_.retrOrTop(msgNum, false, 0, received, params, log)) {
        log.LogError("Failed to fetch POP3 email");
        log.LogDataLong("msgNum", msgNum);
        return nullptr;
    }
    Ref<ClsEmail> email = rawMimeToEmail(received.view(), false, msgNum, log);
    if (email) {
        fireEmailReceived(*email, params);
        email->checkFixAltRelatedNesting(log);
        email->checkFixRelMixNesting(log);
    }
    return email;
}

Ref<ClsEmail> ClsMailMan::FetchSingleHeader(int numBodyLines, int msgNum) {
    Pop3Call call(*this, "FetchSingleHeader");
    LogBase& log = call.log();
    log.LogDataLong("msgNum", msgNum);
    if (!call.ensureSession("Failed to ensure transaction state.")) return call.finish(Ref<ClsEmail>());
    pop3_.setSteps(10);
    if (pop3_.getMsgSizeByNum(msgNum) < 0 && !pop3_.listOne(msgNum, call.params, log)) {
        return call.finish(Ref<ClsEmail>());
    }
    std::string uidl;
    if (!pop3_.getUidlByMsgNum(msgNum, uidl) && !pop3_.uidlUnsupported() && !pop3_.uidlOne(msgNum, call.params, log)) {
        return call.finish(Ref<ClsEmail>());
    }
    return call.finish(fetchSingleHeader(numBodyLines, msgNum, call.params, log));
}

Ref<ClsEmail> ClsMailMan::FetchSingleHeaderByUidl(int numBodyLines, Text uidl) {
    Pop3Call call(*this, "FetchSingleHeader");
    LogBase& log = call.log();
    log.LogData("uidl", uidl);
    if (!call.ensureSession("Failed to ensure transaction state.")) return call.finish(Ref<ClsEmail>());
    pop3_.setSteps(10);
    const int msgNum = pop3_.msgNumByUidl(uidl, call.params, log);
    if (msgNum < 1) {
        log.LogError("Failed to get message number by UIDL");
        return call.finish(Ref<ClsEmail>());
    }
    if (pop3_.getMsgSizeByNum(msgNum) < 0 && !pop3_.listOne(msgNum, call.params, log)) {
        return call.finish(Ref<ClsEmail>());
    }
    return call.finish(fetchSingleHeader(numBodyLines, msgNum, call.params, log));
}

Ref<ClsEmail> ClsMailMan::fetchEmailByUidl(Text uidl, SocketParams& params, LogBase& log) {
    log.LogData("uidl", uidl);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        autoFixPop3Settings(log);
        if (!pop3_.ensureTransactionState(*this, params, log)) {
            ConnectFailReason = params.connectFailReason;
            log.LogError("Failed to ensure transaction state.");
            return nullptr;
        }
        const int msgNum = pop3_.msgNumByUidl(uidl, params, log);
        if (msgNum < 1) {
            if (attempt == 1) {
                (void)pop3_.closePopConnection(&params.progress, log);
                continue;
            }
            log.LogError("Failed to get message number by UIDL");
            return nullptr;
        }
        int size = pop3_.getMsgSizeByNum(msgNum);
        if (size < 0) {
            if (!pop3_.listOne(msgNum, params, log)) {
                if (attempt == 1) {
                    (void)pop3_.closePopConnection(&params.progress, log);
                    continue;
                }
                log.LogError("Failed to get message size.");
                log.LogDataLong("msgNum", msgNum);
                return nullptr;
            }
            size = pop3_.getMsgSizeByNum(msgNum);
            if (size < 0) {
                log.LogError("Failed to lookup message size (2)");
                log.LogDataLong("msgNum", msgNum);
                return nullptr;
            }
        }
        if (params.progress.hasSink()) params.progress.progressReset(size == 0 ? 200 : size, log);
        return fetchSingleFull(msgNum, params, log);
    }
    return nullptr;
}

Ref<ClsEmail> ClsMailMan::FetchEmail(Text uidl) {
    Pop3Call call(*this, "FetchEmail");
    return call.finish(fetchEmailByUidl(uidl, call.params, call.log()));
}

Ref<ClsEmail> ClsMailMan::GetFullEmail(ClsEmail& email) {
    Pop3Call call(*this, "GetFullEmail");
    LogBase& log = call.log();
    log.LogData("popHostname", pop3_.hostname());
    CritSecExitor emailLock(email.objectLock());
    const std::string uidl = uidlOf(email);
    if (uidl.empty()) {
        logNoUidlHelp(log);
        return call.finish(Ref<ClsEmail>());
    }
    return call.finish(fetchEmailByUidl(uidl, call.params, log));
}

Ref<ClsEmail> ClsMailMan::FetchByMsgnum(int msgNum) {
    Pop3Call call(*this, "FetchByMsgnum");
    LogBase& log = call.log();
    log.LogDataLong("msgnum", msgNum);
    if (!call.requireSession()) return call.finish(Ref<ClsEmail>());
    int size = pop3_.getMsgSizeByNum(msgNum);
    if (size < 0 && pop3_.listOne(msgNum, call.params, log)) {
        size = pop3_.getMsgSizeByNum(msgNum);
        if (size < 0) {
            log.LogError("Failed to get message size..");
            log.LogDataLong("msgNum", msgNum);
            return call.finish(Ref<ClsEmail>());
        }
    }
    if (call.params.progress.hasSink()) call.params.progress.progressReset(size <= 0 ? 200 : size, log);
    return call.finish(fetchSingleFull(msgNum, call.params, log));
}

bool ClsMailMan::fetchMimeByUidl(Text uidl, DataBuffer& out, SocketParams& params, LogBase& log) {
    out.clear();
    log.LogData("uidl", uidl);
    autoFixPop3Settings(log);
    const bool ready = pop3_.ensureTransactionState(*this, params, log);
    ConnectFailReason = params.connectFailReason;
    if (!ready) return log.fail("Failed to ensure transaction state.");
    if (params.abortCheck(log)) return false;
    const int msgNum = pop3_.msgNumByUidl(uidl, params, log);
    if (msgNum < 1) return log.fail("Failed to get message number by UIDL");
    if (params.abortCheck(log)) return false;
    int size = pop3_.getMsgSizeByNum(msgNum);
    if (size < 0) {
        if (!pop3_.listOne(msgNum, params, log)) return false;
        size = pop3_.getMsgSizeByNum(msgNum);
        if (size < 0) {
            log.LogError("Failed to lookup message size (1)");
            log.LogDataLong("msgNum", msgNum);
            return false;
        }
    }
    if (params.progress.hasSink()) params.progress.progressReset(size == 0 ? 200 : size, log);
    return pop3_.fetchMime(msgNum, out, params, log);
}

bool ClsMailMan::FetchMime(Text uidl, DataBuffer& mime) {
    Pop3Call call(*this, "FetchMime");
    if (call.finish(fetchMimeByUidl(uidl, mime, call.params, call.log()))) return true;
    mime.clear();
    return false;
}

bool ClsMailMan::FetchMimeBd(Text uidl, ClsBinData& mime) {
    Pop3Call call(*this, "FetchMimeBd");
    CritSecExitor dataLock(mime.objectLock());
    DataBuffer fetched;
    if (!fetchMimeByUidl(uidl, fetched, call.params, call.log())) return call.finish(false);
    mime.data = std::move(fetched);
    return call.finish(true);
}

bool ClsMailMan::FetchMimeByMsgnum(int msgNum, DataBuffer& mime) {
    Pop3Call call(*this, "FetchMimeByMsgnum");
    LogBase& log = call.log();
    log.LogDataLong("msgnum", msgNum);
    mime.clear();
    if (!call.requireSession()) return call.finish(false);
    int size = pop3_.getMsgSizeByNum(msgNum);
    if (size < 0 && pop3_.listOne(msgNum, call.params, log)) {
        size = pop3_.getMsgSizeByNum(msgNum);
        if (size < 0) {
            log.LogError("Failed to get message size...");
            log.LogDataLong("msgNum", msgNum);
            return call.finish(false);
        }
    }
    if (call.params.progress.hasSink()) call.params.progress.progressReset(std::max(size, 0), log);
    if (call.finish(pop3_.fetchMime(msgNum, mime, call.params, log))) return true;
    mime.clear();
    return false;
}

Ref<ClsStringArray> ClsMailMan::fetchFullMimeByUidl(ClsStringArray& uidls, bool remove, SocketParams& params,
                                                    LogBase& log) {
    if (pop3_.needList() && !pop3_.listAll(params, log)) return nullptr;
    const std::vector<std::string> wanted = stringsOf(uidls);
    if (pop3_.needUidls()) {
        bool unsupported = false;
        if (!pop3_.pop3_getAllUidls(unsupported, nullptr, params, log)) return nullptr;
    }
    if (params.progress.hasSink()) {
        int64_t total = 0;
        for (const std::string& uidl : wanted) {
            const int msgNum = pop3_.lookupMsgNumByUidl(uidl);
            const int size = pop3_.getMsgSizeByNum(msgNum);
            if (msgNum > 0 && size > 0) total += size + 300;
            if (remove) total += kRoundTrip;
        }
        params.progress.progressReset(total, log);
    }
    pop3_.setSteps(10);
    Ref<ClsStringArray> texts = makeRef<ClsStringArray>();
    bool marked = false;
    for (const std::string& uidl : wanted) {
        const int msgNum = pop3_.lookupMsgNumByUidl(uidl);
        if (msgNum < 1) {
            log.LogData("UidlNotFound", uidl);
            params.progress.consumeProgressNoAbort(remove ? 2 * kRoundTrip : kRoundTrip, log);
            continue;
        }
        DataBuffer mime;
        if (!pop3_.fetchMime(msgNum, mime, params, log)) break;
        // MIME in any charset stands in the array as text: bytes that are not UTF-8 are read as Latin-1.
        XString text;
        if (vnIsValidUtf8(mime.text(), mime.size())) {
            text.appendUtf8(mime.text());
        } else {
            text.appendAnsi(mime.text());
        }
        texts->appendRaw(text.getUtf8());
        if (remove) {
            if (!pop3_.markForDelete(msgNum, params, log)) break;
            marked = true;
        }
    }
    if (marked && ImmediateDelete) (void)pop3_.quitAndClose(params, log);
    return texts;
}

Ref<ClsStringArray> ClsMailMan::FetchMultipleMime(ClsStringArray& uidls) {
    Pop3Call call(*this, "FetchMultipleMime");
    if (!call.ensureSession("Failed to ensure transaction state.")) return call.finish(Ref<ClsStringArray>());
    int count = 0;
    uint32_t size = 0;
    if (!pop3_.stat(count, size, call.params, call.log())) return call.finish(Ref<ClsStringArray>());
    return call.finish(fetchFullMimeByUidl(uidls, false, call.params, call.log()));
}

Ref<ClsStringArray> ClsMailMan::TransferMultipleMime(ClsStringArray& uidls) {
    Pop3Call call(*this, "TransferMultipleMime");
    if (!call.ensureSession("Failed to ensure transaction state.")) return call.finish(Ref<ClsStringArray>());
    int count = 0;
    uint32_t size = 0;
    if (!pop3_.stat(count, size, call.params, call.log())) return call.finish(Ref<ClsStringArray>());
    return call.finish(fetchFullMimeByUidl(uidls, true, call.params, call.log()));
}

bool ClsMailMan::GetMailboxInfoXml(std::string& xml) {
    Pop3Call call(*this, "GetMailboxInfoXml");
    LogBase& log = call.log();
    if (!call.ensureSession("Failed to ensure transaction state.")) return false;
    const int count = pop3_.getMailboxCount(call.params, log);
    if (count < 0) return log.fail("Failed to get mailbox stats");
    const uint32_t total = pop3_.getMailboxSize(call.params, log);
    if (pop3_.needList() && !pop3_.listAll(call.params, log)) return log.fail("Failed to get messsage sizes");
    bool withLines = true;
    if (pop3_.needUidls()) {
        bool unsupported = false;
        if (!pop3_.pop3_getAllUidls(unsupported, nullptr, call.params, log)) {
            if (!unsupported) return log.fail("Failed to get UIDLs");
            withLines = false;
        }
    }
    xml = "<mailbox count=\"" + std::to_string(count) + "\" size=\"" + std::to_string(total) + "\">\r\n";
    std::string uidl;
    for (int n = 1; withLines && n <= count; ++n) {
        const int size = pop3_.getMsgSizeByNum(n);
        if (size < 0 || !pop3_.getUidlByMsgNum(n, uidl)) continue;
        xml += "<email uidl=\"";
        appendAttributeText(uidl, xml);
        xml += "\" size=\"" + std::to_string(size) + "\" />\r\n";
    }
    xml += "</mailbox>";
    return true;
}

}  // namespace vantrel
