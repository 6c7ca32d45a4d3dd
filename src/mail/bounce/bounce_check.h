// Decides what kind of automatic message an e-mail is: a hard or soft bounce, an auto-reply, a virus notice, a
// challenge and so on, with the bounced address and the text on which the decision rests.
#pragma once

#include <string>
#include <string_view>

#include "mail/bounce/bounce_phrases.h"

namespace vantrel {

class Email2;
class LogBase;
class SystemCerts;

/// "Hard bounce" and the rest; "Undefined" outside 0 to 15.
std::string_view bounceTypeDescription(int type);

/// One examination. Rules run in a fixed order and the first that gives a type decides; each writes an info line
/// beginning "Bounce type" into the log.
class BounceCheck {
public:
    /// `certs` opens signed or encrypted attached messages; without it the body check cannot look at them.
    BounceCheck(Email2& root, SystemCerts* certs, LogBase& log) : root_(root), certs_(certs), log_(log) {}
    virtual ~BounceCheck() = default;

    /// The type; both outputs are cleared first.
    int checkEmailInner(std::string& bounceAddress, std::string& bounceData);

private:
    void prepare();
    void collectBounceText();
    void setBounceText(std::string text);
    const PhraseText& bounceText();
    bool bouncePhrase(PhraseList list, std::string& row);
    bool bouncePhrase(PhraseList list);
    /// Logs the rule's line and gives its type.
    int decide(int type, std::string_view rule);
    int decide(int type, std::string_view rule, std::string_view indicator);
    std::string header(std::string_view name) const;
    const std::string& fromAddress() const;

    int checkAvgMail();
    int checkSpecialCases1();
    int checkMultipartReport();
    void setOriginalRecipient(std::string_view plainText);
    int checkSpecialSubjects();
    int checkSubjectList();
    int checkFromAddrList();
    int checkSpecialCases2();
    int checkSpecialCases3();
    void cleanFinalAddress();
    void resolveAddress(int& type);

    // The body check (bounce_body.cpp)
    int checkEmailBody();
    bool locateAddress(std::string_view row);
    int decideAtMarker();
    int completeWithAddress();
    int decideWithoutAddress();
    int checkAttachedMessage(bool& decided);
    int fallbackRules();
    bool checkForAutoReply(std::string_view text);

    Email2& root_;
    SystemCerts* certs_;
    LogBase& log_;
    std::string subject_;
    std::string fromName_;
    bool multipartReport_ = false;
    std::string bounceData_;
    PhraseText folded_{""};
    bool foldedCurrent_ = false;
    std::string address_;
};

}  // namespace vantrel
