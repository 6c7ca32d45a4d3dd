#include "mail/imap/imap_result_set.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "mail/imap/imap_values.h"

namespace vantrel {

bool ImapFlags::addFlag(std::string_view name) {
    if (hasFlag(name)) return false;
    names_.emplace_back(name);
    return true;
}

void ImapFlags::removeFlag(std::string_view name) {
    for (auto it = names_.begin(); it != names_.end(); ++it) {
        if (equalsIgnoreCase(*it, name)) {
            names_.erase(it);
            return;
        }
    }
}

void ImapFlags::setFromText(std::string_view text) {
    names_.clear();
    if (text.empty()) return;
    size_t start = 0;
    while (true) {
        const size_t blank = text.find(' ', start);
        names_.emplace_back(text.substr(start, blank == text.npos ? text.npos : blank - start));
        if (blank == text.npos) break;
        start = blank + 1;
    }
}

bool ImapFlags::hasFlag(std::string_view name) const {
    for (const std::string& flag : names_) {
        if (equalsIgnoreCase(flag, name)) return true;
    }
    return false;
}

void ImapFlags::toText(std::string& out) const {
    for (size_t i = 0; i < names_.size(); ++i) {
        if (i > 0) out += ' ';
        out += names_[i];
    }
}

void ImapMailbox::getFlagsText(std::string& out) const {
    for (size_t i = 0; i < flags.size(); ++i) {
        if (i > 0) out += ',';
        out += flags[i];
    }
}

bool ImapMailbox::hasFlag(std::string_view flag) const {
    for (const std::string& own : flags) {
        if (equalsIgnoreCase(own, flag)) return true;
    }
    return false;
}

const std::string* ImapResultSet::taggedLine() const {
    if (tag.empty()) return nullptr;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->size() > tag.size() && it->compare(0, tag.size(), tag) == 0 && (*it)[tag.size()] == ' ') return &*it;
    }
    return nullptr;
}

bool ImapResultSet::isOK(bool logResponse, LogBase& log) const {
    LogContextExitor context(log, "isOK");
    if (tag.empty()) return log.fail("Internal Error: tag not set for IMAP result set.");
    const std::string* line = taggedLine();
    if (!line) {
        log.LogDataLong("NoLineAtIndex", -1);
        return false;
    }
    if (logResponse) log.LogDataTrimmed("serverResponse", *line);
    const std::string_view after = trimmedLeft(std::string_view(*line).substr(tag.size()), " ");
    return after.substr(0, 2) == "OK";
}

bool ImapResultSet::hasUntaggedNo() const {
    for (const std::string& line : lines) {
        if (line.starts_with("* NO ")) return true;
    }
    return false;
}

namespace {

void readNumberList(std::string_view text, std::vector<uint32_t>& ids) {
    ImapScanner in(text);
    while (true) {
        in.skipSpace();
        if (in.atEnd()) return;
        const auto number = in.readNumber();
        if (!number || *number < 1) return;
        ids.push_back(*number);
        const char next = in.peek();
        if (next != ' ' && next != '\r' && next != '\n' && !in.atEnd()) return;
    }
}

}  // namespace

void ImapResultSet::getSearchMessageSet(std::vector<uint32_t>& ids) const {
    if (command != "SEARCH" && command != "SORT") return;
    for (const std::string& line : lines) {
        if (!line.starts_with("*")) continue;
        const std::string_view rest = trimmedLeft(std::string_view(line).substr(1), " ");
        if (rest.starts_with("SEARCH")) {
            readNumberList(rest.substr(6), ids);
        } else if (rest.starts_with("SORT")) {
            readNumberList(rest.substr(4), ids);
        }
    }
}

void ImapResultSet::addResponse(std::string text, std::vector<ImapLiteral> literals) {
    // Most responses have no literal; a list for each would cost a short line as much again as its text. Lists
    // beyond the lines are of responses that are gone.
    if (!literals.empty() || literals_.size() > lines.size()) literals_.resize(lines.size());
    if (!literals.empty()) literals_.push_back(std::move(literals));
    lines.push_back(std::move(text));
}

std::span<const ImapLiteral> ImapResultSet::literalsOf(size_t index) const {
    return index < literals_.size() ? std::span<const ImapLiteral>(literals_[index]) : std::span<const ImapLiteral>();
}

void ImapResultSet::getFetchUids(std::vector<uint32_t>& uids) const {
    for (const std::string& line : lines) {
        uint32_t seq = 0;
        std::vector<FetchItem> items;
        (void)parseFetchResponse(line, seq, items);
        if (const FetchItem* uid = findFetchItem(items, "UID")) {
            ImapScanner in(uid->value);
            if (const auto value = in.readNumber()) uids.push_back(*value);
        }
    }
}

void ImapResultSet::appendAllLines(std::string& out) const {
    for (const std::string& line : lines) out += line;
}

bool ImapResultSet::getFetchFlagsText(std::string& out) const {
    out.clear();
    if (command != "FETCH") return false;
    for (const std::string& line : lines) {
        uint32_t seq = 0;
        std::vector<FetchItem> items;
        (void)parseFetchResponse(line, seq, items);
        if (const FetchItem* flags = findFetchItem(items, "FLAGS")) {
            std::string_view value = flags->value;
            if (value.size() < 2 || value.front() != '(') return false;
            out = value.substr(1, value.size() - 2);
            return true;
        }
    }
    return false;
}

bool ImapResultSet::getFetchFlags(ImapFlags& flags) const {
    flags.clear();
    std::string text;
    if (getFetchFlagsText(text)) flags.setFromText(text);
    return true;
}

}  // namespace vantrel
