// Imap's fetches of many messages: bundles, sequences, chunks, header bundles and the list of all UIDs.
#include <unordered_map>

#include "api/mail/cls_email.h"
#include "api/mail/cls_email_bundle.h"
#include "api/mail/cls_imap.h"
#include "api/mail/cls_imap_fields.h"
#include "api/mail/cls_message_set.h"
#include "api/text/cls_string_array.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "mail/imap/imap_summary.h"

namespace vantrel {
namespace {

constexpr std::string_view kHeaderItems = "(UID FLAGS RFC822.SIZE BODYSTRUCTURE BODY.PEEK[HEADER])";
constexpr size_t kIdsPerHeaderFetch = 1000;
constexpr int64_t kProgressPerHeader = 2830;

/// The header block without the fields whose names begin with "vnx-", folded lines included.
std::string withoutVnxFields(std::string_view header) {
    std::string out;
    out.reserve(header.size());
    bool dropping = false;
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find('\n', pos);
        end = end == header.npos ? header.size() : end + 1;
        const std::string_view line = header.substr(pos, end - pos);
        pos = end;
        const bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (!continuation) dropping = beginsWithIgnoreCase(line, "vnx-");
        if (!dropping) out += line;
    }
    return out;
}

void appendField(std::string& block, std::string_view name, std::string_view value) {
    block += name;
    block += ": ";
    block += value;
    block += "\r\n";
}

std::string headerEmailMime(const ImapMsgSummary& summary) {
    std::string block = "\r\n";
    appendField(block, "vnx-imap-uid", std::to_string(summary.uid));
    appendField(block, "vnx-imap-isUid", "YES");
    const std::pair<std::string_view, std::string_view> flags[] = {{"vnx-imap-seen", "\\Seen"},
                                                                   {"vnx-imap-answered", "\\Answered"},
                                                                   {"vnx-imap-deleted", "\\Deleted"},
                                                                   {"vnx-imap-flagged", "\\Flagged"},
                                                                   {"vnx-imap-draft", "\\Draft"}};
    for (const auto& [field, flag] : flags) appendField(block, field, summary.flags.hasFlag(flag) ? "YES" : "NO");
    std::string flagText;
    summary.flags.toText(flagText);
    appendField(block, "vnx-imap-flags", flagText);
    if (summary.totalSize != 0) appendField(block, "vnx-imap-totalSize", std::to_string(summary.totalSize));
    appendField(block, "vnx-imap-numAttach", std::to_string(summary.attachments.size()));
    for (size_t i = 0; i < summary.attachments.size(); ++i) {
        const ImapAttachment& attachment = summary.attachments[i];
        const std::string n = std::to_string(i + 1);
        appendField(block, "vnx-imap-attach-nm-" + n, attachmentNameForField(attachment.filename));
        appendField(block, "vnx-imap-attach-sz-" + n, std::to_string(attachment.size));
        appendField(block, "vnx-imap-attach-pt-" + n, attachment.partNumber);
        appendField(block, "vnx-imap-attach-enc-" + n, attachment.encoding);
    }
    block += "\r\n";

    std::string header = withoutVnxFields(summary.header);
    if (header.find("\r\n\r\n") == header.npos) {
        if (!replaceFirstOccurance(header, "\r\n\r\r\n", "\r\n\r\n") &&
            !replaceFirstOccurance(header, "\r\n\r", "\r\n\r\n") &&
            !replaceFirstOccurance(header, "\n\r\n", "\r\n\r\n") &&
            !replaceFirstOccurance(header, "\n\n", "\r\n\r\n")) {
            header += "\r\n";
            if (header.find("\r\n\r\n") == header.npos) header += "\r\n";
        }
    }
    const size_t end = header.find("\r\n\r\n");
    if (end == header.npos) {
        header += block;
    } else {
        header.replace(end, 4, block);
    }
    return std::string(trimmedLeft(header, "\r\n"));
}

void addSummaryHeaderEmails(ClsEmailBundle& bundle, const std::vector<ImapMsgSummary>& summaries,
                            ProgressMonitor* progress, LogBase& log) {
    log.LogDataLong("numHeadersFetched", summaries.size());
    int64_t step = 0;
    if (progress && !summaries.empty()) step = progress->getAmountRemaining() / static_cast<int64_t>(summaries.size());
    for (const ImapMsgSummary& summary : summaries) {
        if (log.verbose()) summary.logParts(log);
        (void)bundle.appendMimeText(headerEmailMime(summary));
        if (progress) progress->consumeProgressNoAbort(step, log);
    }
}

/// The summaries by the number they answer for: their UID, or their sequence number.
std::unordered_map<uint32_t, const ImapMsgSummary*> summariesById(const std::vector<ImapMsgSummary>& summaries,
                                                                  bool uid) {
    std::unordered_map<uint32_t, const ImapMsgSummary*> byId;
    for (const ImapMsgSummary& summary : summaries) byId.emplace(uid ? summary.uid : summary.seqNum, &summary);
    return byId;
}

/// The summary the server gave for a number, or an empty one where it gave none.
ImapMsgSummary summaryFor(const std::unordered_map<uint32_t, const ImapMsgSummary*>& byId, uint32_t number) {
    const auto found = byId.find(number);
    return found != byId.end() ? *found->second : ImapMsgSummary{};
}

/// The set of a sequence range as IMAP writes it: one number alone, or first:last.
std::string sequenceRange(uint32_t first, uint32_t last) {
    return first == last ? std::to_string(first) : std::to_string(first) + ":" + std::to_string(last);
}

/// The message structures of a set, fetched first so that each message is then fetched by its parts. label names
/// the method in the error line.
bool fetchStructures(ClsImap& imap, std::string_view set, bool uid, std::string_view label,
                     std::vector<ImapMsgSummary>& out, ClsImap::Call& call) {
    if (set.empty()) return true;
    LogBase& log = call.log();
    if (!imap.fetchMultipleSummaries(set, uid, "(UID BODYSTRUCTURE)", out, call.params, log)) {
        log.LogError("Failed to fetch message summary info (" + std::string(label) + ")");
        return false;
    }
    return true;
}

}  // namespace

