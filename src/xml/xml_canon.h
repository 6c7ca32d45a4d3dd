// Canonical XML 1.0 and 1.1 and Exclusive XML Canonicalization 1.0, in one pass over the text.
//
// Where the output begins below the document element, that element takes the xml: attributes it lacks from the
// nearest ancestor that has them: all of them in 1.0, only xml:lang and xml:space in 1.1, none in the exclusive form.
// Not done: 1.1 does not join the ancestors' xml:base values into that element (it takes none of them, and says so
// in the log), and an xml: attribute that only the DTD gives an ancestor is not inherited.
//
// Existing signatures depend on these departures from the recommendations:
// - literal tabs and line ends in attribute values become character references, not blanks;
// - a CR in text is dropped, and comments and end tags are copied as they stand;
// - the exclusive rules may leave out a rebound prefix, and do not filter the prefix "xml";
// - xmlns="" on the document element is written.
#pragma once

#include "xml/xml_dtd.h"

namespace vantrel {

/// kInclusive11 follows Canonical XML 1.1, kExclusive the exclusive form, and the others Canonical XML 1.0.
enum class XmlCanonAlgorithm { kInclusive = 1, kExclusive, kInclusive11, kInclusive20, kBase64 };

struct XmlCanon {
    /// Appends the canonical form of the element whose Id is `fragmentId`, or of the one whose "<" is at
    /// `startOffset`, or, when they are empty and 0, of the whole document. A failure may leave a part in `out`.
    [[nodiscard]] bool xmlCanonicalize(std::string_view xml, std::string_view fragmentId, size_t startOffset,
                                       std::string& out, LogBase& log);

    XmlCanonAlgorithm algorithm = XmlCanonAlgorithm::kExclusive;
    bool withComments = false;
    /// False drops the processing instructions outside the document element.
    bool processPis = true;
    /// Sorts attributes by their qualified names alone, as some signers do.
    bool qnameAttrSort = false;
    /// False leaves out the declarations that the element at which the output begins inherits from its ancestors.
    bool emitInheritedNamespaces = true;
    /// The InclusiveNamespaces prefix list of the exclusive algorithm.
    std::vector<std::string> inclusivePrefixes;

    /// With any fragment id, selects the element with authenticate="true" that `authenticateIndex` counts to, from 0.
    /// A call with an index beyond the last such element fails without a message.
    bool authenticateMode = false;
    int authenticateIndex = 0;

    /// Keeps the declarations of every text that this object has read.
    _vnXmlDtd dtd;
};

}  // namespace vantrel
