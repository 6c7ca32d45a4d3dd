#include "mail/bounce/bounce_phrases.h"

#include <array>
#include <vector>

#include "core/ascii.h"
#include "core/string_search.h"
#include "core/unicode_text.h"

namespace vantrel {
namespace {

constexpr size_t kListCount = static_cast<size_t>(PhraseList::SenderPatterns) + 1;

/// The rows of every list, folded once for the process.
const std::vector<std::string>& foldedRows(PhraseList list) {
    static const std::array<std::vector<std::string>, kListCount> folded = [] {
        std::array<std::vector<std::string>, kListCount> lists;
        for (size_t index = 0; index < kListCount; ++index) {
            for (const std::string_view row : phraseRows(static_cast<PhraseList>(index))) {
                lists[index].push_back(foldedPhraseText(row));
            }
        }
        return lists;
    }();
    return folded[static_cast<size_t>(list)];
}

/// The wildcard of the subject and sender patterns: the parts between stars in order, the first at the start and the
/// last at the end, a to z folded.
bool wildcardMatches(std::string_view text, std::string_view pattern) {
    return vnMatchesWildcard(text, pattern, false);
}

}  // namespace

char foldPhraseByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 0x20);
    if (byte >= 0xE0 && byte <= 0xFE) return static_cast<char>(byte - 0x20);
    return c;
}

std::string foldedPhraseText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = foldPhraseByte(c);
    return out;
}

bool findPhrase(const PhraseText& text, PhraseList list, std::string& row) {
    row.clear();
    const std::span<const std::string_view> rows = phraseRows(list);
    const bool exactCase = list == PhraseList::AutoReplyBody;
    const std::vector<std::string>& folded = foldedRows(list);
    for (size_t index = 0; index < rows.size(); ++index) {
        const bool found = exactCase ? text.text().find(rows[index]) != std::string_view::npos
                                     : text.folded().find(folded[index]) != std::string_view::npos;
        if (found) {
            row = rows[index];
            return true;
        }
    }
    return false;
}

bool findPhrase(std::string_view text, PhraseList list, std::string& row) {
    return findPhrase(PhraseText(text), list, row);
}

bool containsFolded(std::string_view text, std::string_view needle) {
    return foldedPhraseText(text).find(foldedPhraseText(needle)) != std::string::npos;
}

bool subjectMatches(std::string_view subject, std::string_view row) {
    if (row.find('*') != std::string_view::npos) return wildcardMatches(subject, row);
    if (subject.size() < row.size()) return false;
    if (is7bit(subject)) return beginsWithIgnoreCase(subject, row);
    return beginsWithIgnoreCase(subject, row) || equalsIgnoreCaseUtf8(subject.substr(0, row.size()), row);
}

bool senderMatches(std::string_view address, std::string_view row) {
    if (row.find('*') != std::string_view::npos) return wildcardMatches(address, row);
    return address.starts_with(row);
}

}  // namespace vantrel
