// Reading addresses as people and mail programs really write them, which is a good deal more than RFC 5322 allows.
#include <algorithm>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "mime/email_address.h"
#include "text/charset/header_words.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr int kMaxDepth = 32;

enum class TokenKind { word, quoted, encodedWord, openAngle, closeAngle, comma, end, malformed };

struct Token {
    TokenKind kind;
    std::string text = {};
};

bool isX400LocalPart(std::string_view text) {
    constexpr std::string_view kLabels[] = {"/PN=", "/C=", "/O=", "/OU=", "/G=", "/I=", "/S=", "/ADMD=", "/PRMD="};
    return std::ranges::any_of(kLabels, [text](std::string_view label) { return text.starts_with(label); });
}

bool isAddressLike(const Token& token) {
    return token.kind == TokenKind::word && (containsChar(token.text, '@') || containsSubstring(token.text, "CN=") ||
                                             containsSubstring(token.text, "PN="));
}

class AddressTokenizer {
public:
    explicit AddressTokenizer(std::string_view text) : rest_(text) {}

    Token next() {
        rest_ = trimmedLeft(rest_);
        if (rest_.empty()) return {TokenKind::end};
        if (skip('<')) return {TokenKind::openAngle};
        if (skip('>')) return {TokenKind::closeAngle};
        if (skip(',')) return {TokenKind::comma};
        if (skip('"')) return quotedString();
        if (rest_.starts_with("=?")) return encodedWord();
        return {TokenKind::word, word()};
    }

private:
    bool skip(char c) {
        if (!rest_.starts_with(c)) return false;
        rest_.remove_prefix(1);
        return true;
    }

    std::string take(size_t count) {
        std::string text(rest_.substr(0, count));
        rest_.remove_prefix(text.size());
        return text;
    }

    std::string word() { return take(rest_.find_first_of(" \t\r\n<>\",")); }

    Token quotedString() {
        std::string text;
        while (!rest_.empty() && !skip('"')) {
            skip('\\');
            text += take(1);
        }
        if (isX400LocalPart(text) && rest_.starts_with('@')) return {TokenKind::word, '"' + text + '"' + word()};
        return {TokenKind::quoted, std::move(text)};
    }

    Token encodedWord() {
        const size_t charsetEnd = rest_.find('?', 2);
        if (charsetEnd == npos) return {TokenKind::malformed, take(npos)};
        const std::string_view form = rest_.substr(charsetEnd, 3);
        if (!equalsIgnoreCase(form, "?Q?") && !equalsIgnoreCase(form, "?B?")) {
            return {TokenKind::malformed, take(charsetEnd + 1)};
        }
        const size_t end = rest_.find("?=", charsetEnd + form.size());
        return end == npos ? Token{TokenKind::malformed, take(npos)} : Token{TokenKind::encodedWord, take(end + 2)};
    }

    std::string_view rest_;
};

// Gathers the words of a name until an address completes it.
class AddressListBuilder {
public:
    AddressListBuilder(std::vector<_vnEmailAddress>& list, int depth, LogBase& log)
        : list_(list), depth_(depth), log_(log) {}

    void add(const Token& token) {
        const bool isText =
            token.kind == TokenKind::word || token.kind == TokenKind::quoted || token.kind == TokenKind::encodedWord;
        if (isAddressLike(token)) {
            list_.push_back({std::exchange(name_, {}), token.text});
        } else if (isText) {
            if (inName_ && afterWord_) name_ += ' ';
            name_ += token.text;
        } else if (token.kind == TokenKind::end || (token.kind == TokenKind::comma && inName_)) {
            completeNameOnly();
        }
        inName_ = isText && !isAddressLike(token);
        afterWord_ = token.kind == TokenKind::word;
    }

private:
    // A name without an address is the address, unless an encoded word hides a whole one.
    void completeNameOnly() {
        std::string text = std::exchange(name_, {});
        if (text.empty()) return;
        if (!containsSubstring(text, "?B?") && !containsSubstring(text, "?Q?")) {
            list_.push_back({{}, std::string(trimmed(text))});
            return;
        }
        QB_DecodeToUtf8(text, log_);
        if (_vnEmailAddress item; item.loadSingleEmailAddr(text, log_, depth_)) list_.push_back(std::move(item));
    }

    std::vector<_vnEmailAddress>& list_;
    int depth_;
    LogBase& log_;
    std::string name_;
    bool inName_ = false;
    bool afterWord_ = false;
};

