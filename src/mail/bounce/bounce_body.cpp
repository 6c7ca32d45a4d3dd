// The body check: the bounced address after a known marker of a delivery report, and the type from phrase lists, an
// attached copy of the original message or a small table of fallback rules.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_split.h"
#include "mail/bounce/bounce_check.h"
#include "mail/email/attached_messages.h"
#include "mail/email/email_bodies.h"

namespace vantrel {
namespace {

// The value that a fallback rule looks at; End marks the last row and stops the loop in
// fallbackRules.
enum class Field { End, Subject, BounceText, FromName, FromAddress };
enum class Comparison { BeginsWith = 1, BeginsWithNoCase, Contains, ContainsNoCase };

struct FallbackRule {
    Field field;
    Comparison comparison;
    std::string_view text;
    int type;
};

// Tried from the top, and the first match decides, so the order matters: the subject "Delivery
// Failure: Blocked" gives 1 by the third row and does not reach the "Blocked" row, which would
// give 5. New rows belong above the End row, as nothing after it is read.
constexpr FallbackRule kFallbackRules[] = {
    {Field::Subject, Comparison::BeginsWith, "NDN:", 1},
    {Field::Subject, Comparison::BeginsWithNoCase, "Non-Delivery", 1},
    {Field::Subject, Comparison::ContainsNoCase, "Delivery Failure", 1},
    {Field::BounceText, Comparison::ContainsNoCase, "account is no longer accessed", 1},
    {Field::BounceText, Comparison::ContainsNoCase, "undeliverable to the following", 1},
    {Field::BounceText, Comparison::ContainsNoCase, "message did not reach", 1},
    {Field::BounceText, Comparison::ContainsNoCase, "no longer works at", 1},
    {Field::BounceText, Comparison::ContainsNoCase, "out of office", 6},
    {Field::FromName, Comparison::ContainsNoCase, "Automated", 6},
    {Field::FromAddress, Comparison::ContainsNoCase, "doNotReply", 6},
    {Field::Subject, Comparison::ContainsNoCase, "Thank you for contacting", 6},
    {Field::Subject, Comparison::ContainsNoCase, "Autoreply", 6},
    {Field::Subject, Comparison::BeginsWithNoCase, "Microsoft Forefront Server", 5},
    {Field::Subject, Comparison::ContainsNoCase, "Blocked", 5},
    {Field::FromAddress, Comparison::ContainsNoCase, "Mailer-Daemon@", 1},
    {Field::FromAddress, Comparison::ContainsNoCase, "Postmaster@", 1},
    {Field::FromAddress, Comparison::ContainsNoCase, "majordomo@", 1},
    {Field::FromAddress, Comparison::ContainsNoCase, "antispam", 1},
    {Field::End, Comparison::BeginsWith, "", 0},
};

// The two NoCase forms ignore case, the other two need the exact spelling.
bool compares(std::string_view value, Comparison comparison, std::string_view text) {
    switch (comparison) {
        case Comparison::BeginsWith: return value.starts_with(text);
        case Comparison::BeginsWithNoCase: return beginsWithIgnoreCase(value, text);
        case Comparison::Contains: return value.find(text) != std::string_view::npos;
        case Comparison::ContainsNoCase: return containsFolded(value, text);
    }
    return false;
}

/// The first occurrence of the needle at or after `start`, case folded as phrase searches fold it.
size_t findFolded(std::string_view foldedText, std::string_view needle, size_t start) {
    // Only the needle is folded here, so the text must come in folded already. The result is an
    // offset into that folded text.
    return foldedText.find(foldedPhraseText(needle), start);
}

void replaceEvery(std::string& text, std::string_view what, std::string_view with) {
    // The search goes on behind the inserted text, so a replacement that contains `what` is not
    // replaced again. `what` must not be empty, or the loop would not end.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

void removeEvery(std::string& text, std::string_view chars) {
    std::erase_if(text, [&](char c) { return chars.find(c) != std::string_view::npos; });
}

/// The cleaning of an address found after a marker.
void cleanFoundAddress(std::string& address) {
    if (address.starts_with('<')) {
        const size_t mailto = address.find("<mailto", 1);
        if (mailto != std::string::npos) address.resize(mailto);
    }
    if (address.starts_with('\'')) address.erase(0, 1);
    if (address.ends_with('\'')) address.pop_back();
    removeEvery(address, "<>`;\":()[]");
    const size_t slash = address.find('/');
    if (slash != std::string::npos) address.resize(slash);
    while (address.ends_with('.')) address.pop_back();
    // These are the UTF-7 spellings of the two characters. They must be resolved before the test
    // for '@' below, which would otherwise throw the address away.
    replaceEvery(address, "+AEA-", "@");
    replaceEvery(address, "+AF8-", "_");
    address = std::string(trimmed(address));
    // A word without '@' is no address; empty tells checkEmailBody to try the next marker.
    if (address.find('@') == std::string::npos) address.clear();
    if (std::count(address.begin(), address.end(), '@') == 2 && address.size() % 2 == 0 &&
        address.substr(0, address.size() / 2) == address.substr(address.size() / 2)) {
        address.resize(address.size() / 2);
    }
}

}  // namespace

// Tries the marker rows in order until one gives a type or a usable address. It starts from an
// empty address_, so whatever an earlier check had put there is lost, and when the loop runs out
// address_ is empty again.
int BounceCheck::checkEmailBody() {
    address_.clear();
    for (const std::string_view row : phraseRows(PhraseList::AddressMarkers)) {
        if (!locateAddress(row)) continue;
        // The address of the mail system itself is not the bounced one, so the next marker is
        // tried before any type is decided from this one.
        if (containsFolded(address_, "postmaster")) {
            log_.LogInfo("Postmaster is not the original recipient..");
            address_.clear();
            continue;
        }
        // Asked even if the address came out empty, since phrases in the text can settle the type
        // without one.
        if (const int type = decideAtMarker(); type != 0) return type;
        if (!address_.empty()) return completeWithAddress();
    }
    return decideWithoutAddress();
}

// Returns true when the marker is found, even if no address could be read behind it; address_ is
// then empty. When it returns false, address_ is left as it was.
bool BounceCheck::locateAddress(std::string_view row) {
    std::string_view marker = row;
    std::string_view context;
    std::string_view skip;
    // A row may carry a context in brackets. "[Reason]to:" looks for "to:" only if "Reason" is in
    // the text as well; "[[Reason]to:" also starts the search for "to:" behind "Reason". A row
    // without the closing bracket is a plain marker.
    if (row.starts_with('[')) {
        const bool doubled = row.starts_with("[[");
        const std::string_view rest = row.substr(doubled ? 2 : 1);
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            marker = rest;
        } else {
            context = rest.substr(0, close);
            marker = rest.substr(close + 1);
            if (doubled) skip = context;
        }
    }
    const std::string_view text = bounceData_;
    // Context and marker must both occur in their exact case here, although the position is then
    // searched in the folded text.
    if (!context.empty() && text.find(context) == std::string_view::npos) return false;
    if (text.find(marker) == std::string_view::npos) return false;

