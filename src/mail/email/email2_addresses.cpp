#include <unordered_set>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "mail/email/email2.h"
#include "mail/email/email_envelope.h"
#include "mime/mime_field.h"

namespace vantrel {
namespace {

std::string_view fieldNameOf(RecipientKind kind, bool fromList) {
    if (kind == RecipientKind::cc) return fromList ? "CC" : "Cc";
    return "To";
}

}  // namespace

bool Email2::prefersQEncoding(int codePage) {
    static constexpr int kBPages[] = {932, 936, 949, 950, 874, 1361, 52936, 1200, 1201, 1256, 28596, 20866, 21866};
    for (const int page : kBPages) {
        if (page == codePage) return false;
    }
    return !(codePage > 50000 && codePage < 65000);
}

AddressStyle Email2::addressStyle() const {
    const int codePage = getCharsetCodePage();
    return {.codePage = codePage, .allowQuote = true, .allowEncode = true, .useQ = prefersQEncoding(codePage)};
}

void Email2::getFromFull(std::string& out, LogBase& log) const {
    if (from_.address.empty()) {
        out.append(header_.valueOf("From"));
        return;
    }
    std::string text;
    const int codePage = getCharsetCodePage();
    from_.emitSingleAsMimeField({.codePage = codePage, .allowQuote = true, .allowEncode = false}, text, log);
    if (text.empty()) text = header_.valueOf("From");
    out.append(withoutLineBreaks(text));
}

std::string Email2::getFromName() {
    if (from_.name.empty() && from_.address.empty() && header_.hasField("From")) {
        std::string_view value = header_.valueOf("From");
        value = trimmed(value.substr(0, value.find('<')));
        if (value.starts_with('"')) value.remove_prefix(1);
        if (value.ends_with('"')) value.remove_suffix(1);
        from_.name = value;
    }
    return from_.name;
}

void Email2::syncFromField(LogBase& log) {
    std::string value;
    from_.emitSingleAsMimeField(addressStyle(), value, log);
    header_.replaceOrAddField("From", value, log);
    if (!header_.hasField("VNX-Bounce-Address") && !from_.address.empty()) {
        header_.replaceOrAddField("VNX-Bounce-Address", from_.address, log);
    }
}

void Email2::setFromText(std::string_view text, LogBase& log) {
    _vnEmailAddress parsed;
    if (!parsed.loadSingleEmailAddr(text, log)) return;
    from_ = std::move(parsed);
    syncFromField(log);
}

void Email2::setFromName(std::string_view name, LogBase& log) {
    from_.name.clear();
    if (name.empty()) return;
    from_.name = withoutLineBreaks(name);
    syncFromField(log);
}

void Email2::setFromAddress(std::string_view address, LogBase& log) {
    if (!containsChar(address, '@')) return;
    from_.address = trimmed(address);
    syncFromField(log);
}

void Email2::setReplyTo(std::string_view text, LogBase& log) {
    _vnEmailAddress address;
    if (isAllWhitespace(text) || !address.loadSingleEmailAddr(text, log)) {
        header_.removeField("Reply-To");
        return;
    }
    std::string value;
    address.emitSingleAsMimeField(addressStyle(), value, log);
    header_.replaceOrAddField("Reply-To", value, log);
}

std::vector<_vnEmailAddress>& Email2::listOf(RecipientKind kind) {
    return const_cast<std::vector<_vnEmailAddress>&>(std::as_const(*this).recipients(kind));
}

const std::vector<_vnEmailAddress>& Email2::recipients(RecipientKind kind) const {
    switch (kind) {
        case RecipientKind::cc: return cc_;
        case RecipientKind::bcc: return bcc_;
        default: return to_;
    }
}

bool Email2::getRecipientFull(RecipientKind kind, size_t index, std::string& out, LogBase& log) const {
    const auto& list = recipients(kind);
    if (index >= list.size()) return false;
    list[index].emitSingleAsMimeField({.allowQuote = true, .allowEncode = false}, out, log);
    return true;
}

bool Email2::getRecipientName(RecipientKind kind, size_t index, std::string& out) const {
    const auto& list = recipients(kind);
    if (index >= list.size()) return false;
    out.append(list[index].name);
    return true;
}

bool Email2::getRecipientAddr(RecipientKind kind, size_t index, std::string& out) const {
    const auto& list = recipients(kind);
    if (index >= list.size()) return false;
    out.append(list[index].address);
    return true;
}

void Email2::emitRecipientList(RecipientKind kind, std::string& out, LogBase& log) const {
    _vnEmailAddress::emitAsMimeField(recipients(kind), addressStyle(), out, log);
}

std::string Email2::getAllRecipientsCsv() const {
    std::string out;
    for (const auto* list : {&to_, &cc_, &bcc_}) {
        for (const _vnEmailAddress& address : *list) {
            if (!out.empty()) out += ',';
            out += address.address;
        }
    }
    return out;
}

bool Email2::addRecipient(RecipientKind kind, std::string_view name, std::string_view address, LogBase& log) {
    if (address.empty()) return false;
    auto& list = listOf(kind);
    list.push_back({std::string(trimmed(name)), std::string(trimmed(address))});
    if (kind == RecipientKind::to || kind == RecipientKind::cc) {
        std::string& emitted = kind == RecipientKind::to ? emittedTo_ : emittedCc_;
        const std::string_view field = fieldNameOf(kind, false);
        std::string value;
        if (list.size() > 1 && !emitted.empty() && header_.valueOf(field) == emitted) {
            // The field holds what the list gave before: the new address only needs to go at its end. A field holds
            // no line breaks, so the folds of a longer emission read as the same ", " between items.
            std::string item;
            list.back().emitSingleAsMimeField(addressStyle(), item, log);
            value = emitted + ", " + item;
        } else {
            emitRecipientList(kind, value, log);
        }
        header_.replaceOrAddField(field, value, log);
        emitted = header_.valueOf(field);
    }
    return true;
}

int Email2::addRecipientList(RecipientKind kind, std::string_view text, LogBase& log) {
    auto& list = listOf(kind);
    const size_t before = list.size();
    _vnEmailAddress::parseEmailAddressList(text, list, log);
    if (kind == RecipientKind::to || kind == RecipientKind::cc) {
        std::string value;
        emitRecipientList(kind, value, log);
        header_.replaceOrAddField(fieldNameOf(kind, true), value, log);
    }
    return static_cast<int>(list.size() - before);
}

void Email2::clearRecipients(RecipientKind kind) {
    switch (kind) {
        case RecipientKind::cc:
            cc_.clear();
            header_.removeField("Cc");
            break;
        case RecipientKind::bcc:
            bcc_.clear();
            header_.removeField("bcc");
            break;
        default: to_.clear(); header_.removeField("To");
    }
}

void Email2::copyRecipientsFrom(const Email2& other) {
    LogNull quiet;
    to_.insert(to_.end(), other.to_.begin(), other.to_.end());
    cc_.insert(cc_.end(), other.cc_.begin(), other.cc_.end());
    bcc_.insert(bcc_.end(), other.bcc_.begin(), other.bcc_.end());
    for (const RecipientKind kind : {RecipientKind::to, RecipientKind::cc}) {
        if (recipients(kind).empty()) continue;
        std::string value;
        emitRecipientList(kind, value, quiet);
        header_.replaceOrAddField(fieldNameOf(kind, true), value, quiet);
    }
}

// The envelope

std::string getSmtpReversePath(Email2& email, LogBase& log) {
    LogContextExitor context(log, "getSmtpReversePath", log.verbose());
    const auto clean = [](std::string_view text) {
        std::string value(text);
        std::erase(value, '<');
        std::erase(value, '>');
        return std::string(trimmed(value));
    };
    const auto found = [&log](std::string_view tag, std::string value) {
        if (log.verbose()) log.LogData(tag, value);
        return value;
    };
    std::string path = clean(email.headerValue("VNX-Bounce-Address"));
    if (!path.empty()) return found("fromVnxBounceAddr", path);
    path = clean(email.headerValue("return-path"));
    if (!path.empty()) return found("fromReturnPath", path);
    path = clean(email.getFromAddress());
    if (!path.empty()) return found("fromAddr822", path);
    if (email.header().hasField("from")) {
        email.setFromText(email.headerValue("from"), log);
        path = clean(email.getFromAddress());
        if (!path.empty()) return found("fromMimeHeader", path);
    }
    path = clean(email.headerValue("reply-to"));
    if (!path.empty()) return found("fromReplyTo", path);
    return found("fromNothing", "");
}

bool getAllRecipientAddresses(const Email2& email, RecipientKind kind, std::vector<std::string>& out,
                              const std::vector<ReplacePattern>& patterns, LogBase& log) {
    LogContextExitor context(log, "getAllRecipientAddressesA", log.verbose());
    // A set of the folded addresses keeps the duplicate test linear for lists of thousands.
    std::unordered_set<std::string> seen;
    for (const std::string& existing : out) seen.insert(lowerAscii(existing));
    for (const _vnEmailAddress& recipient : email.recipients(kind)) {
        std::string address = recipient.address;
        if (address.empty()) continue;
        Email2::applyReplacePatterns(patterns, address);
        if (seen.insert(lowerAscii(address)).second) out.push_back(std::move(address));
    }
    return true;
}

bool getAllRecipientAddresses(const Email2& email, std::vector<std::string>& out,
                              const std::vector<ReplacePattern>& patterns, LogBase& log) {
    for (const RecipientKind kind : {RecipientKind::to, RecipientKind::cc, RecipientKind::bcc}) {
        if (!getAllRecipientAddresses(email, kind, out, patterns, log)) return false;
    }
    return true;
}

}  // namespace vantrel
