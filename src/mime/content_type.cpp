#include "mime/content_type.h"

#include "core/param_string.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "mime/charset_guess.h"
#include "text/charset/code_pages.h"
#include "text/charset/header_words.h"

namespace vantrel {
namespace {

struct LowerCaseAttribute {
    std::string_view name;
    std::string _vnContentType::*member;
};

constexpr LowerCaseAttribute kLowerCaseAttributes[] = {
    {"protocol", &_vnContentType::protocol},    {"micalg", &_vnContentType::micalg},
    {"smime-type", &_vnContentType::smimeType}, {"report-type", &_vnContentType::reportType},
    {"type", &_vnContentType::typeAttr},
};

std::string withoutBlanks(std::string_view text) {
    std::string result(text);
    std::erase_if(result, isSpaceOrTab);
    return result;
}

enum class Blanks { removed, keptInside };

// The pairs in `list`, which is a piece of the masked text of `quoted`. Blanks in names always go; in unquoted values
// they go too, or with `keptInside` only those around the value.
std::vector<StringPair> readAttributes(std::string_view list, const ParamString& quoted,
                                       Blanks blanks = Blanks::removed) {
    std::vector<StringPair> attributes;
    const std::string compact = blanks == Blanks::removed ? withoutBlanks(list) : std::string(list);
    for (const std::string_view piece : split(compact, ';')) {
        const auto pair = splitAtChar(piece, '=');
        if (!pair) continue;
        std::string_view value = trimmed(pair->second, " \t");
        if (value.starts_with(ParamString::kMarkerStart)) {
            value = quoted.getParam(uintValue(value.substr(ParamString::kMarkerStart.size()))).value_or("");
        }
        attributes.push_back({withoutBlanks(pair->first), std::string(value)});
    }
    return attributes;
}

// Gathers a value that is given in pieces or with a charset (RFC 2231).
class ExtendedValue {
public:
    explicit ExtendedValue(std::string_view prefix) : prefix_(prefix) {}

    bool take(const StringPair& attribute) {
        if (!beginsWithIgnoreCase(attribute.key, prefix_)) return false;
        if (attribute.key.substr(prefix_.size()) == "0*") text_.clear();
        text_ += attribute.value;
        return true;
    }

    void decodeInto(std::string& value, LogBase& log) const {
        if (!text_.empty()) value = trimmed(decodeStarEncoded(text_, {}, log).text);
    }

private:
    std::string_view prefix_;
    std::string text_;
};

// Backslashes stay single, as in the Windows paths that mailers send, except where they would escape a quote.
void appendQuotedAttribute(std::string& out, std::string_view name, std::string_view value) {
    out.append("; ").append(name).append("=\"");
    bool afterOddBackslash = false;
    for (const char c : value) {
        if (c == '"') out += afterOddBackslash ? "\\\\" : "\\";
        afterOddBackslash = c == '\\' && !afterOddBackslash;
        out += c;
    }
    out += afterOddBackslash ? "\\\"" : "\"";
}

void takeAttribute(_vnContentType& type, const StringPair& attribute, _vnCharset& charset) {
    const auto& [key, value] = attribute;
    for (const auto& [name, member] : kLowerCaseAttributes) {
        if (!equalsIgnoreCase(key, name)) continue;
        type.*member = lowerAscii(trimmed(value));
        return;
    }
    if (equalsIgnoreCase(key, "boundary")) {
        type.boundary = value;
    } else if (equalsIgnoreCase(key, "name")) {
        type.name = trimmed(value);
    } else if (equalsIgnoreCase(key, "charset")) {
        charset.setByCodePage(codePageOfMimeCharset(value));
    } else if (!beginsWithIgnoreCase(key, "format") || !beginsWithIgnoreCase(value, "flowed")) {
        type.otherParams.addParam(key, value, true);
    }
}

std::string_view charsetToWrite(const _vnContentType& type, const _vnCharset& charset, CharsetRules rules) {
    const bool isText = type.contentType.starts_with("text");
    if (charset.getCodePage() == 0) {
        return isText && rules.defaultUsAscii && !containsSubstring(type.contentType, "rfc822-headers") ? "us-ascii"
                                                                                                        : "";
    }
    const bool holdsText = isText || type.contentType.starts_with("message") || type.typeAttr.starts_with("text") ||
                           containsSubstring(type.contentType, "multipart/signed");
    return holdsText || !rules.onlyForText ? charset.getName() : "";
}

}  // namespace

void _vnContentType::parseContentType(std::string_view value, _vnCharset& charset, LogBase& log) {
    const ParamString quoted(value, true);
    *this = {};
    charset.clear();
    const std::string_view text = quoted.getString();
    contentType = lowerAscii(text.substr(0, text.find_first_of("; \t\r")));

    ExtendedValue extendedName("name*");
    for (const StringPair& attribute : readAttributes(trimmedLeft(text.substr(contentType.size())), quoted)) {
        if (!extendedName.take(attribute)) takeAttribute(*this, attribute, charset);
    }
    extendedName.decodeInto(name, log);
}

std::string _vnContentType::emitContentType(const _vnCharset& charset, CharsetRules rules) const {
    std::string out = contentType;
    const auto addBare = [&out](std::string_view attribute, std::string_view value) {
        if (!value.empty()) out.append("; ").append(attribute).append("=").append(value);
    };
    const auto addQuoted = [&out](std::string_view attribute, std::string_view value) {
        if (!value.empty()) appendQuotedAttribute(out, attribute, value);
    };
    addBare("charset", charsetToWrite(*this, charset, rules));
    if (!containsSubstring(contentType, "multipart")) addQuoted("type", typeAttr);
    if (contentType == "multipart/report") addQuoted("report-type", reportType);
    addQuoted("boundary", boundary);
    addQuoted("name", name);
    addQuoted("protocol", protocol);
    addBare("micalg", micalg);
    addBare("smime-type", smimeType);
    if (formatFlowed && !noFormatFlowed && contentType == "text/plain" && !containsSubstring(out, "flowed")) {
        addBare("format", "flowed");
    }
    for (const auto& [key, value] : otherParams.params()) appendQuotedAttribute(out, key, value);
    return out;
}

ContentDisposition ContentDisposition::parse(std::string_view value, LogBase& log) {
    const ParamString quoted(value, true);
    const std::string_view text = quoted.getString();
    const std::string_view typeText = text.substr(0, text.find(';'));
    ContentDisposition disposition{lowerAscii(withoutBlanks(typeText)), {}};

    ExtendedValue extendedName("filename*");
    // A file name keeps the blanks inside it, quoted or not, as it does once written out again (quoted).
    for (const StringPair& attribute : readAttributes(text.substr(typeText.size()), quoted, Blanks::keptInside)) {
        if (equalsIgnoreCase(attribute.key, "filename")) return {disposition.type, attribute.value};
        extendedName.take(attribute);
    }
    extendedName.decodeInto(disposition.filename, log);
    return disposition;
}

std::string ContentDisposition::emit() const {
    std::string out = type;
    if (!filename.empty()) appendQuotedAttribute(out, "filename", filename);
    return out;
}

}  // namespace vantrel
