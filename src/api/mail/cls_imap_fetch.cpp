// Imap's fetches of one message, and the "vnx-imap-" fields through which a fetched e-mail remembers where it came
// from.
#include "api/mail/cls_email.h"
#include "api/mail/cls_imap.h"
#include "api/mail/cls_imap_fields.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "mail/imap/imap_summary.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

// Both the object and the byte fetches use this for id 0 when the id is a sequence number. The
// result of log.fail is passed back, so a caller can log and return in one statement. A UID of 0
// does not come here, because the callers test !uid first.
bool logInvalidSequence(LogBase& log) {
    return log.fail("Invalid sequence number. IMAP sequence numbers begin at 1 (not 0).");
}

/// MIME with an 8bit body in a declared charset is converted from it; anything else is taken as UTF-8.
std::string mimeBytesToText(ByteView bytes, LogBase& log) {
    const std::string_view text = asText(bytes);
    // The limit of 20000 bytes applies to the search for the 8bit declaration, so a large body is
    // not scanned for it. The charset search below runs over the whole text, and the first match
    // decides.
    const std::string_view head = text.substr(0, 20000);
    if (containsSubstring(head, "Content-Transfer-Encoding: 8bit")) {
        const size_t at = text.find("charset=");
        if (at != text.npos) {
            // 8 is the length of "charset=". From charset="iso-8859-1"; format=flowed the token
            // ends before the semicolon, and removing the quotes leaves iso-8859-1.
            const size_t start = at + 8;
            const size_t end = text.find_first_of(" \t\r\n;", start);
            std::string charset(text.substr(start, (end == text.npos ? text.size() : end) - start));
            std::erase(charset, '"');
            log.LogData("sbCharset", charset);
            std::string converted;
            // An empty name, utf-8 itself or a failed conversion falls through to the last line,
            // which returns the bytes unchanged as text.
            if (!charset.empty() && !equalsIgnoreCase(charset, "utf-8") &&
                bytesToTextByCharsetName(charset, bytes, converted, log)) {
                return converted;
            }
        }
    }
    return std::string(text);
}

}  // namespace

void setEmailFlagHeaders(ClsEmail& email, const ImapFlags& flags, LogBase& log) {
    const std::pair<std::string_view, std::string_view> fields[] = {{"vnx-imap-seen", "\\Seen"},
                                                                    {"vnx-imap-answered", "\\Answered"},
                                                                    {"vnx-imap-deleted", "\\Deleted"},
                                                                    {"vnx-imap-flagged", "\\Flagged"},
                                                                    {"vnx-imap-draft", "\\Draft"}};
    // A flag that is not set is written as NO, not left out. A message with just \Seen gets
    // vnx-imap-seen: YES and NO in the other four fields.
    for (const auto& [field, flag] : fields) email.addHeaderFieldUtf8(field, flags.hasFlag(flag) ? "YES" : "NO", log);
    std::string text;
    flags.toText(text);
    email.addHeaderFieldUtf8("vnx-imap-flags", text, log);
}

std::string attachmentNameForField(std::string_view name) {
    std::string clean(name);
    // A CR or LF inside the value would end the header field early and let the rest of the name be
    // read as another field. "a\r\nb.txt" becomes "ab.txt".
    std::erase_if(clean, [](char c) { return c == '\r' || c == '\n'; });
    return clean;
}

// Every attachment of the summary is counted and numbered here, with no filter on the name, which
// differs from FetchSingleHeader. The sender's own "vnx-" fields must be gone before this runs, or
// they would stand beside these.
void setEmailVnxAttachHeaders(ClsEmail& email, const ImapMsgSummary& summary, LogBase& log) {
    LogContextExitor context(log, "setEmailVnxAttachHeaders");
    const size_t count = summary.attachments.size();
    email.addHeaderFieldUtf8("vnx-imap-numAttach", std::to_string(count), log);
    if (log.verbose()) log.LogDataLong("vnx-imap-numAttach", count);
    for (size_t i = 0; i < count; ++i) {
        LogContextExitor info(log, "attachmentInfo");
        const ImapAttachment& attachment = summary.attachments[i];
        // Field numbers begin at 1, so the last suffix equals vnx-imap-numAttach. Two attachments
        // give the suffixes -1 and -2.
        const std::string n = std::to_string(i + 1);
        email.addHeaderFieldUtf8("vnx-imap-attach-nm-" + n, attachmentNameForField(attachment.filename), log);
        email.addHeaderFieldUtf8("vnx-imap-attach-sz-" + n, std::to_string(attachment.size), log);
        email.addHeaderFieldUtf8("vnx-imap-attach-pt-" + n, attachment.partNumber, log);
        email.addHeaderFieldUtf8("vnx-imap-attach-enc-" + n, attachment.encoding, log);
    }
}

