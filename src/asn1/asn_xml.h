// ASN.1 as XML, one element for each element: <sequence><int>05</int><oid>2.5.4.3</oid></sequence>.
// It is a form to show and to write by hand. The way back does not always give the same bytes (integers are read as
// unsigned, for one), so code that needs the structure uses DerReader.
#pragma once

#include <string>
#include <string_view>

#include "asn1/asn1.h"

namespace vantrel {

class TreeNode;

struct DerToXmlOptions {
    /// Otherwise the elements before a malformed header are still written.
    bool failOnBadHeader = false;
    /// Ignores what follows the first constructed element. Several elements are written inside one "sequence".
    bool firstConstructedOnly = true;
};

/// Replaces `xml`. The text has no declaration and no white space between elements.
[[nodiscard]] bool der_to_xml(ByteView der, DerToXmlOptions options, std::string& xml, LogBase& log);
/// Logs the indented XML under the tag "der_xml".
void logDerAsXml(ByteView der, LogBase& log);

/// Null for an element that stands for nothing; inside others, such elements are skipped.
Asn1Ptr asnFromXml(const TreeNode& element, LogBase& log);
/// Parses the text first, keeping the spaces at the ends of a value: they are part of it.
Asn1Ptr asnFromXmlText(std::string_view xml, LogBase& log);
/// These replace `der`.
[[nodiscard]] bool xml_to_der(const TreeNode& root, DataBuffer& der, LogBase& log);
[[nodiscard]] bool xmlTextToDer(std::string_view xml, DataBuffer& der, LogBase& log);

}  // namespace vantrel
