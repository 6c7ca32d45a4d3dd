/*
 * Writes the canonical form of a document, or of one element in it, in a single forward pass that
 * builds no tree. xmlCanonicalize runs one CanonWalk, which goes through the top-level items and,
 * within an element, alternates between text and markup until no element is open. The input is
 * read to its end even when one subtree is wanted: writing_ decides what reaches the output, while
 * namespaces, xml: attributes and DTD declarations are followed outside it too, because the
 * selected element may depend on them. An error outside the selection therefore still fails the
 * call.
 */
#include "xml/xml_canon.h"

#include <algorithm>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/xml_escape.h"
#include "xml/canon_namespaces.h"

namespace vantrel {
namespace {

// The ">" is special in text only; an attribute value keeps it as it stands.
constexpr ByteSet kSpecialInText{"<&>\r"};
constexpr ByteSet kSpecialInValue{"&\"\t\r\n"};

// Serves the verbose log only; the default case covers kInclusive.
std::string_view nameOf(XmlCanonAlgorithm algorithm) {
    switch (algorithm) {
        case XmlCanonAlgorithm::kExclusive: return "XML_CANON_EXCL_C14N";
        case XmlCanonAlgorithm::kInclusive11: return "XML_CANON_C14N11";
        case XmlCanonAlgorithm::kInclusive20: return "XML_CANON_C14N20";
        case XmlCanonAlgorithm::kBase64: return "XML_CANON_BASE64";
        default: return "XML_CANON_C14N";
    }
}

/// Leaves one blank between the target and the data, and none before an empty data part.
std::string normalisedInstruction(std::string_view instruction) {
    const size_t targetEnd = instruction.find_first_of(" \t");
    if (targetEnd == instruction.npos) return std::string(instruction);
    const std::string_view data = trimmedLeft(instruction.substr(targetEnd), " \t");
    // The instruction still carries its closing "?>", so data equal to that is an empty data part.
    return std::string(instruction.substr(0, targetEnd)).append(data == "?>" ? "" : " ").append(data);
}

// The prefixes also take in IDREFS and NMTOKENS. An attribute without a recorded type gives an
// empty `type`, hence false, and its value is not trimmed.
bool isNormalisedType(std::string_view type) {
    return type == "ID" || type.starts_with("IDREF") || type.starts_with("NMTOKEN");
}

// References to a blank become blanks before the trimming. Otherwise emitAttrValue would resolve
// them afterwards, and they would reach the output untrimmed.
std::string normalisedTokens(std::string_view rawValue) {
    std::string value(rawValue);
    replaceAllOccurances(value, "&#32;", " ");
    replaceAllOccurances(value, "&#x20;", " ");
    trim2(value);
    trimInsideSpaces(value);
    return value;
}

/// One call of xmlCanonicalize.
class CanonWalk {
public:
    CanonWalk(XmlCanon& settings, std::string_view xml, std::string_view fragmentId, size_t startOffset,
              std::string& out, LogBase& log)
        : settings_(settings),
          in_(xml),
          fragmentId_(fragmentId),
          startOffset_(startOffset),
          wholeDocument_(fragmentId.empty() && startOffset == 0),
          out_(out),
          log_(log) {}

    bool run() {
        for (in_.takeUntil('<'); !in_.atEnd(); in_.takeUntil('<')) {
            // closeElement switches writing off after the document element too, so it is set
            // afresh for the comments and instructions that may follow.
            writing_ = wholeDocument_;
            const size_t lengthBefore = out_.size();
            if (!passTopLevelItem()) return false;
            // Items that write nothing, such as a DOCTYPE or a dropped comment, leave no empty
            // line. The newline after the last item is trimmed by xmlCanonicalize.
            if (out_.size() > lengthBefore) out_ += '\n';
        }
        return true;
    }

private:
    bool passTopLevelItem() {
        // This test must come before the general one for "<?", or the XML declaration would be
        // written like an instruction.
        if (in_.at("<?xml ") || (in_.at("<?") && !settings_.processPis)) return skipXmlDecl(in_, log_);
        // The declarations land in settings_.dtd, where the elements that follow find their
        // default attributes, attribute types and entities.
        if (in_.at("<!DOCTYPE")) return settings_.dtd.loadDtd(in_, log_);
        if (in_.at("<?")) return passInstruction();
        if (in_.at("<!")) return passComment("Expected an XML comment.");
        return canonicalizeDocTree();
    }

