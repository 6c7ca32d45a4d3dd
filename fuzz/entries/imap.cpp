// The responses of an IMAP server: the reader with its literals, FETCH items and BODYSTRUCTURE, and a whole session.
#include "api/json/cls_json_object.h"
#include "api/mail/cls_email.h"
#include "api/mail/cls_email_bundle.h"
#include "api/mail/cls_imap.h"
#include "api/mail/cls_mailboxes.h"
#include "api/mail/cls_message_set.h"
#include "core/byte_reader.h"
#include "entry.h"
#include "fixtures.h"
#include "mail/imap/imap_reader.h"
#include "mail/imap/imap_summary.h"
#include "net/socket/socket_params.h"

namespace vantrel::fuzz {
namespace {

/// The size of the segments, and the responses: each is read, then asked what the commands ask of it.
void imapResponses(ByteView input, LogBase& log) {
    RecordedReplies server{ByteReader(input)};
    ProgressMonitor progress;
    SocketParams params(progress);
    ImapResultSet results;
    results.setTag("aaab");
    results.setCommand("FETCH");
    for (;;) {
        std::string entry;
        std::vector<ImapLiteral> literals;
        ImapAnswerBudget budget;
        if (!readImapResponse(server, server.getReadAheadBuffer(), params, 1000, entry, literals, budget, nullptr, log)
                 .ok) {
            break;
        }
        results.addResponse(std::move(entry), std::move(literals));
    }
    std::vector<ImapMsgSummary> summaries;
    parseMultipleSummaries(results, summaries, log);
    std::vector<uint32_t> ids;
    results.getFetchUids(ids);
    results.setCommand("SEARCH");
    results.getSearchMessageSet(ids);
    ImapFlags flags;
    ignore(results.isOK(true, log), results.hasUntaggedNo(), results.getFetchFlags(flags));
    std::string xml;
    for (const std::string& line : results.lines) ignore(idleLineToXml(line, xml));
}

/// A BODYSTRUCTURE value alone.
void imapBodyStructure(ByteView input, LogBase& log) {
    ImapMsgSummary summary;
    ignore(parseBodyStructure(asText(input), summary, log));
    std::string part;
    ignore(summary.findBodyTextPart(part), summary.findPart("1"));
}

/// An option byte (the segment size, and whether attachments stay on the server), then all that the server says
/// to a session that logs in, selects, fetches, searches, lists and idles. Tags run from "aaab".
void imapSession(ByteView input, LogBase&) {
    ByteReader in(input);
    const uint8_t options = in.u8();
    const auto connection = makeRef<Socket2>();
    connection->useTunnelStream(std::make_shared<RecordedStream>(in.rest(), (options >> 1) + 1));
    const auto imap = makeRef<ClsImap>();
    imap->put_ReadTimeout(1);
    imap->put_AutoDownloadAttachments((options & 1) == 0);
    imap->engine().adoptConnection(connection);
    if (!imap->Login("user", kPassword) || !imap->SelectMailbox("INBOX")) return;
    if (const Ref<ClsEmail> email = imap->FetchSingle(1, false)) {
        DataBuffer data;
        ignore(imap->FetchAttachmentBytes(*email, 0, data));
        ignore(imap->GetMailNumAttach(*email));
    }
    const auto set = makeRef<ClsMessageSet>();
    ignore(set->FromCompactString("1:3"));
    if (const Ref<ClsEmailBundle> bundle = imap->FetchHeaders(*set)) ignore(bundle->get_MessageCount());
    // One call a statement: the order of a function's arguments is not fixed, and the answers come in order.
    ignore(imap->Search("ALL", true));
    ignore(imap->ListMailboxes("", "*"));
    ignore(imap->ThreadCmd("REFERENCES", "", "ALL", true));
    std::string text;
    ignore(imap->GetMailboxStatus("INBOX", text));
    ignore(imap->GetQuotaRoot("INBOX", text));
    if (imap->IdleStart()) ignore(imap->IdleCheck(1, text));
}

}  // namespace

Entries imapEntries() {
    return {
        {"imap_responses", imapResponses}, {"imap_bodystructure", imapBodyStructure}, {"imap_session", imapSession}};
}

}  // namespace vantrel::fuzz
