#include "mail/email/email_replies.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_replace.h"
#include "core/xml_escape.h"
#include "mail/email/attachment_rules.h"
#include "mail/email/email_bodies.h"
#include "text/charset/header_words.h"

namespace vantrel {
namespace {

constexpr size_t kScannedForHtml = 2000;

struct OriginalHeader {
    std::string from, to, cc, sent, subject;
};

/// The leaf whose body the body walk reads: first children, passing over a first part that is an attachment.
Email2* walkedLeaf(Email2& start) {
    Email2* node = &start;
    while (node->getNumParts() != 0) {
        Email2* first = node->getPart(0);
        Email2* second = node->getPart(1);
        node = isAttachmentLike(*first) && second && !isAttachmentLike(*second) ? second : first;
    }
    return node;
}

std::string recipientText(const Email2& email, RecipientKind kind, LogBase& log) {
    std::string text;
    email.emitRecipientList(kind, text, log);
    replaceAllOccurances(text, "\r\n", "<br>");
    QB_DecodeToUtf8(text, log);
    return text;
}

void removeFieldsBeginning(Email2& email, std::initializer_list<std::string_view> prefixes) {
    for (const std::string_view prefix : prefixes) email.rawHeader().removeFieldsByPrefix(prefix);
}

Email2* htmlPartOf(Email2& root) {
    Email2* enclosure = root.isMultipartAlternative() ? &root : root.findMultipart(MultipartKind::alternative, 0);
    if (!enclosure) enclosure = &root;
    const int index = indexOfAlternative(*enclosure, "text/html");
    return index < 0 ? nullptr : getAlternative(*enclosure, static_cast<size_t>(index));
}

Email2* plainPartOf(Email2& root) {
    if (!root.isMultipartAlternative()) return &root;
    for (const Email2Ptr& child : root.parts()) {
        if (equalsIgnoreCase(child->getContentType(), "text/plain")) return child.get();
    }
    return &root;
}

void prependTo(Email2& part, std::string_view block) {
    Email2& leaf = *walkedLeaf(part);
    DataBuffer body;
    body.append(block);
    body.append(leaf.body().view());
    leaf.setBodyDb(std::move(body));
}

std::string plainBlock(const OriginalHeader& h) {
    std::string block = "-----Original Message-----\r\nFrom: " + h.from + "\r\nSent: " + h.sent + "\r\n";
    if (!h.to.empty()) block += "To: " + h.to + "\r\n";
    if (!h.cc.empty()) block += "CC: " + h.cc + "\r\n";
    return block + "Subject: " + h.subject + "\r\n\r\n";
}

/// The values come from the message, so they are entity-encoded: an address in angle brackets would otherwise be
/// read as a tag, and markup in a name would run.
std::string htmlBlock(const OriginalHeader& h) {
    const auto encoded = [](const std::string& text) {
        std::string out;
        appendXmlEscaped(out, text);
        return out;
    };
    std::string to = h.to, cc = h.cc;
    replaceAllOccurances(to, "<br>", "\n");
    replaceAllOccurances(cc, "<br>", "\n");
    const auto withBreaks = [&](const std::string& text) {
        std::string out = encoded(text);
        replaceAllOccurances(out, "\n", "<br>");
        return out;
    };
    std::string block =
        "<p>-----Original Message-----<br>From: " + encoded(h.from) + "<br>Sent: " + encoded(h.sent) + "<br>";
    if (!to.empty()) block += "To: " + withBreaks(to) + "<br>";
    if (!cc.empty()) block += "CC: " + withBreaks(cc) + "<br>";
    return block + "Subject: " + encoded(h.subject) + "<p>";
}

bool looksLikeHtml(const Email2& part) {
    DataBuffer body;
    getBodyData(part, body);
    const std::string_view start = body.text().substr(0, kScannedForHtml);
    for (const std::string_view tag : {"<html", "<HTML", "<BODY", "<body"}) {
        if (start.find(tag) != std::string_view::npos) return true;
    }
    return false;
}

void resetHeader(Email2& email, ReplyKind kind, LogBase& log) {
    email.clearRecipients(RecipientKind::to);
    if (kind == ReplyKind::reply) {
        const std::string name = email.getFromName();
        const std::string address = email.getFromAddress();
        if (!address.empty()) email.addRecipient(RecipientKind::to, name, address, log);
    }
    email.clearRecipients(RecipientKind::bcc);
    email.clearRecipients(RecipientKind::cc);
    for (const std::string_view name :
         {"x-sender", "x-rcpt-to", "x-uidl", "status", "received", "return-path", "From", "Reply-To"}) {
        email.removeHeaderField(name);
    }
    if (kind == ReplyKind::forward) email.removeHeaderField("VNX-Bounce-Address");
    email.setFromParsed({});
    email.setHeaderField("MIME-Version", "1.0", log);
    email.setDateToNow(log);
    (void)email.generateMessageId(log);
    email.setHeaderField("X-Priority", "3 (Normal)", log);
}

}  // namespace

void convertToReplyOrForward(Email2& email, ReplyKind kind, LogBase& log) {
    LogContextExitor context(log, kind == ReplyKind::reply ? "convertToReply" : "convertToForward");
    email.removeHeaderField("Received");
    removeFieldsBeginning(email, {"dkim-", "vnx-", "x-"});
    if (!hasBodyOfType(email, "text/plain") && !hasBodyOfType(email, "text/html")) {
        log.LogInfo("This email has no plain-text or HTML body...");
        std::string type = "text/plain";
        addAlternativeBody(email, DataBuffer(), true, type, nullptr, log);
    }
    OriginalHeader original;
    original.subject = email.headerValue("Subject");
    email.setHeaderField("Subject", (kind == ReplyKind::reply ? "RE: " : "FW: ") + original.subject, log);
    email.getFromFull(original.from, log);
    original.to = recipientText(email, RecipientKind::to, log);
    original.cc = recipientText(email, RecipientKind::cc, log);
    original.sent = email.headerValue("Date");

    Email2* plain = plainPartOf(email);
    Email2* html = htmlPartOf(email);
    if (plain && looksLikeHtml(*plain)) {
        if (!html) html = plain;
        plain = nullptr;
    }
    if (plain && plain == html) plain = nullptr;
    if (plain) {
        log.LogInfo("Prepending to plain-text body");
        prependTo(*plain, plainBlock(original));
    }
    if (html) {
        log.LogInfo("Prepending to HTML body");
        prependTo(*html, htmlBlock(original));
    }
    resetHeader(email, kind, log);
}

}  // namespace vantrel
