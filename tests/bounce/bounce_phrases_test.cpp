/*
 * Checks how bounce mail is recognised by lists of phrases and patterns. findPhrase searches one
 * list and hands back the first listed row that matches, as the list spells it. Subjects and
 * senders are matched by patterns that may have a star at either end, and type numbers are turned
 * into descriptions.
 */
#include <gtest/gtest.h>

#include "mail/bounce/bounce_check.h"
#include "mail/bounce/bounce_phrases.h"

namespace vantrel {
namespace {

std::string found(std::string_view text, PhraseList list) {
    std::string row;
    return findPhrase(text, list, row) ? row : "(none)";
}

TEST(BouncePhrases, ListsHoldNoEmptyRowAndTheFirstListedRowWins) {
    // This reaches each list only while SenderPatterns is the last enumerator and the values run
    // without gaps. An empty row would be a substring of any text.
    for (int list = 0; list <= static_cast<int>(PhraseList::SenderPatterns); ++list) {
        for (const std::string_view row : phraseRows(static_cast<PhraseList>(list))) EXPECT_FALSE(row.empty()) << list;
    }
    EXPECT_EQ(phraseRows(PhraseList::SubjectPatterns).size(), 276u);
    EXPECT_EQ(phraseRows(PhraseList::AddressMarkers).size(), 257u);
    // "quota exceeded" stands in the text first, but "ailbox full" stands first in the list.
    EXPECT_EQ(found("quota exceeded; mailbox full", PhraseList::MailboxFull), "ailbox full");
    // The row lacks its first letter, and this list ignores case, unlike AutoReplyBody below.
    EXPECT_EQ(found("MAILBOX FULL", PhraseList::MailboxFull), "ailbox full");
    EXPECT_EQ(found("Mailbox Full", PhraseList::MailboxFull), "ailbox full");
    EXPECT_EQ(found("x - no such user here.", PhraseList::NoSuchUser), "- no such user here.");
    EXPECT_EQ(found("x - no such user here.", PhraseList::TemporaryFailure), "(none)");
    EXPECT_EQ(found("this is an automated response", PhraseList::AutoReplyBody), "(none)") << "exact case";
    EXPECT_EQ(found("This is an automated response", PhraseList::AutoReplyBody), "This is an automated response");
}

TEST(BouncePhrases, SubjectAndSenderPatterns) {
    EXPECT_TRUE(subjectMatches("Undeliverable: Lunch", "Undeliverable:*"));
    EXPECT_TRUE(subjectMatches("undeliverable mail for you", "Undeliverable mail*"));
    // A pattern without a star matches at the start, so text may follow it but not precede it.
    EXPECT_TRUE(subjectMatches("NDN: whatever", "NDN:"));
    EXPECT_FALSE(subjectMatches("Re: NDN:", "NDN:"));
    EXPECT_TRUE(subjectMatches("Hello (Auto Response)", "*(Auto Response)"));
    EXPECT_FALSE(subjectMatches("Hello (Auto Response) again", "*(Auto Response)"));
    EXPECT_TRUE(senderMatches("mailer-daemon@example.org", "*Mailer-Daemon@*"));
    EXPECT_TRUE(senderMatches("POSTMASTER@example.org", "POSTMASTER@"));
    EXPECT_FALSE(senderMatches("postmaster@example.org", "POSTMASTER@")) << "a prefix keeps its case";
    EXPECT_EQ(bounceTypeDescription(6), "Auto-reply or out-of-office");
    // Numbers without a type, negative ones included, still get a description.
    EXPECT_EQ(bounceTypeDescription(16), "Undefined");
    EXPECT_EQ(bounceTypeDescription(-1), "Undefined");
}

}  // namespace
}  // namespace vantrel
