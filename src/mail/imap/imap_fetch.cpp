// FETCH of message text: the whole message, the message without its attachments, and one part. Items are picked by
// name from the FETCH response of the message asked for; responses for other messages are passed over.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "mail/imap/imap_engine.h"
#include "mail/imap/imap_summary.h"
#include "mail/imap/imap_values.h"
#include "mime/mime_header.h"
#include "net/socket/socket_params.h"

namespace vantrel {
namespace {

/// The responses as text, each literal's data left out after its "{n}".
std::string withoutLiteralData(const ImapResultSet& results) {
    size_t size = 0;
    for (size_t i = 0; i < results.lines.size(); ++i) {
        size += results.lines[i].size();
        for (const ImapLiteral& literal : results.literalsOf(i)) size -= literal.size;
    }
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < results.lines.size(); ++i) {
        const std::string& entry = results.lines[i];
        size_t pos = 0;
        for (const ImapLiteral& literal : results.literalsOf(i)) {
            out.append(entry, pos, literal.offset - pos);
            pos = literal.offset + literal.size;
        }
        out.append(entry, pos);
    }
    if (out.ends_with("\r\n")) out.resize(out.size() - 2);
    return out;
}

/// The items of every FETCH response for the message, in arrival order.
std::vector<FetchItem> itemsForMessage(const ImapResultSet& results, uint32_t id, bool uid) {
    std::vector<FetchItem> all;
    for (size_t i = 0; i < results.lines.size(); ++i) {
        const std::string& entry = results.lines[i];
        if (!entry.starts_with("* ")) continue;
        uint32_t seq = 0;
        std::vector<FetchItem> items;
        if (!parseFetchResponse(entry, seq, items, results.literalsOf(i))) continue;
        bool mine = !uid && seq == id;
        if (uid) {
            const FetchItem* uidItem = findFetchItem(items, "UID");
            ImapScanner in(uidItem ? uidItem->value : std::string_view{});
            mine = uidItem && in.readNumber() == id;
        }
        if (mine) all.insert(all.end(), items.begin(), items.end());
    }
    return all;
}

void readFlagsAndDate(const std::vector<FetchItem>& items, ImapFetched& out) {
    for (const FetchItem& item : items) {
        if (item.name == "FLAGS" && item.value.size() >= 2 && item.value.front() == '(') {
            out.flags.setFromText(trimmed(item.value.substr(1, item.value.size() - 2), " "));
        } else if (item.name == "INTERNALDATE") {
            out.internalDate = fetchItemString(item.value);
        }
    }
}

/// The last item of that name; a server may send an item again, and the later value stands.
const FetchItem* lastItem(const std::vector<FetchItem>& items, std::string_view name) {
    const FetchItem* found = nullptr;
    for (const FetchItem& item : items) {
        if (item.name == name) found = &item;
    }
    return found;
}

bool itemData(const std::vector<FetchItem>& items, std::string_view name, std::string& out) {
    const FetchItem* item = lastItem(items, name);
    if (!item) return false;
    std::string scratch;
    std::string_view bytes;
    if (!fetchItemBytes(*item, scratch, bytes)) return false;
    out.assign(bytes);
    return true;
}

bool assembleTextOnlyMime(std::string_view header, std::string_view partHeader, std::string_view body, DataBuffer& out,
                          LogBase& log) {
    MimeHeader parsed;
    parsed.loadMimeHeaderText(header, log);
    if (!parsed.hasField("Content-Type")) {
        log.LogError("Failed to get content-type header.");
        log.LogDataMax("topLevelHeader", header, 2000);
        return false;
    }
    const auto boundary = parsed.getSubFieldUtf8("Content-Type", "boundary");
    if (!boundary || boundary->empty()) {
        log.LogError("Failed to get boundary subfield.");
        log.LogData("contentTypeHdr", parsed.valueOf("Content-Type"));
        return false;
    }
    const std::string delimiter(trimmed(*boundary));
    while (partHeader.starts_with("\r\n")) partHeader.remove_prefix(2);
    std::string text(header);
    text += "--" + delimiter + "\r\n";
    text += partHeader;
    text += body;
    if (!text.ends_with("\r\n")) text += "\r\n";
    text += "--" + delimiter + "--\r\n";
    out.clear();
    out.append(asBytes(text));
    return true;
}

}  // namespace

bool _vnImap::readFetchResponses(std::string_view items, uint32_t id, bool uid, ImapResultSet& results,
                                 SocketParams& params, LogBase& log) {
    if (log.verbose()) log.LogDataLong("msgId", id);
    const std::string line = std::string(uid ? "UID " : "") + "FETCH " + std::to_string(id) + " " + std::string(items);
    if (!runCommand("FETCH", line, results, params, log)) return false;
    if (params.progress.isAborted(log)) {
        log.LogInfo("IMAP fetch complete aborted by application");
        return false;
    }
    return true;
}