    // The start tag raises the depth to 1 and the loop runs until the matching end tag brings it
    // back to 0. An empty document element is closed within passStartTag, so the loop does not run
    // at all.
    bool canonicalizeDocTree() {
        LogContextExitor context(log_, "canonicalizeDocTree");
        if (!passStartTag("Failed to capture initial doc node..")) return false;
        while (namespaces_.depth() > 0) {
            if (!emitTextNode()) return log_.fail("Error emitting text node.");
            if (in_.atEnd()) break;
            if (!passInnerMarkup()) return false;
        }
        return true;
    }

    bool passInnerMarkup() {
        if (in_.at("</")) return passEndTag();
        if (in_.at("<!")) return passComment("Expected an XML comment..");
        // The white space after "<?xml" is required so that targets that merely begin with xml,
        // such as xml-stylesheet, are treated as instructions.
        if (in_.at("<?xml") && kXmlSpace.skipIn(in_.rest().substr(5)) > 0) return skipInnerXmlDecl();
        if (in_.at("<?")) return passInstruction();
        return passStartTag("Failed to capture inner element node.");
    }

    /// A whole document was pasted into this one.
    bool skipInnerXmlDecl() {
        in_.skipPast("?>");
        in_.takeSpace();
        return !in_.atEnd() || log_.fail("Failed to capture inner element node..");
    }

    bool passInstruction() {
        const std::optional<std::string> instruction = capturePi(in_, log_);
        if (instruction) write(normalisedInstruction(*instruction));
        return instruction.has_value();
    }

    // CDATA sections do not get here from within an element, because emitTextNode consumes them as
    // text. A comment is checked even when it is not written.
    bool passComment(std::string_view complaint) {
        if (!in_.at("<!-")) return log_.fail(complaint);
        const std::optional<std::string_view> comment = captureComment(in_, log_);
        if (comment && settings_.withComments) write(*comment);
        return comment.has_value();
    }

    bool passStartTag(std::string_view complaint) {
        // Taken before the tag is consumed, so it is the position of the "<", which startOffset_
        // is compared with.
        const size_t offset = in_.offset();
        if (!captureElementTag(in_, tag_, log_)) return log_.fail(complaint);
        if (!namespaces_.openElement(tag_.context)) return log_.fail("Too many namespace declarations in scope.");
        if (!writing_ && startsOutput(offset)) {
            writing_ = true;
            // openElement has already counted this element, hence the 1 taken off. For a child of
            // the document element the depth is 2 and outputDepth_ becomes 1; writing ends when
            // closing brings the depth back to 1.
            outputDepth_ = namespaces_.depth() - 1;
            if (settings_.emitInheritedNamespaces) namespaces_.pullAncestorNamespaces();
            atOutputStart_ = true;
        } else if (!writing_) {
            // Reached only by elements outside the output. Those that are still open when the
            // output begins are the ancestors it inherits from.
            noteXmlAttributes();
        }
        if (writing_ && !emitOpenTag()) return false;
        atOutputStart_ = false;
        if (tag_.isEmpty) {
            // An empty element is written as a start and an end tag. This has to precede
            // closeElement, which may switch writing off.
            if (writing_) out_.append("</").append(tag_.name).append(">");
            closeElement();
        }
        return true;
    }

    bool passEndTag() {
        const std::string_view start = in_.rest();
        in_.skipPast(">");
        // Written before closeElement for the same reason: the end tag of the selected element is
        // still part of the output.
        write(in_.takenSince(start));
        closeElement();
        return true;
    }

    void closeElement() {
        namespaces_.closeElement();
        // Entries carry the depth of their own element, so those of the element just closed lie
        // deeper than the new depth and are removed.
        while (!xmlAttributesAbove_.empty() && xmlAttributesAbove_.back().depth > namespaces_.depth()) {
            xmlAttributesAbove_.pop_back();
        }
        if (!writing_ || namespaces_.depth() != outputDepth_) return;
        writing_ = false;
        subtreeWritten_ = true;
        // startsOutput accepts any offset at or beyond startOffset_, so without this reset each
        // later element would start the output again.
        startOffset_ = 0;
    }

    // Called once the element is open, so a depth of 1 means the document element. When a fragment
    // id is given, that element can be selected by its attributes but not by the offset.
    bool startsOutput(size_t offset) {
        // In authenticate mode no second subtree is written.
        if (settings_.authenticateMode && subtreeWritten_) return false;
        if (!fragmentId_.empty()) {
            if (isFragmentStart()) return true;
            if (namespaces_.depth() == 1) return false;
        }
        // The first start tag at or after the offset qualifies: with offset 40 and tags at 10, 38
        // and 45, output begins at 45.
        return startOffset_ != 0 && offset >= startOffset_;
    }

