/*
 * Brings a header field into its stored form and gives it back as XML. The constructor cleans the
 * name, picks a kind, joins and decodes encoded words and unfolds the value; classify then has the
 * last word on the kind and on the two flags. The kind and flags steer the later encoding and
 * folding, which the XML output also goes through for fields that are neither addresses nor
 * attribute lists.
 */
#include "mime/mime_field.h"

#include "core/name_list.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "mime/email_address.h"
#include "text/charset/header_words.h"
#include "xml/tree_node.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;
// Bounds the search in combineStarQB: pieces 0 to 99 are joined and later ones stay where they
// are.
constexpr size_t kMaxContinuations = 100;

bool isAddressField(std::string_view name) {
    return equalsAnyIgnoreCase(name, {"to", "from", "cc", "bcc", "sender", "return-path", "resent-from", "reply-to",
                                      "resent-to", "resent-cc", "resent-bcc", "VNX-Bounce-Address"});
}

// Some mailers cut an encoded word into RFC 2231 continuations, which must be joined before it can be decoded.
void combineStarQB(std::string& value, std::string_view attribute) {
    // For the attribute filename, the value 'attachment; filename*0="=?utf-8?Q?ab";
    // filename*1="cd?="' becomes 'attachment; filename="=?utf-8?Q?abcd?="'. Pieces are cut out one
    // by one in index order, and the joined text goes where piece 0 stood.
    std::string joined;
    size_t place = npos;
    for (size_t index = 0; index < kMaxContinuations; ++index) {
        const std::string lead = std::string(attribute) + '*' + std::to_string(index) + "=\"";
        // The search begins at the first semicolon, so the main value is not touched; a value
        // without a semicolon ends the loop at once.
        size_t start = value.find(lead, value.find(';'));
        const size_t end = start == npos ? npos : value.find('"', start + lead.size());
        // A missing index or an unclosed quote ends the joining, and what was collected so far is
        // still put back.
        if (end == npos) break;
        joined.append(value, start + lead.size(), end - start - lead.size());
        if (index == 0) {
            place = start;
        } else if (const size_t separator = value.rfind(';', start); start >= place && separator >= place) {
            // The semicolon before a later piece goes with it, or an empty attribute would remain.
            // One that lies before the insertion point is kept, as it separates the joined
            // attribute.
            start = separator;
        }
        value.erase(start, end + 1 - start);
        // Cutting a piece that stood before the insertion point moves that point left, but not
        // past the start of the cut.
        if (start < place) place -= std::min(place - start, end + 1 - start);
    }
    if (place != npos) value.insert(place, std::string(attribute) + "=\"" + joined + '"');
}

void addAttributesToXml(std::string_view value, TreeNode& element) {
    const auto pieces = splitAndTrim(value, ';', {.quotes = true, .escapes = true});
    if (pieces.empty()) return;
    // The part before the first semicolon, such as "text/plain", becomes the content, and the rest
    // become attributes.
    element.setContent(pieces.front());
    for (const std::string_view piece : std::span(pieces).subspan(1)) {
        const auto [name, text] = splitAtEquals(piece, true);
        std::string xmlName(name);
        // Done before keepXmlNameChars, since '*' is not allowed in an XML name: "filename*"
        // becomes "filename__ASTERISK__".
        replaceAllOccurances(xmlName, "*", kXmlAsterisk);
        keepXmlNameChars(xmlName);
        if (containsChar(piece, '=') && !xmlName.empty()) element.appendAttribute(xmlName, std::string(text));
    }
}

}  // namespace

void removeLineBreaks(std::string& text) {
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
}

std::string withoutLineBreaks(std::string_view text) {
    std::string out(text);
    removeLineBreaks(out);
    return out;
}

bool hasEncodedWordMarker(std::string_view text) {
    // In "=?utf-8?B?SGk=?=" the '?' at index 7 is followed by 'B' and another '?', which settles
    // it. The leading "=?" is not required, so "a?b?" counts too.
    for (size_t at = text.find('?'); at != npos && at + 2 < text.size(); at = text.find('?', at + 1)) {
        if (text[at + 2] == '?' && containsChar("BbQq", text[at + 1])) return true;
    }
    return false;
}

