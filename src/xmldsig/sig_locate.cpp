/*
 * Finds XML signatures by scanning the text once and noting byte offsets, without building a tree.
 * XmlSigLocate keeps a stack of the signatures now open, notes where their parts start at start
 * tags, fills in lengths at end tags, and stops when a matching signature closes. Two smaller
 * handlers copy the text without its signatures and list the spans of signatures; both ask
 * NamespaceScope about the namespace, whereas XmlSigLocate goes by local names. In each handler
 * self-closing elements leave the depth and the stacks untouched, so starts and ends stay paired.
 */
#include "xmldsig/sig_locate.h"

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "xml/xml_dtd.h"

namespace vantrel {
namespace {

// Offset 0 can stand for "absent" for any part inside a signature, because the signature's own
// start tag comes before it.
constexpr size_t kNotFound = 0;

/// The namespace declarations in scope while a scan passes through the elements.
class NamespaceScope {
public:
    // The count before the element is saved even if it declares nothing, so that each close has a
    // level to undo. With 2 declarations in scope and 3 new ones, level 2 is saved, the list grows
    // to 5, and close cuts it back to 2.
    void open(const _vnXmlContext& declared) {
        levels_.push_back(declarations_.size());
        declarations_.insert(declarations_.end(), declared.declarations.begin(), declared.declarations.end());
    }

    void close() {
        // An end tag without a recorded start changes nothing.
        if (levels_.empty()) return;
        declarations_.resize(levels_.back());
        levels_.pop_back();
    }

    /// Whether the element's name is in an XML signature namespace, by its own declarations or those around it.
    bool inDsigNamespace(const XmlElementTag& tag) const {
        // A name without a colon gets the empty prefix, which looks up the default namespace.
        const size_t colon = tag.name.find(':');
        const std::string_view prefix =
            colon == std::string_view::npos ? std::string_view() : tag.name.substr(0, colon);
        if (const _vnXmlNamespace* own = tag.context.findNsByPrefix(prefix)) return isDsig(own->uri);
        // Searching backwards makes the innermost declaration win, and the first hit decides even
        // if it says no: a ds prefix rebound to another namespace further in hides the outer one.
        for (auto declaration = declarations_.rbegin(); declaration != declarations_.rend(); ++declaration) {
            if (declaration->prefix == prefix) return isDsig(declaration->uri);
        }
        return false;
    }

private:
    static bool isDsig(std::string_view uri) { return containsSubstring(uri, "xmldsig"); }

    std::vector<_vnXmlNamespace> declarations_;
    std::vector<size_t> levels_;
};

/// Copies everything but the signature elements.
class XmlSigRemoval final : public _vnXmlSax {
private:
    bool startElement(size_t, const XmlElementTag& tag, LogBase&) override {
        if (tag.isEmpty) return true;
        namespaces_.open(tag.context);
        ++depth_;
        // Only the outermost signature is tracked, so one nested inside it cannot switch copying
        // back on early.
        if (!inSignature_ && startsSignature(tag)) {
            signatureDepth_ = depth_;
            inSignature_ = true;
            copyMode = false;
        }
        return true;
    }

    bool endElement(size_t, size_t, LogBase&) override {
        namespaces_.close();
        if (depth_ > 0) --depth_;
        // depth_ has already been lowered, so it falls below signatureDepth_ only at the
        // signature's own end tag. For a Signature at depth 2, a child's end goes from 3 to 2 and
        // copying stays off; its own end goes to 1 and copying resumes.
        if (inSignature_ && depth_ < signatureDepth_) {
            copyMode = true;
            inSignature_ = false;
            signatureDepth_ = 0;
        }
        return true;
    }

    bool startsSignature(const XmlElementTag& tag) const {
        // An element of another namespace that is merely named Signature is signed content.
        if (tag.name == "Signature" || tag.name == "ds:Signature") return namespaces_.inDsigNamespace(tag);
        return tag.name.ends_with(":Signature") && tag.context.hasNsUriContaining("xmldsig");
    }

    NamespaceScope namespaces_;
    int depth_ = 0;
    bool inSignature_ = false;
    int signatureDepth_ = 0;
};

// The stack has an entry for each open element, not just for signatures, so that an end tag can be
// paired without looking at its name. A nested signature is listed before the one around it.
class SignatureSpans final : public _vnXmlSax {
public:
    std::vector<std::pair<size_t, size_t>> spans;

private:
    bool startElement(size_t start, const XmlElementTag& tag, LogBase&) override {
        if (tag.isEmpty) return true;
        namespaces_.open(tag.context);
        const bool signature = tagMatchesLocal(tag.name, "Signature") && namespaces_.inDsigNamespace(tag);
        // The marker is npos and not 0, because a signature that is the root element may start at
        // offset 0.
        open_.push_back(signature ? start : std::string_view::npos);
        return true;
    }

