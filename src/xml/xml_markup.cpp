#include "xml/xml_markup.h"

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

constexpr ByteSet kElementNameEnd{" \t\n>/"};
constexpr ByteSet kSpaceBeforeValue{" \t\n"};
constexpr ByteSet kTextEnd{"<&"};

std::optional<XmlRawAttribute> captureAttribute(TextCursor& in, LogBase& log) {
    const std::string_view name = trimmed(in.takeUntil('='));
    if (!in.skip('=')) return log.fail("Attribute or namespace node has no value.");

    in.advance(kSpaceBeforeValue.skipIn(in.rest()));
    const char quote = in.at('\'') ? '\'' : '"';
    if (!in.skip(quote)) {
        log.LogError("Attribute or namespace value missing quotes.");
        log.LogData("attributeName", name);
        return std::nullopt;
    }
    const std::string_view value = in.takeUntil(quote);
    if (!in.skip(quote)) return log.fail("Unterminated attribute or namespace value.");
    return XmlRawAttribute{name, value};
}

}  // namespace

const _vnXmlNamespace* _vnXmlContext::findNsByPrefix(std::string_view prefix) const {
    for (const _vnXmlNamespace& declaration : declarations) {
        if (declaration.prefix == prefix) return &declaration;
    }
    return nullptr;
}

bool _vnXmlContext::hasNsUriContaining(std::string_view text) const {
    return std::any_of(declarations.begin(), declarations.end(),
                       [text](const _vnXmlNamespace& declaration) { return containsSubstring(declaration.uri, text); });
}

bool captureElementTag(TextCursor& in, XmlElementTag& tag, LogBase& log) {
    tag.isEmpty = false;
    tag.context.declarations.clear();
    tag.attributes.clear();
    if (!in.skip('<')) return log.fail("Unexpected start char to capture element tag.");
    const std::string_view name = in.takeUntil(kElementNameEnd);
    if (name.empty()) return log.fail("Element node's qname is empty.");
    tag.name = trimmed(name);

    while (!in.atEnd()) {
        in.takeSpace();
        tag.isEmpty = in.skip("/>");
        if (tag.isEmpty || in.skip('>')) break;

        const std::optional<XmlRawAttribute> attribute = captureAttribute(in, log);
        if (!attribute) return false;
        if (xmlPrefixOf(attribute->name) == "xmlns") {
            const std::string_view prefix = attribute->name == "xmlns" ? "" : xmlLocalNameOf(attribute->name);
            tag.context.declarations.push_back({prefix, attribute->value});
        } else {
            tag.attributes.push_back(*attribute);
        }
    }
    return true;
}

std::optional<std::string> capturePi(TextCursor& in, LogBase& log) {
    const std::string_view start = in.rest();
    in.skip("<?");
    if (!in.skipPast("?>")) return log.fail("Unclosed processing instruction.");
    std::string instruction(in.takenSince(start));
    std::erase(instruction, '\r');
    return instruction;
}

std::optional<std::string_view> captureComment(TextCursor& in, LogBase& log) {
    const std::string_view start = in.rest();
    if (!in.skipPast("-->")) return log.fail("Unterminated XML comment.");
    return in.takenSince(start);
}

std::optional<std::string_view> captureEntityRef(TextCursor& in, LogBase& log) {
    in.skip('&');
    const std::string_view name = in.takeUntil(';');
    if (!in.skip(';')) return log.fail("Non-terminated entity.");
    return name;
}

bool skipXmlDecl(TextCursor& in, LogBase& log) {
    return in.skipPast("?>") || log.fail("XML declaration was not terminated.");
}

bool skipTextNode(TextCursor& in, LogBase& log) {
    while (true) {
        in.takeUntil(kTextEnd);
        if (in.at('&')) {
            if (!captureEntityRef(in, log)) return false;
        } else if (in.skip(kCdataStart)) {
            in.skipPast(kCdataEnd);
        } else {
            return true;
        }
    }
}

}  // namespace vantrel
