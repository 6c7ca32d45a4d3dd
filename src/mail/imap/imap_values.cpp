#include "mail/imap/imap_values.h"

#include "core/ascii.h"

namespace vantrel {
namespace {

constexpr bool isImapSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::optional<uint64_t> trailingLiteralCount(std::string_view line, bool& bad) {
    bad = false;
    if (line.empty() || line.back() != '}') return std::nullopt;
    const size_t open = line.rfind('{');
    if (open == line.npos) return std::nullopt;
    std::string_view digits = line.substr(open + 1, line.size() - open - 2);
    // Free text of a response may end in braces too: only a number (or what tries to be one) announces a literal.
    if (digits.empty() || !(isDigit(digits.front()) || digits.front() == '-' || digits.front() == '+')) {
        return std::nullopt;
    }
    if (!digits.empty() && digits.back() == '+') digits.remove_suffix(1);
    if (digits.empty() || digits.size() > 12) {
        bad = true;
        return std::nullopt;
    }
    uint64_t count = 0;
    for (const char c : digits) {
        if (!isDigit(c)) {
            bad = true;
            return std::nullopt;
        }
        count = count * 10 + static_cast<uint64_t>(c - '0');
    }
    if (count > kMaxImapLiteral) {
        bad = true;
        return std::nullopt;
    }
    return count;
}

void ImapScanner::skipSpace() {
    while (pos_ < text_.size() && isImapSpace(text_[pos_])) ++pos_;
}

bool ImapScanner::consume(char c) {
    if (peek() != c || atEnd()) return false;
    ++pos_;
    return true;
}

std::optional<std::string> ImapScanner::readQuoted() {
    std::string out;
    ++pos_;
    while (pos_ < text_.size()) {
        char c = text_[pos_++];
        if (c == '"') return out;
        if (c == '\\' && pos_ < text_.size()) c = text_[pos_++];
        out.push_back(c);
    }
    failed_ = true;
    return std::nullopt;
}

std::optional<std::string> ImapScanner::readLiteral() {
    const size_t close = text_.find('}', pos_);
    if (close == text_.npos || close - pos_ > 14 || text_.substr(close + 1, 2) != "\r\n") {
        failed_ = true;
        return std::nullopt;
    }
    bool bad = false;
    const auto count = trailingLiteralCount(text_.substr(pos_, close - pos_ + 1), bad);
    const size_t start = close + 3;
    if (!count || start > text_.size() || *count > text_.size() - start) {
        failed_ = true;
        return std::nullopt;
    }
    pos_ = start + static_cast<size_t>(*count);
    return std::string(text_.substr(start, static_cast<size_t>(*count)));
}

std::optional<std::string> ImapScanner::readString(bool parenEnds) {
    skipSpace();
    if (atEnd()) {
        failed_ = true;
        return std::nullopt;
    }
    const char c = text_[pos_];
    if (c == ')') return std::string();
    if (c == '"') return readQuoted();
    if (c == '{') return readLiteral();
    const size_t start = pos_;
    while (pos_ < text_.size()) {
        const char d = text_[pos_];
        if (isImapSpace(d) || d == ')' || (parenEnds && d == '(' && pos_ > start)) break;
        ++pos_;
    }
    return std::string(text_.substr(start, pos_ - start));
}

std::optional<std::string> ImapScanner::readNString(bool& wasNil) {
    skipSpace();
    wasNil = false;
    if (startsWith("NIL") || startsWith("nil")) {
        const char after = text_.size() > pos_ + 3 ? text_[pos_ + 3] : ' ';
        if (isImapSpace(after) || after == ')' || pos_ + 3 >= text_.size()) {
            pos_ += 3;
            wasNil = true;
            return std::string();
        }
    }
    return readString();
}

std::optional<uint32_t> ImapScanner::readNumber() {
    skipSpace();
    uint64_t value = 0;
    size_t digits = 0;
    while (pos_ < text_.size() && isDigit(text_[pos_]) && digits < 11) {
        value = value * 10 + static_cast<uint64_t>(text_[pos_] - '0');
        ++pos_;
        ++digits;
    }
    if (digits == 0 || value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<uint32_t>(value);
}

bool ImapScanner::skipValue(int maxDepth) {
    skipSpace();
    int depth = 0;
    do {
        skipSpace();
        if (atEnd()) return false;
        const char c = text_[pos_];
        if (c == '(') {
            if (++depth > maxDepth) return false;
            ++pos_;
            continue;
        }
        if (c == ')') {
            if (depth == 0) return false;
            --depth;
            ++pos_;
            continue;
        }
        if (!readString(true) || failed_) return false;
    } while (depth > 0);
    return true;
}

std::optional<std::string_view> ImapScanner::readRawValue(int maxDepth) {
    skipSpace();
    const size_t start = pos_;
    if (!skipValue(maxDepth)) return std::nullopt;
    return text_.substr(start, pos_ - start);
}

std::optional<std::string> ImapScanner::readItemName() {
    skipSpace();
    const size_t start = pos_;
    int brackets = 0;
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == '[') ++brackets;
        if (c == ']') --brackets;
        if (brackets == 0 && (isImapSpace(c) || c == ')' || c == '(')) break;
        ++pos_;
    }
    if (pos_ == start || brackets != 0) return std::nullopt;
    std::string name(text_.substr(start, pos_ - start));
    for (char& c : name) c = toUpperAscii(c);
    return name;
}

bool parseFetchResponse(std::string_view entry, uint32_t& seqNum, std::vector<FetchItem>& items,
                        std::span<const ImapLiteral> literals) {
    ImapScanner in(entry);
    size_t nextLiteral = 0;
    if (!in.consume('*')) return false;
    const auto number = in.readNumber();
    if (!number) return false;
    seqNum = *number;
    in.skipSpace();
    if (!(in.startsWith("FETCH") || in.startsWith("fetch"))) return false;
    in.setPos(in.pos() + 5);
    in.skipSpace();
    if (!in.consume('(')) return false;
    while (true) {
        in.skipSpace();
        if (in.consume(')')) return true;
        auto name = in.readItemName();
        if (!name) return false;
        const auto value = in.readRawValue();
        if (!value) return false;
        FetchItem& item = items.emplace_back(FetchItem{std::move(*name), *value, std::nullopt});
        // A literal value ends with its data. The pieces stand in order, as the items do.
        const size_t valueStart = static_cast<size_t>(value->data() - entry.data());
        const size_t valueEnd = valueStart + value->size();
        while (nextLiteral < literals.size() && literals[nextLiteral].offset < valueStart) ++nextLiteral;
        if (value->starts_with('{') && nextLiteral < literals.size()) {
            const ImapLiteral& piece = literals[nextLiteral];
            if (piece.offset + piece.size == valueEnd) item.literal = entry.substr(piece.offset, piece.size);
        }
    }
}

const FetchItem* findFetchItem(const std::vector<FetchItem>& items, std::string_view name) {
    for (const FetchItem& item : items) {
        if (item.name == name) return &item;
    }
    return nullptr;
}

std::string fetchItemString(std::string_view value) {
    ImapScanner in(value);
    bool nil = false;
    auto text = in.readNString(nil);
    return text ? std::move(*text) : std::string();
}

bool fetchItemBytes(const FetchItem& item, std::string& scratch, std::string_view& out) {
    out = {};
    const std::string_view value = item.value;
    if (value.empty()) return false;
    if (item.literal) {
        out = *item.literal;
        return true;
    }
    if (value.front() == '{') return false;
    if (value == "NIL" || value == "nil") return true;
    if (value.front() == '"') {
        ImapScanner in(value);
        auto text = in.readString();
        if (!text) return false;
        scratch = std::move(*text);
        out = scratch;
        return true;
    }
    out = value;
    return true;
}

}  // namespace vantrel