// What stands in for characters that must not count as syntax while a single address is parsed.
constexpr std::string_view kHiddenAt = "_ATSYM_";
constexpr std::string_view kHiddenOpenAngle = "_LT9201344_";
constexpr std::string_view kHiddenCloseAngle = "_GT9201344_";
constexpr std::string_view kHiddenComma = "_COMMA_IN_ADDR_";

void protectQuotedName(std::string& text) {
    if (!text.starts_with('"') || countCharOccurances(text, '<') < 2) return;
    const size_t close = findDelimiter(text, '"', {.escapes = true}, 1);
    if (close == npos || text.find('<', close) == npos) return;
    std::string name = text.substr(0, close);
    replaceAllOccurances(name, "@", kHiddenAt);
    replaceAllOccurances(name, "<", kHiddenOpenAngle);
    replaceAllOccurances(name, ">", kHiddenCloseAngle);
    text.replace(0, close, name);
}

void protectExtraAtSigns(std::string& text) {
    const size_t open = text.find('<');
    const size_t close = text.find('>', open);
    if (close == npos || countCharOccurances(text, '@') < 2) return;
    std::string before = text.substr(0, open);
    std::string after = text.substr(close);
    replaceAllOccurances(before, "@", kHiddenAt);
    replaceAllOccurances(after, "@", kHiddenAt);
    text = before + text.substr(open, close - open) + after;
}

bool unquoteLocalPart(std::string& text) {
    const size_t close = text.find("\"@");
    if (close == npos) return false;
    text.erase(close, 1);
    if (const size_t open = text.rfind('"', close); open != npos) text[open] = ' ';
    return true;
}

void requoteLocalPart(std::string& address) {
    if (const size_t at = address.find('@'); at != npos) address.insert(at, 1, '"');
    address.insert(0, 1, '"');
}

void protectCommas(std::string& text) {
    const size_t open = text.find('<');
    if (open == npos || !containsChar(text, ',')) return;
    std::string rebuilt = "\"";
    char previous = ' ';
    for (const char c : trimmed(std::string_view(text).substr(0, open))) {
        if (c != '"' || previous == '\\') rebuilt += c;
        previous = c;
    }
    std::string rest = text.substr(open);
    replaceAllOccurances(rest, "< ", "<");
    replaceAllOccurances(rest, ",", kHiddenComma);
    text = rebuilt + "\" " + rest;
}

bool takeFirstAddress(std::string_view text, _vnEmailAddress& first, int depth, LogBase& log) {
    std::vector<_vnEmailAddress> found;
    _vnEmailAddress::parseEmailAddressList(text, found, log, depth);
    if (found.empty()) return false;
    first = std::move(found.front());
    return true;
}

}  // namespace

bool _vnEmailAddress::parseEmailAddressList(std::string_view text, std::vector<_vnEmailAddress>& list, LogBase& log,
                                            int depth) {
    LogContextExitor context(log, "parseEmailAddressList", log.verbose());
    if (depth > kMaxDepth) return false;
    std::string decoded;
    if (text.starts_with("=?") && trimmed(text).ends_with("?=")) {
        decoded = text;
        QB_DecodeToUtf8(decoded, log);
        text = decoded;
    }
    AddressTokenizer tokens(text);
    AddressListBuilder builder(list, depth, log);
    while (true) {
        const Token token = tokens.next();
        builder.add(token);
        if (token.kind == TokenKind::end) return true;
    }
}

bool _vnEmailAddress::loadSingleEmailAddr(std::string_view text, LogBase& log, int depth) {
    LogContextExitor context(log, "loadSingleEmailAddr", log.verbose());
    std::string prepared(text);
    protectQuotedName(prepared);
    protectExtraAtSigns(prepared);
    const bool localPartWasQuoted = unquoteLocalPart(prepared);
    protectCommas(prepared);

    clearAddress();
    if (!takeFirstAddress(prepared, *this, depth + 1, log)) return false;
    replaceInAddress(kHiddenAt, "@");
    replaceAllOccurances(name, kHiddenOpenAngle, "<");
    replaceAllOccurances(name, kHiddenCloseAngle, ">");
    if (localPartWasQuoted) requoteLocalPart(address);
    if (name.empty() && containsChar(address, '<') && containsChar(address, '>')) {
        takeFirstAddress(address, *this, depth + 1, log);
    }
    replaceAllOccurances(address, kHiddenComma, ",");
    return true;
}

}  // namespace vantrel