bool ClsImap::fetchMultipleSummaries(std::string_view set, bool uid, std::string_view items,
                                     std::vector<ImapMsgSummary>& out, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "FetchMultipleSummaries");
    ImapResultSet results;
    const bool answered = engine_.fetchMultipleSummaries(set, uid, items, results, params, log);
    setLastResponseLines(results);
    if (!answered) return false;
    parseMultipleSummaries(results, out, log);
    (void)results.isOK(false, log);
    return true;
}

Ref<ClsEmailBundle> ClsImap::FetchHeaders(ClsMessageSet& set) {
    Call call(*this, "FetchHeaders");
    LogBase& log = call.log();
    auto bundle = makeRef<ClsEmailBundle>();
    log.LogDataLong("messageCount", set.get_Count());
    call.frame.progress().progressReset(set.get_Count() * kProgressPerHeader + 2000, log);
    log.LogData("fetchMethod", set.HasUids ? "Fetching headers by UID" : "Fetching headers by sequence numbers");
    std::vector<std::string> pieces;
    set.toCompactStrings(kIdsPerHeaderFetch, pieces);
    log.LogDataLong("numFetchSets", pieces.size());
    std::vector<ImapMsgSummary> summaries;
    for (const std::string& piece : pieces) {
        LogContextExitor context(log, "fetchMultipleSummaries");
        if (!fetchMultipleSummaries(piece, set.HasUids, kHeaderItems, summaries, call.params, log)) {
            log.LogError("Failed to fetch multiple summaries");
            break;
        }
    }
    {
        LogContextExitor context(log, "processHeaders");
        addSummaryHeaderEmails(*bundle, summaries, &call.frame.progress(), log);
        call.frame.progress().consumeRemaining(log);
    }
    return call.finish(std::move(bundle));
}

Ref<ClsEmailBundle> ClsImap::FetchSequenceHeaders(int start, int count) {
    Call call(*this, "FetchSequenceHeaders");
    LogBase& log = call.log();
    if (start <= 0) {
        log.LogError("Invalid sequence number. IMAP sequence numbers begin at 1 (not 0).");
        return call.finish(Ref<ClsEmailBundle>());
    }
    if (count < 1) {
        log.LogError("Invalid fetchCount");
        log.LogDataLong("fetchCount", count);
        return call.finish(Ref<ClsEmailBundle>());
    }
    const int64_t n = engine_.numMessages;
    const int64_t end = static_cast<int64_t>(start) + count - 1;
    int64_t expected = end <= n ? count : start <= n ? n - start + 1 : 1;
    if (expected < 1) expected = 1;
    call.frame.progress().progressReset(expected * kProgressPerHeader + 2000, log);
    std::vector<ImapMsgSummary> summaries;
    ImapResultSet results;
    const std::string range = std::to_string(start) + ":" + std::to_string(end);
    const bool answered = engine_.fetchMultipleSummaries(range, false, kHeaderItems, results, call.params, log);
    setLastResponseLines(results);
    if (answered) parseMultipleSummaries(results, summaries, log);
    if (!answered || (summaries.empty() && !results.isOK(true, log))) {
        log.LogError("Failed to fetch sequence range of summaries");
        return call.finish(Ref<ClsEmailBundle>());
    }
    auto bundle = makeRef<ClsEmailBundle>();
    addSummaryHeaderEmails(*bundle, summaries, &call.frame.progress(), log);
    call.frame.progress().consumeRemaining(log);
    return call.finish(std::move(bundle));
}

