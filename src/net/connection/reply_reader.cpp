#include "net/connection/reply_reader.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "net/socket/socket_params.h"

namespace vantrel {
namespace {

constexpr size_t kReceiveSize = 64 * 1024;

std::string_view withoutLineEnd(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

}  // namespace

std::optional<int> replyCodeOf(std::string_view line) {
    line = withoutLineEnd(line);
    if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2])) return std::nullopt;
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-') return std::nullopt;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

std::vector<std::string_view> NumberedReply::lines() const {
    std::vector<std::string_view> result;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end == rest.npos ? rest.size() : end + 1);
        result.push_back(withoutLineEnd(line));
        rest.remove_prefix(line.size());
    }
    return result;
}

std::string_view NumberedReply::lastMessage() const {
    const std::vector<std::string_view> all = lines();
    if (all.empty()) return {};
    const std::string_view last = all.back();
    return trimmed(last.size() > 3 ? last.substr(4) : std::string_view{});
}

bool ReplyReader::receiveMore(DataBuffer& pending, uint32_t timeoutMs) {
    if (params_.checkAbort(log_)) return false;
    const size_t sizeBefore = pending.size();
    if (!source_.rumReceiveBytesOrBuffered(pending, {kReceiveSize, timeoutMs}, params_, log_)) {
        timedOut_ = params_.hasOnlyTimeout();
        return false;
    }
    if (pending.size() == sizeBefore) {
        params_.connectionClosed = true;
        return log_.fail("The server closed the connection in the middle of its reply.");
    }
    return true;
}

bool ReplyReader::appendLine(std::string& out, size_t room, uint32_t timeoutMs, size_t limit) {
    // Mostly the line is already there, and only its own bytes move.
    if (const size_t taken = readAhead_.takeThrough('\n', room, out)) {
        if (onLine) onLine(std::string_view(out).substr(out.size() - taken));
        return true;
    }
    DataBuffer pending;
    readAhead_.takeInto(pending);
    size_t searched = 0;
    for (;;) {
        const size_t end = pending.text().find('\n', searched);
        if (end != std::string_view::npos && end < room) {
            readAhead_.append(pending.view().subspan(end + 1));
            out.append(pending.text().substr(0, end + 1));
            if (onLine) onLine(pending.text().substr(0, end + 1));
            return true;
        }
        if (pending.size() > room || end != std::string_view::npos) {
            tooLarge_ = true;
            log_.LogError("The server sent more than " + std::to_string(limit >> 20) +
                          " MiB without ending its reply.");
            log_.LogDataLong("maxReplySize", limit);
            return false;
        }
        searched = pending.size();
        if (!receiveMore(pending, timeoutMs)) {
            // Nothing is lost to a timeout: the unfinished line is there for the next read.
            readAhead_.append(pending);
            return false;
        }
    }
}

bool ReplyReader::readUntil(std::string_view terminator, DataBuffer& out, size_t maxSize, uint32_t timeoutMs) {
    tooLarge_ = timedOut_ = false;
    const size_t start = out.size();
    readAhead_.takeInto(out);
    size_t searched = start;
    for (;;) {
        const size_t found = out.text().find(terminator, searched);
        const size_t end = found == std::string_view::npos ? found : found + terminator.size();
        if (end != std::string_view::npos && end - start <= maxSize) {
            readAhead_.append(out.view().subspan(end));
            out.truncate(end);
            return true;
        }
        if (out.size() - start > maxSize) {
            tooLarge_ = true;
            log_.LogError("The server sent more than the largest size allowed without ending its message.");
            log_.LogDataLong("maxSize", maxSize);
            return false;
        }
        // A terminator may be split between two receives.
        searched = std::max(start, out.size() - std::min(out.size(), terminator.size() - 1));
        if (!receiveMore(out, timeoutMs)) return false;
    }
}

std::optional<std::string> ReplyReader::readLine(uint32_t timeoutMs, size_t maxSize) {
    tooLarge_ = timedOut_ = false;
    std::string line;
    if (!appendLine(line, maxSize, timeoutMs, maxSize)) return std::nullopt;
    return std::string(withoutLineEnd(line));
}

std::optional<NumberedReply> ReplyReader::readReply(uint32_t timeoutMs) {
    tooLarge_ = timedOut_ = false;
    NumberedReply reply;
    if (!appendLine(reply.text, kMaxReplySize, timeoutMs)) return std::nullopt;
    const std::optional<int> code = replyCodeOf(reply.text);
    if (!code) {
        log_.LogError("The reply does not begin with a three-digit status code.");
        log_.LogDataMax("replyLine", withoutLineEnd(reply.text), 200);
        return std::nullopt;
    }
    reply.code = *code;
    const std::string_view first = withoutLineEnd(reply.text);
    if (first.size() <= 3 || first[3] == ' ') return reply;

    const std::string terminator = reply.text.substr(0, 3) + ' ';
    for (;;) {
        const size_t start = reply.text.size();
        if (start > kMaxReplySize || !appendLine(reply.text, kMaxReplySize - start, timeoutMs)) {
            if (start > kMaxReplySize) {
                tooLarge_ = true;
                log_.LogError("The server sent more than 1 MiB in one reply.");
            }
            return std::nullopt;
        }
        const std::string_view line = withoutLineEnd(std::string_view(reply.text).substr(start));
        const std::optional<int> lineCode = replyCodeOf(line);
        if (!lineCode || (line.size() > 3 && line[3] == '-')) continue;
        if (line.starts_with(terminator) || line == terminator.substr(0, 3)) return reply;
        log_.LogError("The status code of the last line of a reply does not match its first line.");
        log_.LogDataMax("replyLine", line, 200);
        return std::nullopt;
    }
}

}  // namespace vantrel
