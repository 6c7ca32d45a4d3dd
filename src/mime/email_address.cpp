#include "mime/email_address.h"

#include "core/byte_set.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "text/charset/header_words.h"
#include "text/charset/text_conversion.h"
#include "xml/tree_node.h"

namespace vantrel {
namespace {

constexpr size_t kAddressLineLength = 69;
constexpr std::string_view kSeparator = ", ";
constexpr std::string_view kNeedsQuotes = " ()<>@,;:\\\".[]";
constexpr ByteSet kPlainInPhrase = ByteSet::alphanumeric().with("!*+-/");

void appendPhraseQWord(std::string_view bytes, std::string_view charset, std::string& out) {
    out.append("=?").append(charset).append("?Q?");
    for (const char c : bytes) {
        if (c == ' ') {
            out += '_';
        } else if (kPlainInPhrase.contains(c)) {
            out += c;
        } else {
            out += '=';
            appendHexByte(out, static_cast<uint8_t>(c));
        }
    }
    out += "?=";
}

std::string itemText(const _vnEmailAddress& item, const AddressStyle& style) {
    if (item.name.empty()) return item.address;
    const bool needsEncoding = !is7bit(item.name) || containsAnyOf(item.name, "\t\r\n");
    std::string text;
    if (needsEncoding && style.allowEncode) {
        encodeDisplayName(item.name, style.codePage, style.useQ, text);
    } else if (!needsEncoding && style.allowQuote && !item.address.empty() && containsAnyOf(item.name, kNeedsQuotes)) {
        text = quotedString(item.name);
    } else {
        text = item.name;
    }
    if (!item.address.empty()) text.append(" <").append(item.address).append(">");
    return text;
}

}  // namespace

std::string quotedString(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c != '\r' && c != '\n') quoted += c;
    }
    return quoted + '"';
}

void encodeDisplayName(std::string_view name, int codePage, bool useQ, std::string& out) {
    DataBuffer bytes;
    if (codePage == 0 || !getConvertedCp(name, codePage, bytes)) {
        codePage = kCodePageUtf8;
        bytes.assign(asBytes(name));
    }
    if (useQ) {
        appendPhraseQWord(bytes.text(), codePageToCharsetName(codePage), out);
    } else {
        encodeRfc2047B(bytes, codePageToCharsetName(codePage), out);
    }
}

void _vnEmailAddress::emitAsMimeField(std::span<const _vnEmailAddress> list, const AddressStyle& style,
                                      std::string& out, LogBase& log) {
    LogContextExitor context(log, "emitAsMimeField", log.verbose());
    size_t lineLength = 0;
    for (const _vnEmailAddress& item : list) {
        const std::string text = itemText(item, style);
        if (&item != &list.front()) {
            const bool fits = lineLength + text.size() < kAddressLineLength;
            out += fits ? kSeparator : ",\r\n ";
            if (!fits) lineLength = 0;
        }
        out += text;
        lineLength += text.size() + kSeparator.size();
    }
}

void _vnEmailAddress::emitSingleAsMimeField(const AddressStyle& style, std::string& out, LogBase& log) const {
    emitAsMimeField({this, 1}, style, out, log);
}

bool _vnEmailAddress::replaceInAddress(std::string_view key, std::string_view value) {
    return replaceAllOccurances(address, key, value) + replaceAllOccurances(name, key, value) != 0;
}

void _vnEmailAddress::appendAddressesAsText(std::span<const _vnEmailAddress> list, std::vector<std::string>& out) {
    for (const _vnEmailAddress& item : list) out.push_back(item.address);
}

void _vnEmailAddress::addToXml(TreeNode& parent) const {
    TreeNode& element = parent.newChild("address");
    element.newChildWithContent("addr", address);
    element.newChildWithContent("name", name);
}

bool _vnEmailAddress::getDomainOfAddress(std::string_view text, std::string& domain, LogBase& log) {
    domain.clear();
    if (!containsChar(text, '@')) {
        domain = trimmed(text);
        return true;
    }
    _vnEmailAddress parsed;
    if (!parsed.loadSingleEmailAddr(text, log)) return false;
    const size_t at = parsed.address.find('@');
    if (at == std::string::npos) {
        log.LogError("Email address not formatted properly");
        log.LogData("emailAddress", text);
        return false;
    }
    domain = parsed.address.substr(at + 1);
    return true;
}

}  // namespace vantrel