Ref<ClsEmailBundle> ClsImap::FetchBundle(ClsMessageSet& set) {
    Call call(*this, "FetchBundle");
    LogBase& log = call.log();
    std::string compact;
    (void)set.ToCompactString(compact);
    if (!sizeProgressForSet(compact, set.HasUids, call)) return call.finish(Ref<ClsEmailBundle>());
    const bool whole = engine_.autoDownloadAttachments;
    log.LogDataLong("AutoDownloadAttachments", whole ? 1 : 0);
    std::vector<ImapMsgSummary> summaries;
    if (!whole) {
        if (!fetchStructures(*this, compact, set.HasUids, "FetchBundle", summaries, call)) {
            return call.finish(Ref<ClsEmailBundle>());
        }
        if (!compact.empty()) log.LogDataLong("numMessageSummaries", summaries.size());
    }
    // The server answers in its own order and leaves out what does not exist: pair by number, not position.
    const auto byId = summariesById(summaries, set.HasUids);
    auto bundle = makeRef<ClsEmailBundle>();
    log.LogDataLong("numMessagesToDownload", set.get_Count());
    for (const int id : set.ids()) {
        uint32_t number = static_cast<uint32_t>(id);
        bool uid = set.HasUids;
        ImapMsgSummary summary = summaryFor(byId, number);
        if (summary.uidValid && summary.uid != 0) {
            number = summary.uid;
            uid = true;
        }
        Ref<ClsEmail> email = fetchSingleEmailObject(number, uid, whole ? nullptr : &summary, call.params, log);
        if (email) {
            (void)bundle->injectEmail(std::move(email), log);
        } else if (!engine_.isConnected(log)) {
            break;
        }
    }
    call.frame.progress().consumeRemaining(log);
    log.LogDataLong("BundleCount", bundle->get_MessageCount());
    return call.finish(std::move(bundle));
}

Ref<ClsStringArray> ClsImap::FetchBundleAsMime(ClsMessageSet& set) {
    Call call(*this, "FetchBundleAsMime");
    LogBase& log = call.log();
    std::string compact;
    (void)set.ToCompactString(compact);
    if (!sizeProgressForSet(compact, set.HasUids, call)) return call.finish(Ref<ClsStringArray>());
    const bool whole = engine_.autoDownloadAttachments;
    std::vector<ImapMsgSummary> summaries;
    if (!whole && !fetchStructures(*this, compact, set.HasUids, "FetchBundleAsMime", summaries, call)) {
        return call.finish(Ref<ClsStringArray>());
    }
    const auto byId = summariesById(summaries, set.HasUids);
    auto mimes = makeRef<ClsStringArray>();
    for (const int id : set.ids()) {
        const auto number = static_cast<uint32_t>(id);
        ImapMsgSummary summary = summaryFor(byId, number);
        ImapFetched fetched;
        if (fetchSingleComplete(number, set.HasUids, whole ? nullptr : &summary, fetched, call.params, log)) {
            mimes->appendUtf8(fetched.mime.text());
        } else if (!engine_.isConnected(log)) {
            break;
        }
    }
    call.frame.progress().consumeRemaining(log);
    return call.finish(std::move(mimes));
}