/// A fetched message's own "vnx-" fields would steer later calls; only ours may stand.
void dropSenderVnxFields(ClsEmail& email) {
    // The prefix also matches the fields this code writes, so this must run after the message is
    // loaded and before the first vnx-imap- field is added. An e-mail without a root is left as it
    // is.
    if (Email2* root = email.root()) root->rawHeader().removeFieldsByPrefix("vnx-");
}

// Asks the server for the size of each message in the set and adds the sizes up. The result is
// true once the exchange succeeds, even if no line gave a size and the sum stays 0.
bool ClsImap::getMessageSetSize(std::string_view set, bool uid, int64_t& size, SocketParams& params, LogBase& log) {
    size = 0;
    ImapResultSet results;
    // With uid true and the set 5:9 this sends "UID FETCH 5:9 RFC822.SIZE". The set is placed in
    // the command as it stands.
    const std::string command = std::string(uid ? "UID " : "") + "FETCH " + std::string(set) + " RFC822.SIZE";
    const bool answered = engine_.sendRawCommand(command, results, params, log);
    setLastResponseLines(results);
    if (!answered) return false;
    for (const std::string& line : results.lines) {
        ImapMsgSummary summary;
        // Untagged lines begin with "* ". Those that do not parse as a FETCH summary are skipped,
        // so other server data mixed into the reply does not spoil the sum. Sizes 2048 and 1000
        // give 3048.
        if (line.starts_with("* ") && summaryFromFetch(line, summary, log)) size += summary.totalSize;
    }
    return true;
}

bool ClsImap::sizeProgressForSet(std::string_view set, bool uid, Call& call) {
    // The size matters just for progress reports, so without a sink the extra round trip to the
    // server is saved and the fetch goes ahead.
    if (!call.frame.progress().hasSink()) return true;
    LogBase& log = call.log();
    int64_t size = 0;
    // With a sink, a failed size query makes the caller give up before the message itself is
    // requested.
    if (!getMessageSetSize(set, uid, size, call.params, log)) {
        return log.fail("Failed to get size for progress monitoring");
    }
    call.frame.progress().progressReset(size, log);
    return true;
}

// Runs the engine's complete fetch and records the server's text as the last response, on failure
// too. That text is moved out of the result, so callers should use the other members of out and
// not fetchText.
bool ClsImap::fetchSingleComplete(uint32_t id, bool uid, ImapMsgSummary* summary, ImapFetched& out,
                                  SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "fetchSingleComplete");
    log.LogDataLong("autoDownloadAttachments", engine_.autoDownloadAttachments ? 1 : 0);
    const bool fetched = engine_.fetchComplete(id, uid, summary, out, params, log);
    setLastResponse(std::move(out.fetchText));
    // Two conditions must hold: the exchange itself worked, and the result is marked ok.
    return fetched && out.ok;
}

// A null summary means the whole message is wanted and no attachment fields are written. With a
// summary, the engine fills it during the fetch and its attachments are recorded in the header. A
// failed fetch gives a null reference.
Ref<ClsEmail> ClsImap::fetchSingleEmailObject(uint32_t id, bool uid, ImapMsgSummary* summary, SocketParams& params,
                                              LogBase& log) {
    LogContextExitor context(log, "fetchSingleEmailObject");
    ImapFetched fetched;
    if (!fetchSingleComplete(id, uid, summary, fetched, params, log)) return nullptr;
    auto email = makeRef<ClsEmail>();
    email->setSystemCerts(systemCerts());
    (void)email->loadDb(fetched.mime, true, log);
    // This has to come between loading the MIME and adding the fields below, since it removes by
    // prefix and would take those away as well.
    dropSenderVnxFields(*email);
    if (!fetched.internalDate.empty()) email->addHeaderFieldUtf8("vnx-imap-internaldate", fetched.internalDate, log);
    // The field holds the id the caller passed, so with uid false it is a sequence number.
    // vnx-imap-isUid tells the two apart, and a reader must look at both.
    email->addHeaderFieldUtf8("vnx-imap-uid", std::to_string(id), log);
    email->addHeaderFieldUtf8("vnx-imap-isUid", uid ? "YES" : "NO", log);
    setEmailFlagHeaders(*email, fetched.flags, log);
    if (summary) {
        setEmailVnxAttachHeaders(*email, *summary, log);
    } else if (log.verbose()) {
        log.LogInfo("Not setting vnx-imap-attach* headers because this is a full email..");
    }
    email->checkFixAltRelatedNesting(log);
    email->checkFixRelMixNesting(log);
    return email;
}