    // Offsets found in the folded text are used on the raw text below, so folding must keep every
    // character at its place.
    const std::string_view folded = bounceText().folded();
    size_t at = 0;
    if (!skip.empty()) {
        const size_t found = findFolded(folded, skip, 0);
        if (found != std::string_view::npos) at = found + skip.size();
    }
    at = findFolded(folded, marker, at);
    // This happens when the marker stands only before the skipped context.
    if (at == std::string_view::npos) return false;
    at += marker.size();

    const auto skipBlanks = [&] {
        while (at < text.size() && isWhitespace(text[at])) ++at;
    };
    skipBlanks();
    if (at < text.size() && text[at] == '"') {
        const size_t close = text.find('"', at + 1);
        at = close == std::string_view::npos ? text.size() : close + 1;
        skipBlanks();
    } else if (at < text.size() && text[at] == '*') {
        // A star before the address, as in a bulleted list, is stepped over together with the
        // blanks behind it.
        ++at;
        skipBlanks();
    }
    const size_t start = at;
    while (at < text.size() && !isWhitespace(text[at])) ++at;
    std::string address(text.substr(start, at - start));
    if (address.find('@') == std::string::npos && address.starts_with('<')) {
        while (at < text.size() && text[at] != '>' && text[at] != '\r' && text[at] != '\n' && text[at] != '\t') {
            address += text[at++];
        }
    }
    replaceEvery(address, "[AT]", "@");
    replaceEvery(address, "[DOT]", ".");
    if (address.find('@') == std::string::npos) {
        const size_t lineEnd = std::min(text.find_first_of("\r\n", at), text.size());
        const size_t open = text.substr(0, lineEnd).find('<', at);
        if (open != std::string_view::npos) {
            size_t end = open + 1;
            while (end < text.size() && !isWhitespace(text[end])) ++end;
            address = text.substr(open + 1, end - open - 1);
        }
    }
    cleanFoundAddress(address);
    address_ = std::move(address);
    return true;
}

// Runs once a marker is found and looks for the types that take priority over a plain hard bounce.
// Virus comes first, then a blocked sender, then temporary trouble; 0 leaves the decision to
// completeWithAddress or to the next marker.
int BounceCheck::decideAtMarker() {
    std::string row;
    if (bouncePhrase(PhraseList::Virus, row)) return decide(10, "Bounce type 10.1", row);
    if (bouncePhrase(PhraseList::SenderBlocked, row)) return decide(5, "Bounce type 5.3", row);
    if (bouncePhrase(PhraseList::MailboxFull, row) || bouncePhrase(PhraseList::TemporaryFailure, row)) {
        return decide(2, "Bounce type 2.3", row);
    }
    if (findPhrase(subject_, PhraseList::Virus, row)) return decide(10, "Bounce type 10.1.1", row);
    // An automatic answer that asks for a confirmation is a challenge, type 12; the others are
    // type 6.
    if (checkForAutoReply(bounceData_)) {
        return subject_.find("Please confirm") != std::string::npos ? decide(12, "Bounce type 12.10")
                                                                    : decide(6, "Bounce type 6.8");
    }
    return 0;
}

// Needs an address in address_ and does not return 0: a bounced address with no milder explanation
// in the text is a hard bounce.
int BounceCheck::completeWithAddress() {
    std::string row;
    if (bouncePhrase(PhraseList::MailboxFull, row) || bouncePhrase(PhraseList::TemporaryFailure, row) ||
        bouncePhrase(PhraseList::ConnectionFailure, row)) {
        return decide(2, "Bounce type 2.1", row);
    }
    for (const std::string_view phrase :
         {"Temporary local problem", "please try later", "451 Temporary", "Status: 4.4.1"}) {
        if (containsFolded(bounceData_, phrase)) return decide(2, "Bounce type 2.1");
    }
    if (bouncePhrase(PhraseList::SenderBlocked, row)) return decide(5, "Bounce type 5.1", row);
    if (bouncePhrase(PhraseList::Delay, row)) return decide(7, "Bounce type 7.2", row);
    if (bouncePhrase(PhraseList::Challenge, row)) return decide(12, "Bounce type 12.4", row);
    return decide(1, "Bounce type 1.10");
}

// The last stage of the body check, when no marker gave an address. The phrase lists go first,
// then an attached copy of the original mail, then the fallback rules.
int BounceCheck::decideWithoutAddress() {
    std::string row;
    if (bouncePhrase(PhraseList::Virus, row) || findPhrase(subject_, PhraseList::Virus, row)) {
        // Here the sender is reported as the address, because address_ is empty at this point.
        if (row == "GFI MailSecurity" && address_.empty()) address_ = fromAddress();
        return decide(10, "Bounce type 10.2", row);
    }
    if (bouncePhrase(PhraseList::AddressUnavailable, row)) return decide(3, "Bounce type 3.2", row);
    // The sender is the address for all three results below, unless it is a postmaster; then
    // address_ is left empty for resolveAddress to fill.
    if (checkForAutoReply(bounceData_)) {
        address_ = fromAddress();
        if (containsFolded(address_, "postmaster")) address_.clear();
        if (bounceData_.find("Sender Address Verification") != std::string::npos) {
            return decide(12, "Bounce type 12.7");
        }
        if (bounceData_.find("account is inactive") != std::string::npos) return decide(1, "Bounce type 1.9049");
        return decide(6, "Bounce type 6.9");
    }
    if (bouncePhrase(PhraseList::UnsubscribeBody, row) || findPhrase(subject_, PhraseList::UnsubscribeSubject, row)) {
        address_ = fromAddress();
        log_.LogData("MatchedUnsubscribeIndicator", row);
        return decide(9, "Bounce type 9.1");
    }
    if (bouncePhrase(PhraseList::Delay, row)) return decide(7, "Bounce type 7.1", row);
    if (bouncePhrase(PhraseList::TemporaryFailure, row)) return decide(2, "Bounce type 2.5", row);
    if (bouncePhrase(PhraseList::NoSuchUser, row)) {
        // Only texts below 4000 characters are searched for a bare address. The first piece
        // between spaces that holds an '@' is taken, whether or not it is the address that failed.
        if (bounceData_.size() < 4000) {
            for (const std::string_view word : split(bounceData_, ' ')) {
                if (word.find('@') == std::string_view::npos) continue;
                std::string address(trimmed(word));
                if (address.starts_with('\'')) address.erase(0, 1);
                if (address.ends_with('\'')) address.pop_back();
                removeEvery(address, "<>`;");
                address_ = std::string(trimmed(address));
                break;
            }
        }
        // With a phrase but no address the attached message is tried next, and the challenge
        // phrases are not looked at.
        if (!address_.empty()) return decide(1, "Bounce type 1.11");
    } else if (bouncePhrase(PhraseList::Challenge, row)) {
        return decide(12, "Bounce type 12.5", row);
    }
    bool decided = false;
    const int type = checkAttachedMessage(decided);
    return decided ? type : fallbackRules();
}

// `decided` tells whether the returned type is final. It is true with type 0 when certs_ is null,
// which ends the body check without the fallback rules; it is false when there is no attached
// message or its first recipient has no address.
int BounceCheck::checkAttachedMessage(bool& decided) {
    decided = true;
    if (!certs_) return 0;
    const std::vector<Email2*> attached = collectAttachedMessages(root_, nullptr);
    Email2Ptr original;
    // Only the first attached message is opened. Its first To address is taken as the bounced one,
    // since that is where the original mail was sent.
    if (!attached.empty())
        original = openAttachedMessage(*attached.front(), root_.common(), {.systemCerts = certs_}, log_);
    if (original) original->getRecipientAddr(RecipientKind::to, 0, address_);
    if (!original || address_.empty()) {
        decided = false;
        return 0;
    }
    DataBuffer plainBody;
    getPlainTextBody(root_, plainBody);
    const PhraseText plain(plainBody.text());
    std::string row;
    // The plain text body is searched besides the bounce text, because the two can differ. A
    // blocked sender counts as a soft bounce here, type 2, while decideAtMarker gives it type 5.
    if (findPhrase(plain, PhraseList::MailboxFull, row) || bouncePhrase(PhraseList::MailboxFull, row) ||
        findPhrase(plain, PhraseList::SenderBlocked, row) || bouncePhrase(PhraseList::ConnectionFailure, row) ||
        bouncePhrase(PhraseList::SenderBlocked, row)) {
        return decide(2, "Bounce type 2.2", row);
    }
    if (findPhrase(subject_, PhraseList::Abuse, row)) return decide(15, "Bounce type 15.2", row);
    if (containsFolded(subject_, "delay")) return decide(7, "Bounce type 7.10");
    if (containsFolded(bounceData_, "452 4.1.1")) return decide(2, "Bounce type 2.14");
    // The original mail came back and nothing milder matched, so it is a hard bounce.
    return decide(1, "Bounce type 1.14");
}

int BounceCheck::fallbackRules() {
    for (const FallbackRule& rule : kFallbackRules) {
        // Leaves before the comparison of the End row is looked at.
        if (rule.field == Field::End) break;
        const std::string_view value = rule.field == Field::Subject      ? std::string_view(subject_)
                                       : rule.field == Field::BounceText ? std::string_view(bounceData_)
                                       : rule.field == Field::FromName   ? std::string_view(fromName_)
                                                                         : std::string_view(fromAddress());
        if (compares(value, rule.comparison, rule.text)) {
            log_.LogDataLong("BounceType", rule.type);
            return rule.type;
        }
    }
    // A report with no match returns 0, so that checkEmailInner can go on and choose between hard
    // and soft. Any other mail gets 11, so for it this method does not return 0.
    if (multipartReport_) return 0;
    log_.LogData("m_sbBounceData", bounceData_);
    return decide(11, "Bounce type 11.1");
}

// `text` is used only for the body phrases; the other tests read the sender and the Subject header
// of the mail itself.
bool BounceCheck::checkForAutoReply(std::string_view text) {
    LogContextExitor context(log_, "CheckingForAutoReply");
    std::string row;
    if (findPhrase(text, PhraseList::AutoReplyBody, row)) {
        log_.LogInfo("Found auto-reply indicator in body.");
        return true;
    }
    if (containsFolded(fromAddress(), "listserv@")) {
        log_.LogInfo("Found auto-reply indicator (1)");
        return true;
    }
    if (containsFolded(fromName_, "auto response")) {
        log_.LogInfo("Found auto-reply indicator (2)");
        return true;
    }
    // Read from the header again, so the spam tags that prepare removes from subject_ are still in
    // it.
    const std::string subject(trimmed(header("Subject")));
    if (containsFolded(subject, "Auto reply")) {
        log_.LogInfo("Found auto-reply indicator (3)");
        return true;
    }
    if (containsFolded(fromAddress(), "postmaster") && containsFolded(subject, "Email changed")) {
        log_.LogInfo("Found auto-reply indicator (4)");
        return true;
    }
    // The phrase list is not applied to a forwarded mail, but the tests above are: "Fwd: Auto
    // reply" is still an auto-reply.
    if (!beginsWithIgnoreCase(subject, "Fwd:") && findPhrase(subject, PhraseList::AutoReplySubject, row)) {
        log_.LogInfo("Found auto-reply indicator in subject.");
        return true;
    }
    return false;
}

}  // namespace vantrel