bool _vnImap::fetchComplete(uint32_t id, bool uid, ImapMsgSummary* summary, ImapFetched& out, SocketParams& params,
                            LogBase& log) {
    LogContextExitor context(log, "fetchComplete");
    out = ImapFetched{};
    if (log.verbose()) log.LogDataLong("autoDownloadAttachments", autoDownloadAttachments ? 1 : 0);
    const std::string_view peek = useBodyPeek() ? "BODY.PEEK" : "BODY";
    ImapMsgSummary own;
    if (!autoDownloadAttachments) {
        ImapMsgSummary& used = summary ? *summary : own;
        if (used.uid == 0 && !used.uidValid) {
            if (log.verbose()) log.LogInfo("Fetching message summary. (UID BODYSTRUCTURE)");
            if (!fetchMsgSummary(id, uid, "(UID BODYSTRUCTURE)", used, params, log)) {
                return log.fail("Failed to fetch message summary (UID BODYSTRUCTURE)");
            }
        }
        const size_t attachments = used.attachments.size();
        if (log.verbose()) {
            log.LogDataLong("numAttachmentsFromMsgSummary", attachments);
            used.logParts(log);
        }
        const auto isType = [&](size_t index, std::string_view type, std::string_view subtype) {
            return index < used.parts.size() && equalsIgnoreCase(used.parts[index].type, type) &&
                   (subtype.empty() || equalsIgnoreCase(used.parts[index].subtype, subtype));
        };
        if (attachments > 0 &&
            (isType(0, "multipart", "mixed") || (isType(0, "multipart", "alternative") && isType(1, "text", {})))) {
            std::string part = "1";
            const ImapMsgPart* first = used.findPart("1");
            if (first && equalsIgnoreCase(first->type, "message") && equalsIgnoreCase(first->subtype, "rfc822")) {
                std::string found;
                if (used.findBodyTextPart(found)) part = found;
            }
            ImapResultSet results;
            const std::string items = "(FLAGS INTERNALDATE " + std::string(peek) + "[HEADER] " + std::string(peek) +
                                      "[" + part + ".MIME] " + std::string(peek) + "[" + part + "])";
            if (!readFetchResponses(items, id, uid, results, params, log)) return false;
            out.fetchText = withoutLiteralData(results);
            out.ok = results.isOK(false, log);
            const std::vector<FetchItem> found = itemsForMessage(results, id, uid);
            readFlagsAndDate(found, out);
            std::string header, partHeader, body;
            if (!itemData(found, "BODY[HEADER]", header) || !itemData(found, "BODY[" + part + "]", body)) {
                if (out.ok) log.LogError("No email received.  No email exists with the given UID or sequence number.");
                return false;
            }
            (void)itemData(found, "BODY[" + part + ".MIME]", partHeader);
            return out.ok && assembleTextOnlyMime(header, partHeader, body, out.mime, log);
        }
        if (attachments > 0) {
            log.LogError(
                "This message contains attachments but is structured in an unusual way.  The full email "
                "will be downloaded...");
        }
    }
    ImapResultSet results;
    if (!readFetchResponses("(FLAGS INTERNALDATE " + std::string(peek) + "[])", id, uid, results, params, log)) {
        return false;
    }
    out.fetchText = withoutLiteralData(results);
    out.ok = results.isOK(false, log);
    const std::vector<FetchItem> found = itemsForMessage(results, id, uid);
    readFlagsAndDate(found, out);
    const FetchItem* item = lastItem(found, "BODY[]");
    std::string scratch;
    std::string_view body;
    if (!item || !fetchItemBytes(*item, scratch, body)) {
        if (out.ok) log.LogError("No email received.  No email exists with the given UID or sequence number.");
        return false;
    }
    out.mime.append(asBytes(body));
    if (log.verbose()) log.LogDataLong("msgSize", out.mime.size());
    return out.ok;
}

bool _vnImap::fetchAttachment(uint32_t id, bool uid, std::string_view part, ImapFetched& out, SocketParams& params,
                              LogBase& log) {
    LogContextExitor context(log, "fetchAttachment");
    out = ImapFetched{};
    if (part.empty() || !isSafeImapArgument(part) || part.find_first_of(" []()") != part.npos) {
        return log.fail("Invalid part number.");
    }
    const std::string_view peek = useBodyPeek() ? "BODY.PEEK" : "BODY";
    ImapResultSet results;
    if (!readFetchResponses("(" + std::string(peek) + "[" + std::string(part) + "])", id, uid, results, params, log)) {
        return false;
    }
    out.fetchText = withoutLiteralData(results);
    out.ok = results.isOK(false, log);
    const std::vector<FetchItem> found = itemsForMessage(results, id, uid);
    std::string body;
    if (!itemData(found, "BODY[" + std::string(part) + "]", body)) {
        log.LogDataTrimmed("fetchCommand", lastCommand);
        return log.fail("Failed to find attachment size in response.");
    }
    out.mime.append(asBytes(body));
    if (!out.ok) log.LogDataTrimmed("fetchCommand", lastCommand);
    return out.ok;
}

}  // namespace vantrel