    bool isFragmentStart() {
        if (!settings_.authenticateMode) return tagHas("id", fragmentId_) || tagHas("AssertionID", fragmentId_);
        // The counter moves only for elements with authenticate="true". With index 1, the first
        // compares 0 and is passed over, the second compares 1 and is taken.
        return tagHas("authenticate", "true") && authenticateSkipped_++ >= settings_.authenticateIndex;
    }

    // Any prefix and any case of the name match, so wsu:Id counts as id. The value is compared
    // exactly and as written, with its references unresolved.
    bool tagHas(std::string_view localName, std::string_view rawValue) const {
        return std::ranges::any_of(tag_.attributes, [&](const XmlRawAttribute& attribute) {
            return attribute.value == rawValue && equalsIgnoreCase(xmlLocalNameOf(attribute.name), localName);
        });
    }

    bool emitOpenTag() {
        out_.append("<").append(tag_.name);
        // Defaults are added before inheritance, so an xml: attribute supplied by the DTD counts
        // as present and is not taken from an ancestor. Sorting must follow both.
        if (!emitNamespaceNodes() || !settings_.dtd.getDefaultAttrs(tag_.name, tag_.attributes, log_)) return false;
        if (atOutputStart_) inheritXmlAttributes();
        sortAttributes();
        for (const auto& [name, value] : tag_.attributes) {
            out_.append(" ").append(name);
            const bool normalise = isNormalisedType(settings_.dtd.attributeType(tag_.name, name));
            if (!(normalise ? emitAttrValue(normalisedTokens(value)) : emitAttrValue(value))) return false;
        }
        out_ += '>';
        return true;
    }

    /// Remembers the xml: attributes of an element above the output, which the element where it begins may inherit.
    void noteXmlAttributes() {
        for (const XmlRawAttribute& attribute : tag_.attributes) {
            if (attribute.name.starts_with("xml:")) xmlAttributesAbove_.push_back({namespaces_.depth(), attribute});
        }
    }

    /// The element where the output begins takes the nearest ancestor's value of each xml: attribute it lacks.
    /// Canonical XML 1.1 passes on only xml:lang and xml:space; the exclusive form passes on none.
    void inheritXmlAttributes() {
        const XmlCanonAlgorithm algorithm = settings_.algorithm;
        if (algorithm == XmlCanonAlgorithm::kExclusive) return;
        bool baseNoted = false;
        // Goes from the nearest ancestor outwards. Once a value has been added, the same name
        // farther out counts as present: with "en" on the outer and "de" on the inner ancestor,
        // xml:lang becomes "de".
        for (auto above = xmlAttributesAbove_.rbegin(); above != xmlAttributesAbove_.rend(); ++above) {
            const std::string_view name = above->attribute.name;
            if (algorithm == XmlCanonAlgorithm::kInclusive11 && name == "xml:base" && !baseNoted) {
                log_.LogInfo(
                    "The xml:base of an element above the output is not joined into the element where it begins.");
                baseNoted = true;
            }
            if (algorithm == XmlCanonAlgorithm::kInclusive11 && name != "xml:lang" && name != "xml:space") continue;
            const auto present = [&](const XmlRawAttribute& attribute) { return attribute.name == name; };
            if (std::ranges::none_of(tag_.attributes, present)) tag_.attributes.push_back(above->attribute);
        }
    }

    bool emitNamespaceNodes() {
        const bool exclusive = settings_.algorithm == XmlCanonAlgorithm::kExclusive;
        const std::vector<_vnXmlNamespace> declarations =
            exclusive ? namespaces_.renderExclusive(tag_, settings_.inclusivePrefixes) : namespaces_.renderInclusive();
        for (const auto& [prefix, uri] : declarations) {
            out_.append(prefix.empty() ? " xmlns" : " xmlns:").append(prefix);
            // The URI is written by the same routine as attribute values, so its references are
            // resolved and its special characters escaped alike.
            if (!emitAttrValue(uri)) return false;
        }
        return true;
    }

    // The usual order is by namespace URI, then local name, so unprefixed attributes come first.
    // If a is bound to urn:2 and b to urn:1, b:x precedes a:x; qnameAttrSort would put a:x first.
    void sortAttributes() {
        if (tag_.attributes.size() < 2) return;
        if (settings_.qnameAttrSort) {
            std::ranges::stable_sort(tag_.attributes, {}, &XmlRawAttribute::name);
            return;
        }
        // Each key is found once: finding a namespace looks through every declaration in scope.
        using Keyed = std::pair<std::pair<std::string_view, std::string_view>, XmlRawAttribute>;
        std::vector<Keyed> keyed;
        keyed.reserve(tag_.attributes.size());
        for (const XmlRawAttribute& attribute : tag_.attributes) {
            const std::string_view name = attribute.name;
            // An attribute without a prefix is in no namespace, whatever the default one is.
            const std::string_view uri = containsChar(name, ':') ? namespaces_.uriOf(xmlPrefixOf(name)) : "";
            keyed.push_back({{uri, xmlLocalNameOf(name)}, attribute});
        }
        std::ranges::stable_sort(keyed, {}, &Keyed::first);
        for (size_t index = 0; index < keyed.size(); ++index) tag_.attributes[index] = keyed[index].second;
    }