Ref<ClsEmail> ClsImap::FetchSingle(uint32_t id, bool uid) {
    Call call(*this, "FetchSingle");
    LogBase& log = call.log();
    log.LogDataLong("msgId", id);
    log.LogDataLong("bUid", uid ? 1 : 0);
    log.LogDataLong("autoDownloadAttachments", engine_.autoDownloadAttachments ? 1 : 0);
    // Sequence numbers start at 1 in IMAP, so a 0 is refused before anything is sent.
    if (!uid && id == 0) {
        (void)logInvalidSequence(log);
        return call.finish(Ref<ClsEmail>());
    }
    // This comes before the fetch because it resets the progress total to the size of the message
    // about to be downloaded.
    if (!sizeProgressForSet(std::to_string(id), uid, call)) return call.finish(Ref<ClsEmail>());
    // The summary is handed on just when attachments are not downloaded automatically. In the
    // other case a null pointer is passed, and the e-mail carries no vnx-imap-attach fields.
    ImapMsgSummary summary;
    Ref<ClsEmail> email =
        fetchSingleEmailObject(id, uid, engine_.autoDownloadAttachments ? nullptr : &summary, call.params, log);
    if (email) call.frame.progress().consumeRemaining(log);
    return call.finish(std::move(email));
}

namespace {

// Common path of the three methods that return the message as text or bytes. The output is emptied
// first and filled only after a successful fetch, so it stays empty on failure.
bool fetchSingleToDb(ClsImap& imap, uint32_t id, bool uid, DataBuffer& out, ClsImap::Call& call) {
    LogBase& log = call.log();
    LogContextExitor context(log, "fetchSingleToDb");
    out.clear();
    log.LogDataLong("msgId", id);
    log.LogDataLong("bUid", uid ? 1 : 0);
    if (!uid && id == 0) return logInvalidSequence(log);
    if (!imap.sizeProgressForSet(std::to_string(id), uid, call)) return false;
    // The size query may have taken a while, so an abort requested meanwhile is honoured here,
    // before the message is downloaded.
    if (call.frame.progress().hasSink() && call.frame.progress().isAborted(log)) return false;
    ImapFetched fetched;
    if (!imap.fetchSingleComplete(id, uid, nullptr, fetched, call.params, log)) return false;
    out = std::move(fetched.mime);
    call.frame.progress().consumeRemaining(log);
    return true;
}

}  // namespace

// Replaces the caller's string, which is left empty if the fetch fails. The bytes pass through
// mimeBytesToText, so an 8bit body in another charset may come back converted.
bool ClsImap::FetchSingleAsMime(uint32_t id, bool uid, std::string& out) {
    Call call(*this, "FetchSingleAsMime");
    out.clear();
    DataBuffer mime;
    if (!fetchSingleToDb(*this, id, uid, mime, call)) return call.finish(false);
    out = mimeBytesToText(mime.view(), call.log());
    return call.finish(true);
}

// Appends to the builder and does not clear it first. On failure the builder keeps what it held.
bool ClsImap::FetchSingleAsMimeSb(uint32_t id, bool uid, ClsStringBuilder& sb) {
    Call call(*this, "FetchSingleAsMimeSb");
    DataBuffer mime;
    if (!fetchSingleToDb(*this, id, uid, mime, call)) return call.finish(false);
    sb.text.appendUtf8(mimeBytesToText(mime.view(), call.log()));
    return call.finish(true);
}

// Appends the bytes as received, without the charset conversion of the two text variants, so this
// is the one to use when the exact MIME matters.
bool ClsImap::FetchSingleBd(uint32_t id, bool uid, ClsBinData& bd) {
    Call call(*this, "FetchSingleBd");
    DataBuffer mime;
    if (!fetchSingleToDb(*this, id, uid, mime, call)) return call.finish(false);
    bd.data.append(mime.view());
    return call.finish(true);
}