    bool endElement(size_t, size_t last, LogBase&) override {
        namespaces_.close();
        if (open_.empty()) return true;
        if (open_.back() != std::string_view::npos) spans.emplace_back(open_.back(), last + 1);
        open_.pop_back();
        return true;
    }

    NamespaceScope namespaces_;
    std::vector<size_t> open_;
};

}  // namespace

// The character before the local name must be a colon. In "ds:Signature" it is, at index 12 - 9 -
// 1 = 2; in "AuthSignature" index 3 holds 'h', so that name does not match.
bool tagMatchesLocal(std::string_view tag, std::string_view localName) {
    if (tag == localName) return true;
    return tag.size() > localName.size() && tag.ends_with(localName) && tag[tag.size() - localName.size() - 1] == ':';
}

// The other criterion is cleared so that one left from an earlier call cannot match. An empty id
// marks no signature, and the result is false.
bool XmlSigLocate::locateById(std::string_view id, std::string_view text, LogBase& log) {
    idToFind_ = id;
    digestToFind_.clear();
    return locate(text, log);
}

// The value must be given without whitespace, since only the text from the document is stripped
// before the comparison.
bool XmlSigLocate::locateByDigest(std::string_view digestValue, std::string_view text, LogBase& log) {
    digestToFind_ = digestValue;
    idToFind_.clear();
    return locate(text, log);
}

bool XmlSigLocate::locate(std::string_view text, LogBase& log) {
    // All scan state is reset, which lets one locator serve several searches. text_ is only a
    // view, so the text must outlive the scan.
    found = {};
    depth_ = 0;
    chunks_.clear();
    inDigestValue_ = false;
    text_ = text;
    _vnXmlDtd dtd;
    (void)saxParse(text, dtd, log);
    // Success is read from the recorded parts, because a match ends the parse early. signatureLen
    // is tested instead of signatureLoc, which is validly 0 when the signature opens the text.
    return found.signatureLen != kNotFound && found.signedInfoLoc != kNotFound && found.signedInfoLen != kNotFound &&
           !found.extraSignedInfo;
}

void XmlSigLocate::noteEmptyContainer(size_t start, const XmlElementTag& tag) {
    if (chunks_.empty() || !trackXades) return;
    SignatureParts& parts = chunks_.back().parts;
    const auto note = [&](std::string_view name, size_t& loc, bool& empty) {
        // Only the first position is kept, and a container already seen with content is not
        // replaced by a later empty one.
        if (loc == kNotFound && tagMatchesLocal(tag.name, name)) {
            loc = start;
            empty = true;
        }
    };
    note("QualifyingProperties", parts.qualifyingPropertiesLoc, parts.qualifyingPropertiesIsEmpty);
    note("UnsignedProperties", parts.unsignedPropertiesLoc, parts.unsignedPropertiesIsEmpty);
    note("UnsignedSignatureProperties", parts.unsignedSignaturePropertiesLoc, parts.unsignedSignaturePropertiesIsEmpty);
    if (depth_ == chunks_.back().depth + 1) note("Object", parts.objectLoc, parts.objectIsEmpty);
}

// During this call depth_ is the number of elements open around the tag; it is raised only at the
// end. For a Signature at depth 1, a direct child arrives with depth_ 2, while a SignedInfo nested
// inside an Object arrives with 3 and is ignored.
bool XmlSigLocate::startElement(size_t start, const XmlElementTag& tag, LogBase&) {
    inDigestValue_ = false;
    if (tag.isEmpty) {
        noteEmptyContainer(start, tag);
        return true;
    }
    const std::string_view name = tag.name;
    // This points into chunks_, and the push_back for a new signature may move the elements, so it
    // must not be used after that call.
    Chunk* const open = chunks_.empty() ? nullptr : &chunks_.back();
    const bool directChild = open && depth_ == open->depth + 1;
    if (tagMatchesLocal(name, "Signature") || tagMatchesLocal(name, "AuthSignature")) {
        Chunk chunk;
        chunk.depth = depth_;
        chunk.parts.signatureLoc = start;
        if (!idToFind_.empty()) {
            for (const XmlRawAttribute& attribute : tag.attributes) {
                if (attribute.name == "Id" && attribute.value == idToFind_) chunk.matched = true;
            }
        }
        chunks_.push_back(std::move(chunk));
    } else if (tagMatchesLocal(name, "SignedInfo")) {
        // Only the SignedInfo that stands directly in the signature is the one that is signed.
        if (directChild && open->signedInfoDepth >= 0) open->parts.extraSignedInfo = true;
        // This test has to follow the one above, or the first SignedInfo would count as its own
        // duplicate. signedInfoDepth stays set after the element closes, which is how a later
        // sibling is noticed.
        if (directChild && open->signedInfoDepth < 0) {
            open->parts.signedInfoLoc = start;
            open->signedInfoDepth = depth_;
        }
    } else if (tagMatchesLocal(name, "DigestValue")) {
        inDigestValue_ = true;
    } else if (tagMatchesLocal(name, "Object")) {
        // The last direct Object wins. Its length is put back to 0 because endElement fills in a
        // length only while it is still 0.
        if (directChild) {
            open->parts.objectLoc = start;
            open->parts.objectLen = 0;
            open->parts.objectIsEmpty = false;
            open->objectDepth = depth_;
        }
    } else if (tagMatchesLocal(name, "KeyInfo")) {
        if (directChild) {
            open->parts.keyInfoLoc = start;
            open->keyInfoDepth = depth_;
        }
    } else if (tagMatchesLocal(name, "SignatureValue")) {
        if (directChild) open->parts.signatureValueLoc = start;
    } else if (trackXades && open) {
        SignatureParts& parts = open->parts;
        if (tagMatchesLocal(name, "QualifyingProperties")) {
            parts.qualifyingPropertiesLoc = start;
        } else if (tagMatchesLocal(name, "UnsignedProperties")) {
            parts.unsignedPropertiesLoc = start;
        } else if (tagMatchesLocal(name, "UnsignedSignatureProperties")) {
            parts.unsignedSignaturePropertiesLoc = start;
        } else if (tagMatchesLocal(name, "SignedProperties")) {
            parts.signedPropertiesLoc = start;
            open->signedPropertiesDepth = depth_;
        }
    }
    ++depth_;
    return true;
}

bool XmlSigLocate::textNode(size_t, std::string_view text, LogBase& log) {
    if (digestToFind_.empty() || !inDigestValue_) return true;
    std::string value(text);
    // Base64 may be wrapped over several lines, so "abcd\n efg=" has to equal "abcdefg=".
    std::erase_if(value, [](char c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; });
    if (value != digestToFind_) return true;
    if (chunks_.empty()) return log.fail("Did not find XML signature chunk.");
    // The innermost open signature is the one marked; a match in a nested signature does not carry
    // over to the outer one.
    chunks_.back().matched = true;
    return true;
}

bool XmlSigLocate::endElement(size_t start, size_t last, LogBase&) {
    inDigestValue_ = false;
    // Lowering the depth first gives the value it had at the matching start tag, so it can be
    // compared directly with the depths stored there.
    if (depth_ > 0) --depth_;
    if (chunks_.empty()) return true;
    Chunk& chunk = chunks_.back();
    // Skips the "</" and stops before the '>': for "</Object>" at 100 to 108 this takes 6
    // characters from 102. Trimming allows for a space before the '>'.
    const std::string_view name = trimmed(text_.substr(start + 2, last - start - 2));
    const auto close = [&](size_t loc, int depth, std::string_view localName, size_t& length) {
        // The depth must agree as well as the name, so a deeper element of the same name cannot
        // end the part early.
        if (loc != kNotFound && depth == depth_ && length == 0 && tagMatchesLocal(name, localName)) {
            length = last - loc + 1;
        }
    };
    SignatureParts& parts = chunk.parts;
    close(parts.objectLoc, chunk.objectDepth, "Object", parts.objectLen);
    close(parts.keyInfoLoc, chunk.keyInfoDepth, "KeyInfo", parts.keyInfoLen);
    close(parts.signedInfoLoc, chunk.signedInfoDepth, "SignedInfo", parts.signedInfoLen);
    close(parts.signedPropertiesLoc, chunk.signedPropertiesDepth, "SignedProperties", parts.signedPropertiesLen);
    if (depth_ != chunk.depth) return true;
    const bool matched = chunk.matched;
    parts.signatureLen = last - parts.signatureLoc + 1;
    // Copied before pop_back, which destroys the chunk that parts and chunk refer to.
    SignatureParts result = parts;
    chunks_.pop_back();
    if (!matched) return true;
    found = result;
    // Returning false stops the scan, so what follows the match is not read.
    return false;
}

bool removeSignatures(std::string_view text, std::string& out, LogBase& log) {
    XmlSigRemoval removal;
    // The text must not be a view of out, which is emptied before the scan reads anything.
    out.clear();
    out.reserve(text.size());
    removal.copyMode = true;
    removal.copyOutput = &out;
    _vnXmlDtd dtd;
    (void)removal.saxParse(text, dtd, log);
    removal.copyOutput = nullptr;
    return true;
}

std::vector<std::pair<size_t, size_t>> signatureSpans(std::string_view text, LogBase& log) {
    SignatureSpans scan;
    _vnXmlDtd dtd;
    (void)scan.saxParse(text, dtd, log);
    // A member is not moved implicitly on return, so the move is spelled out to avoid copying the
    // list.
    return std::move(scan.spans);
}

}  // namespace vantrel
