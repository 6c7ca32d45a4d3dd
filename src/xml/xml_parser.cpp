#include "xml/xml_parser.h"

#include "core/string_edit.h"
#include "xml/text_cursor.h"

namespace vantrel {
namespace {

constexpr ByteSet kTagNameEnd{" \t\r\n/>"};
constexpr ByteSet kAttributeNameEnd{" \t\r\n=/>"};
constexpr ByteSet kDeclaredNameEnd{" \t\r\n=?>"};
constexpr ByteSet kQuotedDeclaredValueEnd{"\"'\r\n"};
constexpr ByteSet kBareDeclaredValueEnd{" \t\"'\r\n"};
constexpr ByteSet kBareValueEnd{" \t\r\n>"};
constexpr ByteSet kAngleBracket{"<>"};

/// The position of the last byte of the first `end` at or after `from`, or npos.
size_t skipPast(std::string_view text, size_t from, std::string_view end) {
    const size_t found = text.find(end, from);
    return found == text.npos ? found : found + end.size() - 1;
}

/// A literal follows white space, or "=" in a pseudo-attribute; a quote elsewhere is an apostrophe of the text.
bool opensLiteral(std::string_view text, size_t at) {
    return (text[at] == '"' || text[at] == '\'') && at > 0 && (kXmlSpace.contains(text[at - 1]) || text[at - 1] == '=');
}

/// The length through the ">" that closes markup opened just before `text`, passing over quoted literals; with
/// `nested`, comments and instructions are passed over too and each other "<" opens one more level. npos when the
/// text ends first.
size_t markupLength(std::string_view text, bool nested) {
    size_t depth = 1;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (opensLiteral(text, at)) {
            at = text.find(c, at + 1);
        } else if (c == '<' && nested) {
            const std::string_view rest = text.substr(at);
            if (rest.starts_with("<!--")) {
                at = skipPast(text, at + 4, "-->");
            } else if (rest.starts_with("<?")) {
                at = skipPast(text, at + 2, "?>");
            } else {
                ++depth;
            }
        } else if (c == '>' && --depth == 0) {
            return at + 1;
        }
        if (at == text.npos) break;
    }
    return text.npos;
}

std::string decoded(std::string_view value) {
    std::string text;
    appendWithReferencesDecoded(text, value);
    return text;
}

}  // namespace

/// One pass over the text. It climbs back through parent links, so nesting costs no stack.
class XmlParser {
public:
    XmlParser(std::string_view text, XmlParseOptions options, TreeNode& root)
        : in_(text), options_(options), root_(root), document_(root.document()) {}

    void parse() {
        while (!in_.atEnd() && !rootClosed_) {
            if (current_) {
                readContent();
            } else {
                in_.takeUntil('<');
            }
            if (in_.skip('<')) readMarkup();
        }
    }

private:
    /// Reads up to the next markup other than a CDATA section.
    void readContent() {
        const std::string_view space = in_.takeSpace();
        const std::string_view run = in_.takeUntil('<');
        if (!run.empty()) {
            addText(options_.trim ? "" : space, options_.trim ? trimmedBeforeMarkup(run) : run);
        } else if (!options_.trim && !space.empty() && current_->children_.empty() && !in_.at(kCdataStart)) {
            appendText(space);
        }
        while (in_.skip(kCdataStart)) readCdataAndText();
    }

    /// Runs that markup separates are joined by the space before each, or by one blank where there is none.
    void addText(std::string_view space, std::string_view run) {
        if (!space.empty()) {
            appendText(space);
        } else if (current_->hasContent()) {
            appendText(" ");
        }
        appendText(run);
    }

    void appendText(std::string_view source) {
        current_->contentWasSet_ = true;
        if (current_->literal_) {
            appendWithReferencesDecoded(current_->content_, source);
        } else {
            current_->content_ += source;
        }
    }

    void readCdataAndText() {
        if (!current_->literal_) {
            current_->setRawContent(decoded(current_->content_));
            current_->literal_ = true;
        }
        current_->content_ += in_.takeUntil(kCdataEnd);
        in_.skip(kCdataEnd);

        const std::string_view run = in_.takeUntil('<');
        if (!trimmed(run).empty()) appendText(options_.trim ? trimmedBeforeMarkup(run) : run);
    }

    /// Trimming drops the white space at the ends of an element's text, not the white space that separates a
    /// run from the CDATA section beside it.
    std::string_view trimmedBeforeMarkup(std::string_view run) const {
        return in_.at(kCdataStart) ? run : trimmedRight(run);
    }

    void readMarkup() {
        if (in_.skip('/')) {
            readEndTag();
        } else if (in_.skip('?')) {
            readInstruction();
        } else if (in_.at('!')) {
            readDeclaration();
        } else {
            readStartTag();
        }
    }

    void readDeclaration() {
        if (in_.at("!--")) {
            in_.skipPast("-->");
        } else if (beginsWithIgnoreCase(in_.rest(), "!DOCTYPE")) {
            readDocType();
        } else {
            in_.skipPast(">");
        }
    }

