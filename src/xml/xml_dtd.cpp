/*
 * Reads the internal subset of a DOCTYPE into tables, from which default attributes, attribute
 * types and entity texts are later served. loadDtd has to run before the elements that rely on
 * those declarations. External entities are logged at most, and not fetched. Because entity text
 * may contain further references, emitEntityRef, resolveEntity and expandEntityText call one
 * another in turn; the chain of open entities, a nesting limit and a total of expanded bytes bound
 * that recursion.
 */
#include "xml/xml_dtd.h"

#include <algorithm>

#include "core/html_entities.h"
#include "core/log_base.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

constexpr size_t kDeepestEntityNesting = 64;
// 16 MiB, or 16777216 bytes, shared by entity texts and default attributes through expandedBytes_.
// Reaching the limit exactly is still accepted.
constexpr size_t kMostExpandedBytes = 16 << 20;

constexpr ByteSet kTokenEnd{" \t\r\n>"};
constexpr ByteSet kSubsetMarkup{"<]"};
constexpr ByteSet kQuoteOrDeclarationEnd{"\"'>"};
// Other types, such as CDATA and enumerations, are not recorded, so attributeType returns an empty
// view for them.
constexpr std::string_view kTokenizedTypes[] = {"ID", "IDREF", "IDREFS", "ENTITY", "ENTITIES", "NMTOKEN", "NMTOKENS"};

// Stops before a ">" without consuming it, so callers can still see the end of the declaration.
// The token may be empty.
std::string_view readDtdToken(TextCursor& in) {
    in.takeSpace();
    return in.takeUntil(kTokenEnd);
}

/// A double-quoted literal, if a whole one comes next.
std::optional<std::string_view> readLiteral(TextCursor& in) {
    in.takeSpace();
    // If no double quote follows, only white space has been consumed and the caller can go on from
    // there.
    if (!in.skip('"')) return std::nullopt;
    const std::string_view literal = in.takeUntil('"');
    if (!in.skip('"')) return std::nullopt;
    in.takeSpace();
    return literal;
}

void skipDtdDecl(TextCursor& in) {
    for (in.takeUntil(kQuoteOrDeclarationEnd); !in.atEnd() && !in.skip('>'); in.takeUntil(kQuoteOrDeclarationEnd)) {
        // Takes the quote and jumps past the next one of the same kind, so a ">" inside a literal
        // does not end the declaration.
        in.skipPast(in.advance(1));
    }
}

void skipExternalEntity(TextCursor& in, LogBase& log) {
    LogContextExitor context(log, "externalEntity");
    const std::string_view kind = readDtdToken(in);
    if (const std::optional<std::string_view> first = readLiteral(in)) {
        const std::optional<std::string_view> second = readLiteral(in);
        // Anything left before the ">", such as an NDATA part, marks the entity as not parsed.
        const bool isParsed = in.at('>');
        LogContextExitor form(log,
                              std::string(second ? "public" : "private").append(isParsed ? "Parsed" : "NonParsed"));
        if (second || !isParsed) {
            log.LogData("entityType", kind);
            if (second) log.LogData("entityPublicId", *first);
            // With two literals the first is the public id and the second the URI; a single one is
            // the URI.
            log.LogData("entityUri", second.value_or(*first));
        }
    }
    // Nothing is stored in entities_, so a later reference to this name finds no definition.
    skipDtdDecl(in);
}

void appendCanonical(std::string& out, char character, XmlPlace place) {
    const bool inValue = place == XmlPlace::kAttributeValue;
    switch (character) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        // Raw CRs in text are dropped before this point, so one that arrives here for text came
        // from a character reference.
        case '\r': out += "&#xD;"; break;
        case '>': out += inValue ? ">" : "&gt;"; break;
        case '"': out += inValue ? "&quot;" : "\""; break;
        case '\t': out += inValue ? "&#x9;" : "\t"; break;
        case '\n': out += inValue ? "&#xA;" : "\n"; break;
        default: out += character;
    }
}

bool failOnEntity(std::string_view complaint, std::string_view name, LogBase& log) {
    log.LogError(complaint);
    log.LogData("entityName", name);
    return false;
}

}  // namespace

bool _vnXmlDtd::loadDtd(TextCursor& in, LogBase& log) {
    LogContextExitor context(log, "loadDtd");
    if (!in.skipPast("<!DOCTYPE")) return log.fail("Did not find <!DOCTYPE");
    readDtdToken(in);
    in.takeSpace();
    if (in.atEnd()) return false;
    if (in.skip('[')) return readInternalSubset(in, log);
    return in.skipPast(">") || log.fail("Unclosed DOCTYPE");
}

bool _vnXmlDtd::readInternalSubset(TextCursor& in, LogBase& log) {
    while (!in.atEnd()) {
        in.takeUntil(kSubsetMarkup);
        if (in.atEnd()) return log.fail("No closing ']>'");
        if (in.skip("]>")) break;

        if (in.at("<!-")) {
            if (!in.skipPast("-->") || in.atEnd()) return log.fail("Unterminated comment");
        } else if (in.skip("<!ATTLIST")) {
            parseAttlist(in);
        } else if (in.skip("<!ENTITY")) {
            parseEntityDecl(in, log);
        } else if (in.at("<!ELEMENT") || in.at("<!NOTATION")) {
            skipDtdDecl(in);
        } else {
            // Steps over a "<" or "]" that starts nothing handled above, so that the search for
            // the next one makes progress.
            in.advance(1);
            if (in.atEnd()) return log.fail("No closing ']>'");
        }
    }
    return true;
}

