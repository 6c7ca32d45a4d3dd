// The phrase lists of the bounce classifier and the searches over them.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vantrel {

enum class PhraseList {
    SubjectPatterns,
    AddressMarkers,
    AddressUnavailable,
    AutoReplyBody,
    AutoReplySubject,
    Challenge,
    UnsubscribeBody,
    UnsubscribeSubject,
    SenderBlocked,
    Abuse,
    MailboxFull,
    Virus,
    ConnectionFailure,
    TemporaryFailure,
    NoSuchUser,
    Delay,
    SenderPatterns,
};

std::span<const std::string_view> phraseRows(PhraseList list);

/// The case folding of phrase searches: a to z onto A to Z, and the bytes E0 to FE onto C0 to DE.
char foldPhraseByte(char c);
std::string foldedPhraseText(std::string_view text);

/// A text searched for many phrases, folded once.
class PhraseText {
public:
    explicit PhraseText(std::string_view text) : text_(text), folded_(foldedPhraseText(text)) {}
    std::string_view text() const { return text_; }
    std::string_view folded() const { return folded_; }

private:
    std::string_view text_;
    std::string folded_;
};

/// Clears `row`, and sets it to the first row of the list that occurs in the text, without regard to case (the
/// auto-reply body phrases: with their case). False when none does.
bool findPhrase(const PhraseText& text, PhraseList list, std::string& row);
/// The same for a text that is searched once.
bool findPhrase(std::string_view text, PhraseList list, std::string& row);
/// Whether the text contains the needle, folding case as phrase searches do.
bool containsFolded(std::string_view text, std::string_view needle);

/// A subject pattern: with a star a wildcard over the whole subject, else a prefix; case ignored.
bool subjectMatches(std::string_view subject, std::string_view row);
/// A sender pattern: with a star a wildcard over the whole address ignoring case, else a prefix with the exact case.
bool senderMatches(std::string_view address, std::string_view row);

}  // namespace vantrel
