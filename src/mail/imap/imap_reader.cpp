#include "mail/imap/imap_reader.h"

#include "core/log_base.h"
#include "fs/io/read_until_match.h"
#include "mail/imap/imap_values.h"
#include "net/connection/reply_reader.h"
#include "net/socket/socket_params.h"

namespace vantrel {
namespace {

/// The most literals one response may announce, such as the parts of a FETCH.
constexpr int kMaxLiteralsPerResponse = 10'000;
constexpr size_t kLiteralReceiveSize = 256 * 1024;

}  // namespace

bool ImapAnswerBudget::take(size_t lines, size_t literals, LogBase& log) {
    lineBytes += lines;
    literalBytes += literals;
    if (lineBytes > kMaxLineBytes) {
        log.LogError("The answer to one command passed 256 MiB of response lines; no real server sends so much.");
        return false;
    }
    if (literalBytes > kMaxLiteralBytes) {
        log.LogError("The answer to one command passed 2 GiB of literal data; no real server sends so much.");
        return false;
    }
    return true;
}

ImapReadOutcome readImapLine(ReadUntilMatchSrc& source, DataBufferView& readAhead, SocketParams& params,
                             uint32_t timeoutMs, std::string& line, LogBase& log, size_t maxSize) {
    line.clear();
    ReplyReader reader(source, readAhead, params, log);
    std::optional<std::string> read = reader.readLine(timeoutMs, maxSize);
    if (!read) return {false, reader.timedOut()};
    // Some servers end lines with CR CR LF.
    while (!read->empty() && read->back() == '\r') read->pop_back();
    line = std::move(*read);
    line += "\r\n";
    return {true, false};
}

ImapReadOutcome readImapResponse(ReadUntilMatchSrc& source, DataBufferView& readAhead, SocketParams& params,
                                 uint32_t timeoutMs, std::string& entry, std::vector<ImapLiteral>& literals,
                                 ImapAnswerBudget& budget,
                                 const std::function<void(std::string_view, bool literal)>& heard, LogBase& log) {
    std::string line;
    for (int count = 0;; ++count) {
        const ImapReadOutcome got = readImapLine(source, readAhead, params, timeoutMs, line, log);
        if (!got.ok) return got;
        const size_t kept = count == 0 ? ImapAnswerBudget::kKeptResponseBytes : sizeof(ImapLiteral);
        if (!budget.take(line.size() + kept, 0, log)) return {};
        if (heard) heard(line, false);
        entry += line;
        bool bad = false;
        const auto size = trailingLiteralCount(std::string_view(line).substr(0, line.size() - 2), bad);
        if (bad) {
            log.LogError("The server announced a literal of an invalid or too large size.");
            log.LogDataMax("responseLine", line, 200);
            return {};
        }
        if (!size) return {true, false};
        if (count >= kMaxLiteralsPerResponse) {
            log.LogError("Too many literals in one IMAP response.");
            return {};
        }
        if (!budget.take(0, static_cast<size_t>(*size), log)) return {};
        literals.push_back({entry.size(), static_cast<size_t>(*size)});
        if (*size == 0) continue;
        const ByteView ahead = readAhead.getViewData();
        if (ahead.size() >= *size) {
            entry.append(asText(ahead.subspan(0, static_cast<size_t>(*size))));
            readAhead.addToViewIdx(static_cast<size_t>(*size));
            if (heard) heard("(" + std::to_string(*size) + " bytes)\r\n", true);
            continue;
        }
        DataBuffer data;
        ReceiveLimits limits;
        limits.maxPerReceive = kLiteralReceiveSize;
        limits.timeoutMs = timeoutMs;
        if (!source.rumReceiveN(static_cast<size_t>(*size), data, limits, params, log)) {
            log.LogError("Failed while receiving IMAP response bytes.");
            log.LogDataLong("literalSize", *size);
            log.LogDataLong("numBytesReceived", data.size());
            return {};
        }
        entry.append(data.text());
        if (heard) heard("(" + std::to_string(*size) + " bytes)\r\n", true);
    }
}

}  // namespace vantrel
