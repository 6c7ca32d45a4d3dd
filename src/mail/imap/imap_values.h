// Reads the values of IMAP responses (RFC 3501, section 4): atoms, quoted strings, literals, NIL and parenthesised
// lists, over a response whose literals stand inline after their "{n}\r\n". Nothing reads past the text, and lists
// are skipped without recursion.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class LogBase;

/// The largest literal a response may carry.
inline constexpr uint64_t kMaxImapLiteral = 1024ull * 1024 * 1024;

/// Where the data of one literal stands in the text of its response.
struct ImapLiteral {
    size_t offset = 0;
    size_t size = 0;
};

/// The byte count of a line that ends with "{n}" or "{n+}", or none. `bad` is set for a count that is not a
/// number or is too large.
std::optional<uint64_t> trailingLiteralCount(std::string_view line, bool& bad);

class ImapScanner {
public:
    explicit ImapScanner(std::string_view text, size_t pos = 0) : text_(text), pos_(pos) {}

    size_t pos() const { return pos_; }
    void setPos(size_t pos) { pos_ = pos < text_.size() ? pos : text_.size(); }
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    std::string_view rest() const { return text_.substr(pos_); }
    bool failed() const { return failed_; }

    /// Skips blanks, tabs, CR and LF.
    void skipSpace();
    bool consume(char c);
    bool startsWith(std::string_view word) const { return rest().substr(0, word.size()) == word; }
    /// A quoted string, a literal or an atom; an atom ends at white space, ")" or, when `parenEnds`, "(".
    /// At ")" the token is empty and the position stays.
    std::optional<std::string> readString(bool parenEnds = true);
    /// As readString, but NIL gives an empty value and `wasNil`.
    std::optional<std::string> readNString(bool& wasNil);
    /// A decimal number of at most ten digits that fits in 32 bits.
    std::optional<uint32_t> readNumber();
    /// Skips one value of any kind; lists may nest at most `maxDepth` deep.
    bool skipValue(int maxDepth = 64);
    /// The raw text of the next value.
    std::optional<std::string_view> readRawValue(int maxDepth = 64);
    /// A FETCH item name such as BODY[HEADER.FIELDS (FROM)]<0>, upper-cased.
    std::optional<std::string> readItemName();

private:
    std::optional<std::string> readQuoted();
    std::optional<std::string> readLiteral();

    std::string_view text_;
    size_t pos_ = 0;
    bool failed_ = false;
};

struct FetchItem {
    std::string name;        ///< upper case
    std::string_view value;  ///< raw, as in the response
    /// The data of the literal that the value is, when it is one and the reader said where it stands.
    std::optional<std::string_view> literal;
};

/// Reads "* n FETCH (items)": the message number and each item. False when the entry is no FETCH response or
/// its item list is broken; the items read before the fault stay. `literals` are the entry's, as the reader found
/// them; an item whose value is one of them gets its data.
bool parseFetchResponse(std::string_view entry, uint32_t& seqNum, std::vector<FetchItem>& items,
                        std::span<const ImapLiteral> literals = {});
/// The item of that name, or null.
const FetchItem* findFetchItem(const std::vector<FetchItem>& items, std::string_view name);
/// The content of a string value: quoted, literal or atom; NIL gives an empty text.
std::string fetchItemString(std::string_view value);
/// The content of a string value without a copy when it is a literal or atom; quoted strings are unescaped.
bool fetchItemBytes(const FetchItem& item, std::string& scratch, std::string_view& out);

}  // namespace vantrel