    /// Writes `="value"`.
    bool emitAttrValue(std::string_view rawValue) {
        out_ += "=\"";
        TextCursor value(rawValue);
        // Ordinary runs are copied whole and the loop stops only at special bytes; the step
        // expression also writes the run after the last of them.
        for (out_ += value.takeUntil(kSpecialInValue); !value.atEnd(); out_ += value.takeUntil(kSpecialInValue)) {
            if (!value.at('&')) {
                appendEscapedValue(out_, value.advance(1));
            } else if (!settings_.dtd.emitEntityRef(value, XmlPlace::kAttributeValue, out_, log_)) {
                return false;
            }
        }
        out_ += '"';
        return true;
    }

    // Consumes text, references and CDATA sections as one run, and stops at other markup or at the
    // end of the input.
    bool emitTextNode() {
        while (true) {
            write(in_.takeUntil(kSpecialInText));
            if (in_.at('&')) {
                // A reference that cannot be resolved is an error outside the selection too.
                std::string unwanted;
                if (!settings_.dtd.emitEntityRef(in_, XmlPlace::kText, writing_ ? out_ : unwanted, log_)) return false;
            } else if (in_.skip('>')) {
                write("&gt;");
            } else if (in_.skip(kCdataStart)) {
                emitCdata(in_.takeUntil(kCdataEnd));
                in_.skip(kCdataEnd);
            } else if (!in_.skip('\r')) {
                // A CR is skipped without being written and the loop goes on; if there is none,
                // the cursor is at markup or at the end.
                return true;
            }
        }
    }

    // The section's content is written as ordinary escaped text, without the CDATA delimiters and,
    // as elsewhere in text, without CRs.
    void emitCdata(std::string_view section) {
        if (!writing_) return;
        std::string text(section);
        std::erase(text, '\r');
        appendXmlEscaped(out_, text);
    }

    // Code that appends to out_ directly has to check writing_ itself, as emitCdata and
    // passStartTag do.
    void write(std::string_view bytes) {
        if (writing_) out_ += bytes;
    }

    XmlCanon& settings_;
    TextCursor in_;
    const std::string_view fragmentId_;
    size_t startOffset_;
    // Fixed at construction: closeElement later sets startOffset_ to 0, which would make a call by
    // offset look like one for the whole document.
    const bool wholeDocument_;
    std::string& out_;
    LogBase& log_;

    XmlElementTag tag_;
    CanonNamespaces namespaces_;
    bool writing_ = false;
    /// The number of elements that are open around the subtree being written.
    size_t outputDepth_ = 0;
    bool subtreeWritten_ = false;
    int authenticateSkipped_ = 0;
    /// The tag being written is the first of the output.
    bool atOutputStart_ = false;
    struct XmlAttributeAbove {
        size_t depth;
        XmlRawAttribute attribute;
    };
    /// The xml: attributes of the open elements above the output, outermost first.
    std::vector<XmlAttributeAbove> xmlAttributesAbove_;
};

}  // namespace

bool XmlCanon::xmlCanonicalize(std::string_view xml, std::string_view fragmentId, size_t startOffset, std::string& out,
                               LogBase& log) {
    LogContextExitor context(log, "xmlCanonicalize");
    if (log.verbose()) log.LogInfo(nameOf(algorithm));
    // `out` may already hold text, so success is judged by growth and not by whether it is empty.
    const size_t lengthBefore = out.size();
    fragmentId = trimmed(fragmentId);
    dtd.resetExpansionCount();
    if (!CanonWalk(*this, xml, fragmentId, startOffset, out, log).run()) return false;

    trimRight(out);
    if (out.size() > lengthBefore) return true;
    if (authenticateMode && authenticateIndex > 0) return false;
    // Without a fragment id, empty output is only noted in the log and counts as success, even if
    // an offset was given.
    if (fragmentId.empty()) {
        log.LogInfo("Output was empty.");
        return true;
    }
    log.LogError("Fragment Id was not found.");
    log.LogData("fragmentId", fragmentId);
    return false;
}

}  // namespace vantrel