    void readDocType() {
        // A bracket inside a literal or a comment of the internal subset neither opens nor closes a level. When the
        // literals do not pair up, every bracket counts.
        size_t length = markupLength(in_.rest(), true);
        if (length == std::string_view::npos) length = bracketCountLength();
        if (length == std::string_view::npos) return;
        document_.docType.append("<").append(in_.advance(length)).append("\n");
    }

    size_t bracketCountLength() {
        TextCursor scan(in_.rest());
        for (size_t depth = 1; depth > 0; scan.advance(1)) {
            scan.takeUntil(kAngleBracket);
            if (scan.atEnd()) {
                in_.advance(in_.rest().size());
                return std::string_view::npos;
            }
            depth = scan.at('<') ? depth + 1 : depth - 1;
        }
        return in_.rest().size() - scan.rest().size();
    }

    void readInstruction() {
        if (atXmlDecl()) {
            parseXmlDeclAttrs();
        } else if (beginsWithIgnoreCase(in_.rest(), "xml-stylesheet")) {
            // A ">" inside a quoted value does not end the instruction.
            const size_t length = markupLength(in_.rest(), false);
            if (length != std::string_view::npos) {
                document_.styleSheets.push_back(std::string("<?").append(in_.advance(length)));
            } else {
                document_.styleSheets.push_back(std::string("<?").append(in_.takeUntil('>')).append(">"));
                in_.skip('>');
            }
        } else if (instructionEndRemains_) {
            const size_t end = in_.rest().find("?>");
            instructionEndRemains_ = end != std::string_view::npos;
            if (!instructionEndRemains_) return;
            document_.processingInstructions.append("<?").append(in_.advance(end + 2)).append("\n");
        }
    }

    bool atXmlDecl() const {
        constexpr std::string_view kTarget = "xml";
        return beginsWithIgnoreCase(in_.rest(), kTarget) && kXmlSpace.skipIn(in_.rest().substr(kTarget.size())) > 0;
    }

    void parseXmlDeclAttrs() {
        in_.takeUntil(kTagNameEnd);
        in_.takeSpace();
        in_.skip('/');
        in_.takeSpace();
        while (!in_.atEnd() && !in_.skip('>')) {
            std::string name(in_.takeUntil(kDeclaredNameEnd));
            std::erase(name, '"');
            in_.takeSpace();
            document_.declaration.addAttribute(std::move(name), in_.skip('=') ? readDeclaredValue() : "");
            do in_.takeSpace();
            while (in_.skip('?'));
        }
    }

    std::string readDeclaredValue() {
        in_.takeSpace();
        const bool doubleQuoted = in_.skip('"');
        const bool quoted = in_.skip('\'') || doubleQuoted;
        const std::string_view value = in_.takeUntil(quoted ? kQuotedDeclaredValueEnd : kBareDeclaredValueEnd);
        in_.skip('"');
        in_.skip('\'');
        return decoded(value);
    }

    void readStartTag() {
        in_.takeSpace();
        const std::string_view name = in_.takeUntil(kTagNameEnd);
        if (in_.atEnd()) return;
        if (current_) {
            current_ = &current_->newChild(name);
        } else {
            current_ = &root_;
            root_.setTag(name);
        }
        current_->attributes_ = AttributeSet(options_.attributes);

        bool isEmpty = skipSlash();
        while (!in_.atEnd() && !in_.skip('>')) {
            const std::string_view attributeName = in_.takeUntil(kAttributeNameEnd);
            in_.takeSpace();
            current_->appendAttribute(attributeName, in_.skip('=') ? decoded(readValue()) : "");
            isEmpty |= skipSlash();
        }
        if (isEmpty) closeElement();
    }

    bool skipSlash() {
        in_.takeSpace();
        if (!in_.skip('/')) return false;
        in_.takeSpace();
        return true;
    }

    std::string_view readValue() {
        in_.takeSpace();
        for (const char quote : {'"', '\''}) {
            if (!in_.skip(quote)) continue;
            const std::string_view value = in_.takeUntil(quote);
            in_.skip(quote);
            return value;
        }
        const std::string_view rest = in_.rest();
        const size_t length = kBareValueEnd.findIn(rest);
        const bool endsEmptyTag = length > 0 && rest.substr(length - 1).starts_with("/>");
        return in_.advance(endsEmptyTag ? length - 1 : length);
    }

    /// Every end tag closes the current element, whatever name it has.
    void readEndTag() {
        in_.takeUntil(kAngleBracket);
        in_.skip('>');
        if (!current_) return;
        if (!options_.trim && !current_->children_.empty()) {
            current_->content_ = std::string(trimmed(current_->content_));
            current_->contentWasSet_ = current_->hasContent();
        }
        closeElement();
    }

    void closeElement() {
        current_ = current_->parent_;
        rootClosed_ = !current_;
    }

    TextCursor in_;
    const XmlParseOptions options_;
    TreeNode& root_;
    TreeInfo& document_;
    TreeNode* current_ = nullptr;
    bool rootClosed_ = false;
    /// Once a search for "?>" has failed, no later "<?" repeats it.
    bool instructionEndRemains_ = true;
};

XmlHandle parseXmlSb(std::string_view text, XmlParseOptions options) {
    if (text.empty()) return {};
    XmlHandle root("empty");
    XmlParser(text, options, *root).parse();
    return root;
}

}  // namespace vantrel
