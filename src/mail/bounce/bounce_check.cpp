/*
 * Sorts a mail into a bounce type from 0 to 15 and finds the address that it concerns.
 * checkEmailInner calls prepare, which fills the subject, sender name and bounce text that the
 * checks read, and then runs the checks in a fixed order until one returns a type other than 0.
 * The checks share address_, which they set as a side effect, so its value depends on which of
 * them ran last. At the end the address is cleaned, and resolveAddress fills it from other headers
 * if it is empty and may still change the type.
 */
#include "mail/bounce/bounce_check.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "mail/dkim/header_fields.h"
#include "mail/email/attached_messages.h"
#include "mail/email/email_bodies.h"

namespace vantrel {
namespace {

// Indexed by the bounce type, so the order has to agree with the numbers passed to decide: entry 5
// is "Sender blocked", as in decide(5, ...). An entry put in between would shift the meaning of
// those after it.
constexpr std::string_view kDescriptions[] = {
    "Not a bounce.",
    "Hard bounce",
    "Soft bounce",
    "General bounce, email address not available",
    "General bounce, email address is available",
    "Sender blocked",
    "Auto-reply or out-of-office",
    "Transient status message",
    "Subscribe request",
    "Unsubscribe request",
    "Virus notification",
    "Suspected bounce.",
    "Challenge/response",
    "Address change notification",
    "DSN relay success notification",
    "Abuse/fraud feedback report",
};

// A null part gives empty text, so callers can pass a part without testing it first.
std::string bodyText(const Email2* part) {
    return part ? std::string(part->body().text()) : std::string();
}

bool isMixed(const Email2& node) {
    const std::string& type = node.getContentType();
    return equalsIgnoreCase(type, "multipart/mixed") || equalsIgnoreCase(type, "multipart/x-mixed-replace");
}

// Removes one occurrence at most, in exact case, and leaves later ones alone.
void removeFirst(std::string& text, std::string_view what) {
    const size_t at = text.find(what);
    if (at != std::string::npos) text.erase(at, what.size());
}

void removeChars(std::string& text, std::string_view chars) {
    std::erase_if(text, [&](char c) { return chars.find(c) != std::string_view::npos; });
}

std::string trimmedCopy(std::string_view text) {
    return std::string(trimmed(text));
}

/// The run after `start` up to the next space, tab, CR or LF, with the blanks before it skipped.
std::string wordAfter(std::string_view text, size_t start) {
    start = std::min(text.find_first_not_of(kWhitespace, std::min(start, text.size())), text.size());
    const size_t end = std::min(text.find_first_of(kWhitespace, start), text.size());
    return std::string(text.substr(start, end - start));
}

}  // namespace

std::string_view bounceTypeDescription(int type) {
    // The range test guards the array access; negative numbers and those above 15 are "Undefined".
    return type >= 0 && type < static_cast<int>(std::size(kDescriptions)) ? kDescriptions[type] : "Undefined";
}

// Shared steps

void BounceCheck::setBounceText(std::string text) {
    // Changes to the bounce text have to go through here. If bounceData_ were set alone,
    // foldedCurrent_ would stay true and phrase searches would still run on the old text.
    bounceData_ = std::move(text);
    foldedCurrent_ = false;
}

// Folds the text on the first search after a change and keeps the result, as one mail is searched
// for many lists. The next rebuild replaces what the returned reference shows, so views into it
// must not be kept across setBounceText.
const PhraseText& BounceCheck::bounceText() {
    if (!foldedCurrent_) {
        folded_ = PhraseText(bounceData_);
        foldedCurrent_ = true;
    }
    return folded_;
}

bool BounceCheck::bouncePhrase(PhraseList list, std::string& row) {
    return findPhrase(bounceText(), list, row);
}

bool BounceCheck::bouncePhrase(PhraseList list) {
    std::string row;
    return bouncePhrase(list, row);
}

// Logs the rule and hands the type back unchanged, so that a check can decide and return in one
// statement. It stores nothing.
int BounceCheck::decide(int type, std::string_view rule) {
    log_.LogInfo(rule);
    return type;
}

// `indicator` is the phrase row that matched, logged ahead of the rule so that the log shows why
// it applied.
int BounceCheck::decide(int type, std::string_view rule, std::string_view indicator) {
    log_.LogData("matchedIndicator", indicator);
    return decide(type, rule);
}

// Callers take an empty result to mean that the header is not there.
std::string BounceCheck::header(std::string_view name) const {
    std::string value;
    root_.getHeaderField(name, value);
    return value;
}

const std::string& BounceCheck::fromAddress() const {
    return root_.getFromAddress();
}

// Preparation

void BounceCheck::prepare() {
    // Must run before the checks, which read the members set here and not the mail again.
    subject_ = header("Subject");
    for (const std::string_view tag : {"Possible Spam :", "SPAM-LOW:", "SPAM >"}) removeFirst(subject_, tag);
    subject_ = trimmedCopy(subject_);
    fromName_ = root_.getFromName();
    collectBounceText();
    const Email2* first = root_.getPart(0);
    // True also for a report wrapped as the first part of a mixed mail. The flag lets
    // checkMultipartReport run, keeps the fallback rules from answering 11, and makes an undecided
    // mail a bounce in checkEmailInner.
    multipartReport_ = root_.getContentType() == "multipart/report";
    if (!multipartReport_ && root_.getContentType() == "multipart/mixed" && first &&
        first->getContentType() == "multipart/report") {
        multipartReport_ = true;
        log_.LogInfo("Found multipart/mixed --> multipart/report");
    }
    log_.LogData("subject", subject_);
    log_.LogData("fromAddr", fromAddress());
    log_.LogData("fromName", fromName_);
}

void BounceCheck::collectBounceText() {
    // The first part usually holds the readable explanation; a mail without parts is its own text.
    std::string text = root_.getNumParts() > 0 ? bodyText(root_.getPart(0)) : bodyText(&root_);
    const Email2* second = root_.getPart(1);
    const std::string secondBody = bodyText(second);
    if (equalsIgnoreCase(root_.getContentType(), "multipart/report")) {
        // The comparison keeps a second part that repeats the first from being added twice.
        if (!secondBody.empty() && secondBody != text) text += "\r\n" + secondBody;
    } else if (isMixed(root_) && second &&
               (containsSubstringNoCase(second->getContentType(), "rfc822") ||
                second->getContentType() == "text/plain")) {
        // The body of such an attached message still holds base64, in which no phrase would be
        // found, so the plain text body of the mail is added in its place.
        if (containsSubstringNoCase(second->getContentType(), "rfc822") &&
            containsSubstringNoCase(secondBody, "Content-Transfer-Encoding: base64")) {
            DataBuffer plain;
            getPlainTextBody(root_, plain);
            text += plain.text();
            log_.LogDataLong("newBounceDataSize5", text.size());
        } else if (!secondBody.empty() && secondBody != text) {
            text += "\r\n" + secondBody;
            log_.LogDataLong("newBounceDataSize1", text.size());
        }
    }
    // The two fallbacks run only while there is still no text: first the delivery status part,
    // then the plain text body.
    if (text.empty()) {
        text = bodyText(root_.findByContentType("message/delivery-status"));
        log_.LogDataLong("newBounceDataSize2", text.size());
    }
    if (text.empty()) {
        DataBuffer plain;
        getPlainTextBody(root_, plain);
        text = plain.text();
        log_.LogDataLong("newBounceDataSize3", text.size());
    }
    setBounceText(std::move(text));
}

// The checks, in their order

int BounceCheck::checkEmailInner(std::string& bounceAddress, std::string& bounceData) {
    // Cleared at once, so the caller sees no old values and the append at the end starts from an
    // empty string.
    bounceAddress.clear();
    bounceData.clear();
    LogContextExitor context(log_, "checkEmailInner");
    prepare();
    int type = 0;
    using Check = int (BounceCheck::*)();
    // The order is part of the result, as the first type other than 0 wins. A multipart/report
    // mail with "X-Autoreply: yes" is an auto-reply by checkSpecialCases1, even if its status says
    // "Action: failed", which checkMultipartReport would have made a hard bounce.
    for (const auto& [name, check] : {std::pair<std::string_view, Check>{"checkAVGMAIL", &BounceCheck::checkAvgMail},
                                      {"checkSpecialCases1", &BounceCheck::checkSpecialCases1},
                                      {"checkMultipartReport", &BounceCheck::checkMultipartReport},
                                      {"checkSpecialSubjects", &BounceCheck::checkSpecialSubjects},
                                      {"checkSubjectList", &BounceCheck::checkSubjectList},
                                      {"checkFromAddrList", &BounceCheck::checkFromAddrList},
                                      {"checkSpecialCases2", &BounceCheck::checkSpecialCases2}}) {
        // For other mails the step is passed over before its log context is opened.
        if (check == &BounceCheck::checkMultipartReport && !multipartReport_) continue;
        LogContextExitor step(log_, name);
        type = (this->*check)();
        if (type != 0) break;
    }
    // A report that no check could place is still a bounce: soft if a full mailbox or a failed
    // connection is named, otherwise hard. So a report does not end with type 0, and
    // checkSpecialCases3 sees only other mails.
    if (type == 0) {
        if (multipartReport_) {
            type = bouncePhrase(PhraseList::MailboxFull) || bouncePhrase(PhraseList::ConnectionFailure)
                       ? decide(2, "Bounce type 2.6")
                       : decide(1, "Bounce type 1.8");
        } else {
            LogContextExitor step(log_, "checkSpecialCases3");
            type = checkSpecialCases3();
        }
    }
    log_.LogDataLong("bounceType", type);
    // Cleaning comes before resolving because it can empty the address: "<>" becomes an empty
    // string, which resolveAddress then tries to fill.
    cleanFinalAddress();
    // Takes the type by reference and may turn 11 or 0 into 6, so the type logged above can differ
    // from the one returned.
    resolveAddress(type);
    bounceData = bounceData_;
    bounceAddress += address_;
    return type;
}

// Handles a report inside a mixed mail whose content type names AVGMAIL. If the report itself
// gives no type, the mail is a hard bounce at once and the later checks do not see it.
int BounceCheck::checkAvgMail() {
    const Email2* first = root_.getPart(0);
    if (!isMixed(root_) || header("content-type").find("AVGMAIL") == std::string::npos || !first ||
        first->getContentType() != "multipart/report") {
        return 0;
    }
    const int type = checkMultipartReport();
    return type != 0 ? type : decide(1, "Bounce type 1.AVG");
}

// Runs ahead of the report check, so these signs win over whatever a delivery report says.
int BounceCheck::checkSpecialCases1() {
    if (root_.hasHeaderMatching("X-Autoreply", "yes", true) || containsFolded(fromName_, "Autoresponder")) {
        address_ += fromAddress();
        return decide(6, "Bounce type 6.15");
    }
    const std::string_view text = bounceData_;
    // These tests need the exact case. "antispam" alone is too common to prove a challenge and
    // counts only together with "captcha.jsp".
    const bool challenge =
        fromName_.find("Bluebottle Verification System") != std::string::npos ||
        text.find("protected by Bluebottle") != std::string_view::npos ||
        subject_.find("My spam filter requires") != std::string::npos ||
        fromName_.find("Challenge Response") != std::string::npos ||
        fromAddress().find("rfxnoreply") != std::string::npos ||
        text.find("one-time request to confirm") != std::string_view::npos ||
        text.find("To authenticate your email, go to") != std::string_view::npos ||
        (text.find("antispam") != std::string_view::npos && text.find("captcha.jsp") != std::string_view::npos) ||
        text.find("MailInBlack") != std::string_view::npos;
    if (challenge) {
        if (address_.empty()) address_ = fromAddress();
        return decide(12, "Bounce type 12.11");
    }
    // No address is set here; for type 6 resolveAddress takes X-Env-Sender, or else the sender.
    if (equalsIgnoreCase(subject_, "Out of office") || containsFolded(fromName_, "Auto-reply") ||
        text.find("We will get back to you within") != std::string_view::npos) {
        return decide(6, "Bounce type 6.13");
    }
    return 0;
}

// Reads the machine-readable fields first and the phrases after them. Apart from the type it sets
// address_ through setOriginalRecipient, and for most results it replaces the bounce text with the
// part that decided. On 0 the bounce text is unchanged.
int BounceCheck::checkMultipartReport() {
    log_.LogInfo("This is a multipart/report email.");
    std::string feedback;
    getDeliveryStatusField(root_, "Feedback-Type", feedback, log_);
    int type = 0;
    // A feedback report is settled by this one field: virus is 10, abuse and fraud are 15, and
    // another value that is not empty is 7. It returns before the recipient is read, so address_
    // is not set here.
    if (equalsIgnoreCase(feedback, "virus")) {
        type = decide(10, "Bounce type 10.3");
    } else if (equalsIgnoreCase(feedback, "abuse") || equalsIgnoreCase(feedback, "fraud")) {
        type = decide(15, "Bounce type 15.1");
    } else if (!feedback.empty()) {
        type = decide(7, "Bounce type 7.11");
    }
    if (type != 0) {
        log_.LogDataLong("feedbackReportBounceType2", type);
        return type;
    }

    log_.LogInfo("Getting multipart/report info (2)");
    log_.LogInfo("Filling sbBounceData with multipart/report info..");
    std::string disposition, action, diagnostic, report;
    DataBuffer plainBody;
    {
        LogContextExitor context(log_, "getMultipartReportInfo");
        getDeliveryStatusField(root_, "Disposition", disposition, log_);
        getDeliveryStatusField(root_, "Action", action, log_);
        getDeliveryStatusField(root_, "Diagnostic-Code", diagnostic, log_);
        getPlainTextBody(root_, plainBody);
        getDeliveryStatusText(root_, report, log_);
        // Sets address_ before any type is chosen, so the returns below all carry the recipient.
        setOriginalRecipient(plainBody.text());
    }
    const std::string plain(plainBody.text());
    std::string row;
    // The phrases are tested before the action, because "Action: failed" alone would call each of
    // these a hard bounce. With a Diagnostic-Code that matches the MailboxFull list, a failed
    // action ends as type 2.
    if (findPhrase(report, PhraseList::SenderBlocked, row)) return decide(5, "Bounce type 5.1a", row);
    if (findPhrase(diagnostic, PhraseList::MailboxFull, row) ||
        findPhrase(diagnostic, PhraseList::TemporaryFailure, row)) {
        setBounceText(report);
        return decide(2, "Bounce type 2.4", row);
    }
    // Some reports name the full mailbox only in the readable part, so that text becomes the
    // bounce text here.
    if (findPhrase(plain, PhraseList::MailboxFull, row)) {
        setBounceText(plain);
        return decide(2, "Bounce type 2.41", row);
    }
    log_.LogData("reportAction", action);
    log_.LogData("reportDisposition", disposition);
    // None of these actions reports a failure: the mail is late or was passed on, which is a
    // status message of type 7.
    if (equalsIgnoreCase(action, "delayed") || equalsIgnoreCase(action, "relayed") ||
        equalsIgnoreCase(action, "delivered")) {
        setBounceText(report);
        return decide(7, "Bounce type 7.6a");
    }
    if (equalsIgnoreCase(action, "failed")) {
        setBounceText(report);
        return decide(1, "Bounce type 1.mri");
    }
    // A disposition such as "manual-action/MDN-sent-manually; displayed" is a read receipt, so the
    // mail did arrive.
    if (disposition.ends_with("displayed")) {
        setBounceText(report);
        return decide(14, "Bounce type 14.3b");
    }
    return 0;
}

// Overwrites address_, with an empty string if no field is found.
void BounceCheck::setOriginalRecipient(std::string_view plainText) {
    std::string recipient;
    getDeliveryStatusField(root_, "Original-recipient", recipient, log_);
    // "(generated from" tells that the final address was made from another one, such as an alias,
    // so it is not the address that the mail was sent to and is not used.
    if (recipient.empty() && plainText.find("(generated from") == std::string_view::npos) {
        getDeliveryStatusField(root_, "Final-Recipient", recipient, log_);
    }
    if (recipient.empty()) getDeliveryStatusField(root_, "Original-Rcpt-To", recipient, log_);
    if (!recipient.empty()) log_.LogData("OriginalRecipient", recipient);
    for (const std::string_view prefix : {"RFC822;", "rfc822;", "LOCAL;", "local;"}) removeFirst(recipient, prefix);
    address_ = trimmedCopy(recipient);
    if (address_.find("vFileStorage") != std::string::npos) address_.clear();
}

int BounceCheck::checkSpecialSubjects() {
    const std::string_view subject = subject_;
    if (subject.starts_with("Returned mail: User unknown:") && subject.find('<') != std::string_view::npos) {
        address_ = subject.substr(subject.find('<'));
        removeChars(address_, "<>");
        address_ = trimmedCopy(address_);
        return decide(1, "Bounce type 1.1");
    }
    if (!subject.starts_with("Returned mail: User unknown:")) {
        if (subject.starts_with("Delivery failure (")) {
            address_ = subject.substr(18);
            removeChars(address_, ")");
            address_ = trimmedCopy(address_);
            return decide(1, "Bounce type 1.2");
        }
        if (subject.starts_with("Unable to deliver to ")) {
            const std::string word = wordAfter(subject, 21);
            // A word without '@' is not taken as the address, but the mail stays a hard bounce.
            if (word.find('@') != std::string::npos) address_ = trimmedCopy(word);
            return decide(1, "Bounce type 1.3");
        }
        if (subject.starts_with("DELIVERY FAILURE: User ")) {
            const size_t paren = subject.find('(', 23);
            if (paren != std::string_view::npos) {
                std::string word = wordAfter(subject, paren + 1);
                if (word.find('@') != std::string::npos) {
                    removeChars(word, "()");
                    address_ = trimmedCopy(word);
                }
            }
            return decide(1, "Bounce type 1.4");
        }
        if (subject == "Invalid E-Mail Address") {
            std::string recipient = header("original-recipient");
            replaceAllOccurances(recipient, "rfc822;", "");
            address_ = trimmedCopy(recipient);
            // Without an address this subject proves nothing, and the mail goes on to the tests
            // below.
            if (!address_.empty()) return decide(1, "Bounce type 1.5");
        }
    }
    if (containsFolded(subject_, "confirmation") && !header("X-WhiteList-Confirmation").empty()) {
        address_ = fromAddress();
        return decide(12, "Bounce type 12.1");
    }
    return 0;
}

// The subject patterns only select the mails whose body is worth checking; the type comes from
// checkEmailBody. A forwarded mail is left out, since its subject belongs to another mail.
int BounceCheck::checkSubjectList() {
    if (beginsWithIgnoreCase(subject_, "Fwd:")) return 0;
    int matched = 0;
    for (const std::string_view row : phraseRows(PhraseList::SubjectPatterns)) {
        if (!subjectMatches(subject_, row)) continue;
        log_.LogData("SubjectMatch", row);
        ++matched;
        // On 0 the loop goes on with the next pattern, and checkEmailBody starts again with an
        // empty address.
        const int type = checkEmailBody();
        if (type != 0) {
            log_.LogInfo("Bounce type determined after checking email body.");
            log_.LogDataLong("bType", type);
            return type;
        }
    }
    log_.LogDataLong("numSubjectsMatched", matched);
    return 0;
}

// Works like checkSubjectList, with the sender's address as the sign that the body should be
// checked.
int BounceCheck::checkFromAddrList() {
    log_.LogInfo("Checking fromAddr...");
    for (const std::string_view row : phraseRows(PhraseList::SenderPatterns)) {
        if (!senderMatches(fromAddress(), row)) continue;
        // An invoice sent from a postmaster address is ordinary mail, so this row does not lead to
        // the body check.
        if (containsFolded(fromAddress(), "postmaster") && containsFolded(subject_, "invoice")) continue;
        log_.LogData("FromMatch", row);
        const int type = checkEmailBody();
        if (type != 0) {
            log_.LogInfo("Bounce type determined after checking email body..");
            log_.LogDataLong("bType", type);
            return type;
        }
    }
    return 0;
}

int BounceCheck::checkSpecialCases2() {
    log_.LogInfo("Checking specific headers...");
    if (root_.hasHeaderMatching("X-Autoreply", "yes", true)) {
        address_ = fromAddress();
        return decide(6, "Bounce type 6.14");
    }
    if (!header("X-ChoiceMail-Registration-Request").empty()) {
        address_ = fromAddress();
        // An address that takes no replies is of no use for answering the challenge, so it is
        // dropped and resolveAddress looks at X-Env-Sender.
        if (containsFolded(address_, "donotreply")) address_.clear();
        return decide(12, "Bounce type 12.2");
    }
    if (containsFolded(header("Reply-To"), "webmaster-confirm")) {
        // Called only for the address that it leaves in address_; the type is 12 whatever it
        // returns.
        checkEmailBody();
        return decide(12, "Bounce type 12.3");
    }
    // Its result is final for this method even when it is 0, so the tests below are then not
    // reached.
    if (!header("X-DSNContext").empty()) return checkEmailBody();
    if (equalsIgnoreCase(header("delivered-to"), "autoresponder")) {
        address_ = fromAddress();
        return decide(6, "Bounce type 6.2");
    }
    // The main body is read afresh, because the bounce text may hold other parts or a replaced
    // text.
    DataBuffer mainBody;
    getBodyData(root_, mainBody);
    if (containsFolded(mainBody.text(), "this is an auto response") ||
        containsFolded(mainBody.text(), "This is an automatic reply")) {
        return decide(6, "Bounce type 6.3");
    }
    return 0;
}

// The last resort, reached only by mails that are not reports and that no other check could place.
// These headers are weak signs, which the earlier checks must be able to overrule.
int BounceCheck::checkSpecialCases3() {
    if (!header("X-Apple-Unsubscribe").empty()) {
        address_ = fromAddress();
        return decide(9, "Bounce type 9.01");
    }
    if (!header("Auto-Submitted").empty()) {
        address_ = fromAddress();
        return decide(6, "Bounce type 6.4");
    }
    if (header("Precedence") == "auto_reply") {
        address_ = fromAddress();
        // The same header is sent with challenges, and the wording of the text tells them apart
        // from auto-replies.
        return bounceData_.find("one-time inconvenience") != std::string::npos ? decide(12, "Bounce type 12.9")
                                                                               : decide(6, "Bounce type 6.5");
    }
    if (containsFolded(header("Reply-To"), "challengereply")) {
        address_ = fromAddress();
        return decide(6, "Bounce type 6.6");
    }
    if (containsFolded(fromAddress(), "autoresponder")) return decide(6, "Bounce type 6.7");
    return 0;
}

// The address

void BounceCheck::cleanFinalAddress() {
    if (address_.size() > 300 && address_.find("vFileStorage") != std::string::npos) address_.clear();
    // Brackets are removed only if the address starts with one, but then all of them go.
    if (address_.starts_with('<')) removeChars(address_, "<>");
    // Must come before the test for a leading '@' below, since "+AEA-x.com" turns into "@x.com"
    // only here.
    replaceAllOccurances(address_, "+AEA-", "@");
    replaceAllOccurances(address_, "+AF8-", "_");
    if (address_.starts_with('@')) address_.erase(0, 1);
}

// Fills an empty address once the type is known. The sources are tried in order: the To line of
// the returned headers, X-Env-Sender, and for types 2 and 6 the sender. For the other types the
// address can stay empty, as the sender of a hard bounce is not the one who bounced.
void BounceCheck::resolveAddress(int& type) {
    if (type != 0) {
        if (address_.empty() && equalsIgnoreCase(root_.getContentType(), "multipart/report")) {
            for (size_t index = 0; index < root_.getNumParts(); ++index) {
                const Email2* part = root_.getPart(index);
                // The returned headers of the original mail tell whom it was sent to. Only the
                // first such part is used, even if its To is empty.
                if (!containsSubstringNoCase(part->getContentType(), "text/rfc822-headers")) continue;
                std::string to;
                findHeaderFieldValue(part->body().text(), "To", to);
                std::string_view value = trimmed(to);
                const size_t open = value.find('<');
                if (open != std::string_view::npos) {
                    value = value.substr(open + 1);
                    value = value.substr(0, value.find('>'));
                }
                address_ = value;
                break;
            }
        }
        if (address_.empty()) address_ = header("X-Env-Sender");
        if (type == 2 && address_.empty()) {
            log_.LogInfo("Using FROM address for soft bounce.");
            address_ = fromAddress();
        }
        if (type == 6 && address_.empty()) {
            log_.LogInfo("Using FROM address for out-of-office/auto-reply.");
            address_ = fromAddress();
        }
        // A suspected bounce that names its auto-reply sender is an auto-reply after all, and that
        // header replaces an address found earlier.
        if (type == 11) {
            const std::string autoreplyFrom = header("X-Autoreply-From");
            if (!autoreplyFrom.empty()) {
                address_ = autoreplyFrom;
                type = 6;
                log_.LogInfo("Bounce type: 6.482");
            }
        }
        return;
    }
    // Only type 0 gets here. These two sentences still make the mail an auto-reply, with the
    // sender as its address; without them the type stays 0.
    if (bounceData_.find("I am out of the office") != std::string::npos ||
        bounceData_.find("I will be out of the office") != std::string::npos) {
        type = 6;
        log_.LogInfo("Bounce type: 6.481");
        address_ += fromAddress();
        if (address_.empty()) {
            log_.LogInfo("Using FROM address for out-of-office/auto-reply.");
            address_ = fromAddress();
        }
    }
}

}  // namespace vantrel
