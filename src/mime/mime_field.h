// One header field of a MIME entity, an e-mail or an HTTP message.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

class LogBase;
class TreeNode;

struct MimeControl {
    /// An HTTP header: its fields are not encoded or folded, and none is an address or attribute list.
    bool raw = false;
};

/// The value is UTF-8, unfolded and trimmed, with its encoded words decoded except in address fields. Neither the name
/// nor the value ever holds a CR or an LF, so nothing that a caller sets can start another field.
class MimeField {
public:
    enum class Kind { text, attributes, addresses };

    MimeField(std::string_view name, std::string_view value, MimeControl control, LogBase& log);

    const std::string& name() const { return name_; }
    const std::string& value() const { return value_; }
    Kind kind() const { return kind_; }
    /// Ignores case.
    bool nameEquals(std::string_view name) const;
    /// Content-Type, Content-Disposition or Content-Transfer-Encoding: the fields that belong with a body.
    bool isContentField() const;
    size_t getEstimatedSize() const;
    /// Gives the number of replacements.
    size_t replaceInValue(std::string_view find, std::string_view replacement);

    /// "Name: value", encoded (RFC 2047) for the code page and folded, without a final line break.
    std::string emitMfEncoded(int codePage, LogBase& log) const;
    /// Appends the value alone. Folding counts what `out` already holds.
    void emitMfEncodedValue(std::string& out, int codePage, LogBase& log) const;
    /// Adds an element named after the field.
    void mimeFieldToXml(TreeNode& parent, int codePage, LogBase& log) const;

    bool allowFolding = true;
    bool allowEncoding = true;

private:
    void classify(MimeControl control);

    std::string name_;
    std::string value_;
    Kind kind_ = Kind::text;
};

/// Unfolds a value.
void removeLineBreaks(std::string& text);
/// A copy without CR and LF, which would start a new header field or request.
std::string withoutLineBreaks(std::string_view text);
/// Whether the text has the "?B?" or "?Q?" of an encoded word, in either case.
bool hasEncodedWordMarker(std::string_view text);

/// What stands for '*' in the name of an XML attribute.
inline constexpr std::string_view kXmlAsterisk = "__ASTERISK__";

/// How many addresses the XML form of a field lists.
enum class XmlAddresses { none, one, many };
XmlAddresses xmlAddressesOfField(std::string_view name);

}  // namespace vantrel
