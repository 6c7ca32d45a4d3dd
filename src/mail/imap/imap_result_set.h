// What an IMAP server answered to one command (RFC 3501, section 7): the responses up to the tagged completion, each
// with its literals inline, and the questions the client asks of them. Also the flag list and the mailbox entry of
// a LIST answer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mail/imap/imap_values.h"

namespace vantrel {

class LogBase;

/// Flag names as the server wrote them ("\Seen", "$Junk"); equal names are compared ignoring case.
class ImapFlags {
public:
    void clear() { names_.clear(); }
    bool addFlag(std::string_view name);
    void removeFlag(std::string_view name);
    /// Splits at every blank, so two blanks in a row give an empty name.
    void setFromText(std::string_view text);
    bool hasFlag(std::string_view name) const;
    void toText(std::string& out) const;
    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;
};

/// One mailbox of a LIST or LSUB answer: the decoded name and its attributes, each once.
struct ImapMailbox {
    std::string name;
    std::vector<std::string> flags;

    void getFlagsText(std::string& out) const;
    bool hasFlag(std::string_view flag) const;
};

class ImapResultSet {
public:
    /// One response: an untagged or continuation line, or the tagged completion, with "\r\n" and any literals.
    std::vector<std::string> lines;
    std::string command;
    std::string tag;

    /// Adds a response, with where the reader found the data of its literals.
    void addResponse(std::string text, std::vector<ImapLiteral> literals);
    /// The literals of response `index`; none for a response that was added as a bare line.
    std::span<const ImapLiteral> literalsOf(size_t index) const;

    void setCommand(std::string_view word) { command = word; }
    void setTag(std::string_view value) { tag = value; }

    /// Whether a tagged completion line says OK.
    bool isOK(bool logResponse, LogBase& log) const;
    bool hasUntaggedNo() const;
    /// The tagged completion line, or null.
    const std::string* taggedLine() const;
    /// Appends the numbers of every SEARCH or SORT answer.
    void getSearchMessageSet(std::vector<uint32_t>& ids) const;
    /// Appends the UID of every FETCH answer that has one.
    void getFetchUids(std::vector<uint32_t>& uids) const;
    void appendAllLines(std::string& out) const;
    /// The text inside the FLAGS list of the first FETCH answer.
    bool getFetchFlagsText(std::string& out) const;
    bool getFetchFlags(ImapFlags& flags) const;

private:
    std::vector<std::vector<ImapLiteral>> literals_;  ///< by index of `lines`, as far as any were added
};

}  // namespace vantrel