void _vnXmlDtd::parseAttlist(TextCursor& in) {
    const std::string_view element = readDtdToken(in);
    for (in.takeSpace(); !in.atEnd() && !in.skip('>'); in.takeSpace()) parseAttributeDefinition(in, element);
}

void _vnXmlDtd::parseAttributeDefinition(TextCursor& in, std::string_view element) {
    const std::string_view attribute = readDtdToken(in);
    in.takeSpace();
    // A list in parentheses may contain blanks, so it is skipped as a whole instead of being read
    // as one token.
    if (in.at('(') || in.at("NOTATION")) {
        in.skipPast(")");
    } else if (const std::string_view type = readDtdToken(in); std::ranges::count(kTokenizedTypes, type) > 0) {
        attrTypes_[std::string(element)][std::string(attribute)] = type;
    }

    in.takeSpace();
    // The quote is tested first so that a plain default is not consumed as a token. #REQUIRED and
    // #IMPLIED end here without a default, while #FIXED leaves the cursor before its literal.
    if (!in.at('"') && readDtdToken(in) != "#FIXED") return;
    if (const std::optional<std::string_view> value = readLiteral(in)) insertDefaultAttr(element, attribute, *value);
}

void _vnXmlDtd::parseEntityDecl(TextCursor& in, LogBase& log) {
    const std::string_view name = readDtdToken(in);
    in.takeSpace();
    // A parameter entity ends up here as well: "%" is read as its name, and no quote follows.
    if (!in.at('"')) return skipExternalEntity(in, log);
    // The text is stored with its references unexpanded; they are resolved at each use.
    if (const std::optional<std::string_view> text = readLiteral(in)) entities_[std::string(name)] = *text;
    in.skip('>');
}

void _vnXmlDtd::insertDefaultAttr(std::string_view element, std::string_view attribute, std::string_view value) {
    attrDefaults_[std::string(element)][std::string(attribute)] = value;
}

bool _vnXmlDtd::getDefaultAttrs(std::string_view element, std::vector<XmlRawAttribute>& attributes, LogBase& log) {
    const auto defaults = attrDefaults_.find(element);
    if (defaults == attrDefaults_.end()) return true;
    std::vector<std::string_view> given;
    given.reserve(attributes.size());
    for (const XmlRawAttribute& attribute : attributes) given.push_back(attribute.name);
    std::ranges::sort(given);
    for (const auto& [name, value] : defaults->second) {
        // An attribute given in the tag takes precedence over its default. Names are compared as
        // written, prefix included.
        if (std::ranges::binary_search(given, name)) continue;
        attributes.push_back({name, value});
        expandedBytes_ += name.size() + value.size();
    }
    return expandedBytes_ <= kMostExpandedBytes || log.fail("Default attributes expand to too much text.");
}

std::string_view _vnXmlDtd::attributeType(std::string_view element, std::string_view attribute) const {
    const auto types = attrTypes_.find(element);
    if (types == attrTypes_.end()) return {};
    const auto type = types->second.find(attribute);
    return type == types->second.end() ? std::string_view() : type->second;
}

bool _vnXmlDtd::emitEntityRef(TextCursor& in, XmlPlace place, std::string& out, LogBase& log) {
    const std::optional<std::string_view> name = captureEntityRef(in, log);
    if (!name) return false;
    // A failure inside nested entities is logged again at each enclosing reference, from the
    // innermost outwards.
    return resolveEntity(*name, place, out, log) || failOnEntity("No entity definition found", *name, log);
}

bool _vnXmlDtd::resolveEntity(std::string_view name, XmlPlace place, std::string& out, LogBase& log) {
    // Predefined names are looked up first, so a declaration in the DTD cannot replace them.
    if (const std::optional<char> character = characterOfPredefinedEntity(name)) {
        appendCanonical(out, *character, place);
        return true;
    }
    if (containsChar(name, '#')) {
        // The name comes without its "&" and ";", which are put back for the decoder. In this way
        // #60 decodes to "<" and is written as &lt;.
        const std::string characters = decodeNumericEntities("&" + std::string(name) + ";");
        for (const char byte : characters) appendCanonical(out, byte, place);
        return true;
    }

    const auto entity = entities_.find(name);
    if (entity == entities_.end()) return false;
    // The chain holds only entities that are being expanded. If a refers to b and b to a, the
    // second a fails, but two references to a side by side are fine.
    if (std::ranges::count(expansionChain_, name) > 0) return failOnEntity("Recursive entity reference.", name, log);
    if (expansionChain_.size() == kDeepestEntityNesting) return log.fail("Entities are nested too deeply.");
    // Counted at each use and before expanding: an entity of 10 bytes that is referenced 1000
    // times costs 10000.
    expandedBytes_ += entity->second.size();
    if (expandedBytes_ > kMostExpandedBytes) return log.fail("Entities expand to too much text.");

    expansionChain_.push_back(entity->first);
    const bool expanded = expandEntityText(entity->second, place, out, log);
    // Popped after a failure too, so the chain does not carry stale names into the next call.
    expansionChain_.pop_back();
    return expanded;
}

bool _vnXmlDtd::expandEntityText(std::string_view text, XmlPlace place, std::string& out, LogBase& log) {
    TextCursor in(text);
    while (true) {
        for (const char byte : in.takeUntil('&')) {
            // Raw CRs are dropped from text, as in the document itself, but in an attribute value
            // they become character references.
            if (byte != '\r' || place == XmlPlace::kAttributeValue) appendCanonical(out, byte, place);
        }
        if (in.atEnd()) return true;
        if (!emitEntityRef(in, place, out, log)) return false;
    }
}

}  // namespace vantrel