bool ClsImap::fetchSummary(uint32_t id, bool uid, ImapMsgSummary& summary, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "fetchSummary");
    if (!uid && id == 0) return logInvalidSequence(log);
    ImapResultSet results;
    // BODY.PEEK reads the header without setting \Seen on the server, which a plain BODY fetch
    // would do. UID is requested too, so the summary can carry the UID even when the caller gave a
    // sequence number.
    const auto outcome = engine_.fetchOneSummary(id, uid, "(UID FLAGS RFC822.SIZE BODYSTRUCTURE BODY.PEEK[HEADER])",
                                                 results, summary, params, log);
    // Stored before the switch, because the notOk case logs lastResponse_.
    setLastResponseLines(results);
    // Only found returns from inside the switch. The other outcomes add what detail they have and
    // then share the failure at the end.
    switch (outcome) {
        case _vnImap::SummaryFetch::exchangeFailed: break;
        case _vnImap::SummaryFetch::notOk:
            log.LogError("Failed to fetch email summary");
            log.LogDataLong("msgID", id);
            log.LogDataLong("bUid", uid ? 1 : 0);
            log.LogDataTrimmed("imapFetchSummaryResponse", lastResponse_);
            explainInvalidState(log);
            break;
        case _vnImap::SummaryFetch::notFound:
            log.LogError("No email exists with the given UID or sequence number.");
            break;
        case _vnImap::SummaryFetch::found: return true;
    }
    return log.fail("parseSummary failed.");
}

Ref<ClsEmail> ClsImap::FetchSingleHeader(uint32_t id, bool uid) {
    Call call(*this, "FetchSingleHeader");
    LogBase& log = call.log();
    log.LogDataLong("msgId", id);
    log.LogDataLong("bUid", uid ? 1 : 0);
    ImapMsgSummary summary;
    if (!fetchSummary(id, uid, summary, call.params, log)) {
        log.LogError("fetchSummary failed.");
        return call.finish(Ref<ClsEmail>());
    }
    auto email = makeRef<ClsEmail>();
    email->setSystemCerts(systemCerts());
    std::string header = summary.header;
    (void)email->setFromMimeText(header, true, true, log);
    dropSenderVnxFields(*email);
    // Unlike the full fetch, this writes the UID from the server's summary, not the caller's id.
    // That is why vnx-imap-isUid is YES even for a call by sequence number.
    email->addHeaderFieldUtf8("vnx-imap-uid", std::to_string(summary.uid), log);
    email->addHeaderFieldUtf8("vnx-imap-isUid", "YES", log);
    setEmailFlagHeaders(*email, summary.flags, log);
    // Only the header is loaded into the e-mail, so the size of the whole message has to be
    // carried in a field of its own.
    email->addHeaderFieldUtf8("vnx-imap-totalSize", std::to_string(summary.totalSize), log);
    log.LogDataLong("totalSize", summary.totalSize);
    int kept = 0;
    for (const ImapAttachment& attachment : summary.attachments) {
        // Detached S/MIME signatures are not listed as attachments. The comparison is
        // case-sensitive.
        if (attachment.filename.ends_with(".p7s")) continue;
        // The number grows only for attachments that are kept, so the suffixes have no gaps. For
        // a.pdf, smime.p7s and b.png the fields are -1 for a.pdf and -2 for b.png, and the count
        // is 2.
        const std::string n = std::to_string(++kept);
        email->addHeaderFieldUtf8("vnx-imap-attach-nm-" + n, attachmentNameForField(attachment.filename), log);
        email->addHeaderFieldUtf8("vnx-imap-attach-sz-" + n, std::to_string(attachment.size), log);
        email->addHeaderFieldUtf8("vnx-imap-attach-pt-" + n, attachment.partNumber, log);
        email->addHeaderFieldUtf8("vnx-imap-attach-enc-" + n, attachment.encoding, log);
        log.LogData("attachmentName", attachment.filename);
        log.LogDataLong("attachmentSize", attachment.size);
        log.LogData("attachmentPart", attachment.partNumber);
        log.LogData("attachmentEncoding", attachment.encoding);
    }
    // Written after the loop, since the count is not known until the signatures have been left
    // out.
    email->addHeaderFieldUtf8("vnx-imap-numAttach", std::to_string(kept), log);
    log.LogDataLong("numAttachments", kept);
    return call.finish(std::move(email));
}

bool ClsImap::FetchSingleHeaderAsMime(uint32_t id, bool uid, std::string& out) {
    Call call(*this, "FetchSingleHeaderAsMime");
    out.clear();
    ImapMsgSummary summary;
    if (!fetchSummary(id, uid, summary, call.params, call.log())) return call.finish(false);
    // Leading line breaks are cut because a blank line at the top would read as the end of the
    // header.
    out = trimmedLeft(summary.header, "\r\n");
    return call.finish(true);
}

}  // namespace vantrel