Ref<ClsEmailBundle> ClsImap::fetchSequenceInner(std::string_view name, int start, int count, ClsMessageSet* failed,
                                                ClsMessageSet* fetched) {
    Call call(*this, name);
    LogBase& log = call.log();
    if (start <= 0) {
        log.LogError("Invalid starting sequence number.  IMAP sequence numbers begin at 1 (not 0).");
        return call.finish(Ref<ClsEmailBundle>());
    }
    if (count < 1) {
        log.LogError("Invalid fetchCount.");
        log.LogDataLong("fetchCount", count);
        return call.finish(Ref<ClsEmailBundle>());
    }
    const auto first = static_cast<uint32_t>(start);
    const uint32_t last = first + static_cast<uint32_t>(count) - 1;
    const std::string range = sequenceRange(first, last);
    if (!sizeProgressForSet(range, false, call)) return call.finish(Ref<ClsEmailBundle>());
    const bool whole = engine_.autoDownloadAttachments;
    std::vector<ImapMsgSummary> summaries;
    if (!whole && !fetchStructures(*this, range, false, "FetchSequence", summaries, call))
        return call.finish(Ref<ClsEmailBundle>());
    const auto byId = summariesById(summaries, false);
    auto bundle = makeRef<ClsEmailBundle>();
    std::vector<uint32_t> failedIds;
    std::vector<uint32_t> fetchedIds;
    for (uint32_t number = first; number <= last && number >= first; ++number) {
        ImapMsgSummary summary = summaryFor(byId, number);
        Ref<ClsEmail> email = fetchSingleEmailObject(number, false, whole ? nullptr : &summary, call.params, log);
        if (email) {
            (void)bundle->injectEmail(std::move(email), log);
            fetchedIds.push_back(number);
        } else {
            failedIds.push_back(number);
            if (!engine_.isConnected(log)) break;
        }
    }
    if (failed) failed->replaceIds(failedIds, false);
    if (fetched) fetched->replaceIds(fetchedIds, false);
    if (fetchedIds.empty()) return call.finish(Ref<ClsEmailBundle>());
    call.frame.progress().consumeRemaining(log);
    log.LogDataLong("SuccessCount", fetchedIds.size());
    return call.finish(std::move(bundle));
}

Ref<ClsEmailBundle> ClsImap::FetchSequence(int start, int count) {
    return fetchSequenceInner("FetchSequence", start, count, nullptr, nullptr);
}

Ref<ClsEmailBundle> ClsImap::FetchChunk(int start, int count, ClsMessageSet& failed, ClsMessageSet& fetched) {
    const CritSecExitor failedLock(failed.objectLock());
    const CritSecExitor fetchedLock(fetched.objectLock());
    return fetchSequenceInner("FetchChunk", start, count, &failed, &fetched);
}

Ref<ClsStringArray> ClsImap::FetchSequenceAsMime(int start, int count) {
    Call call(*this, "FetchSequenceAsMime");
    LogBase& log = call.log();
    if (start <= 0) {
        log.LogError("Invalid sequence number. IMAP sequence numbers begin at 1 (not 0).");
        return call.finish(Ref<ClsStringArray>());
    }
    if (count <= 0) {
        log.LogError("Invalid count");
        log.LogDataLong("count", count);
        return call.finish(Ref<ClsStringArray>());
    }
    const auto first = static_cast<uint32_t>(start);
    const uint32_t last = first + static_cast<uint32_t>(count) - 1;
    const std::string range = sequenceRange(first, last);
    if (!sizeProgressForSet(range, false, call)) return call.finish(Ref<ClsStringArray>());
    const bool whole = engine_.autoDownloadAttachments;
    std::vector<ImapMsgSummary> summaries;
    if (!whole && !fetchStructures(*this, range, false, "FetchSequenceAsMime", summaries, call))
        return call.finish(Ref<ClsStringArray>());
    const auto byId = summariesById(summaries, false);
    auto mimes = makeRef<ClsStringArray>();
    int successes = 0;
    for (uint32_t number = first; number <= last && number >= first; ++number) {
        ImapMsgSummary summary = summaryFor(byId, number);
        ImapFetched fetched;
        if (!fetchSingleComplete(number, false, whole ? nullptr : &summary, fetched, call.params, log) ||
            fetched.mime.size() == 0) {
            break;
        }
        mimes->appendUtf8(fetched.mime.text());
        ++successes;
    }
    if (successes == 0) return call.finish(Ref<ClsStringArray>());
    call.frame.progress().consumeRemaining(log);
    log.LogDataLong("SuccessCount", successes);
    return call.finish(std::move(mimes));
}

Ref<ClsMessageSet> ClsImap::GetAllUids() {
    Call call(*this, "GetAllUids");
    LogBase& log = call.log();
    if (!ensureSelectedState(log)) return nullptr;
    ImapResultSet results;
    const bool answered = engine_.fetchMultipleSummaries("1:*", true, "(FLAGS)", results, call.params, log);
    setLastResponseLines(results);
    // A refusal is a failure, not an empty mailbox.
    if (!answered || !results.isOK(true, log)) {
        log.LogError("FetchAll failed.");
        return call.finish(Ref<ClsMessageSet>());
    }
    std::vector<uint32_t> uids;
    results.getFetchUids(uids);
    log.LogDataLong("numMessages", uids.size());
    auto set = makeRef<ClsMessageSet>();
    set->replaceIds(uids, true);
    return call.finish(std::move(set));
}

}  // namespace vantrel