// This list is not that of isAddressField: "resent-to" holds addresses yet gives none here, while
// "x-rcpt-to" gives many although its kind is not addresses.
XmlAddresses xmlAddressesOfField(std::string_view name) {
    if (equalsAnyIgnoreCase(name, {"to", "cc", "bcc", "x-rcpt-to"})) return XmlAddresses::many;
    return equalsAnyIgnoreCase(name, {"return-path", "vnx-bounce-address", "from", "sender", "reply-to"})
               ? XmlAddresses::one
               : XmlAddresses::none;
}

MimeField::MimeField(std::string_view name, std::string_view value, MimeControl control, LogBase& log)
    : allowFolding(!control.raw), allowEncoding(!control.raw), name_(trimmed(name)), value_(value) {
    removeLineBreaks(name_);
    // The name is trimmed beforehand, so only inner characters turn into dashes: " My Field "
    // becomes "My-Field".
    replaceAnyOf(name_, " <>\"'", '-');
    if (!control.raw && isAddressField(name_)) kind_ = Kind::addresses;

    if (hasEncodedWordMarker(value_)) {
        if (containsSubstring(value_, "name*0=")) {
            // "name*0=" is also found inside "filename*0=", so a second test tells the two apart.
            combineStarQB(value_, containsSubstring(value_, "filename*0=") ? "filename" : "name");
        }
        // Even a raw field must be encoded again on output once it came in encoded.
        allowEncoding = true;
        // Address fields stay encoded because a decoded name could hold a comma, which would then
        // look like the end of an address.
        if (kind_ != Kind::addresses) QB_DecodeToUtf8(value_, log);
    }
    // Must follow the decoding, since an encoded word can itself yield a CR or LF, as "=0D=0A"
    // does.
    removeLineBreaks(value_);
    classify(control);
    trim2(value_);
}

// Runs after the constructor has settled allowEncoding, which the second branch reads. User-Agent
// loses folding but may still be encoded.
void MimeField::classify(MimeControl control) {
    if (!control.raw && equalsAnyIgnoreCase(name_, {"content-type", "content-disposition", "content-location"})) {
        kind_ = Kind::attributes;
        replaceChar(value_, '\t', ' ');
    } else if (allowEncoding && equalsAnyIgnoreCase(name_, {"content-transfer-encoding", "received"})) {
        allowEncoding = allowFolding = false;
        replaceChar(value_, '\t', ' ');
    } else if (nameEquals("user-agent")) {
        allowFolding = false;
    }
}

bool MimeField::nameEquals(std::string_view name) const {
    return equalsIgnoreCase(name_, name);
}

bool MimeField::isContentField() const {
    return equalsAnyIgnoreCase(name_, {"content-type", "content-disposition", "content-transfer-encoding"});
}

size_t MimeField::getEstimatedSize() const {
    // Encoding and folding can make the written field longer, so this serves as a first
    // reservation and not as a limit.
    return name_.size() + value_.size() + std::string_view(": \r\n").size();
}

size_t MimeField::replaceInValue(std::string_view find, std::string_view replacement) {
    const size_t count = replaceAllOccurances(value_, find, replacement);
    // The replacement may bring in line breaks, which the value must not hold.
    removeLineBreaks(value_);
    return count;
}

void MimeField::mimeFieldToXml(TreeNode& parent, int codePage, LogBase& log) const {
    std::string tag = lowerAscii(name_);
    keepXmlNameChars(tag);
    if (tag.empty()) return;
    TreeNode& element = parent.newChild(tag);
    element.prefixTagStartingWithDigit();
    const XmlAddresses addresses = xmlAddressesOfField(name_);
    if (addresses == XmlAddresses::one) {
        // The element already exists at this point, so an address that cannot be read leaves it
        // empty.
        if (_vnEmailAddress address; address.loadSingleEmailAddr(value_, log)) address.addToXml(element);
    } else if (addresses == XmlAddresses::many) {
        std::vector<_vnEmailAddress> list;
        _vnEmailAddress::parseEmailAddressList(value_, list, log);
        for (const _vnEmailAddress& address : list) address.addToXml(element);
        // Keeps the text of a list in which no address was found.
        if (list.empty()) element.newChildWithContent("description", value_);
    } else if (nameEquals("content-type") || nameEquals("content-disposition")) {
        addAttributesToXml(value_, element);
    } else {
        // Starting from an empty string, folding counts columns from the value and not from the
        // field name.
        std::string encoded;
        emitMfEncodedValue(encoded, codePage, log);
        element.setContent(encoded);
    }
}

}  // namespace vantrel
