// Finding a signature in the document text by byte offsets, and copying the text without its signatures.
#pragma once

#include <string>
#include <vector>

#include "xml/xml_sax.h"

namespace vantrel {

/// Where the parts of one signature lie. An offset of 0 means that the part is absent.
struct SignatureParts {
    size_t signatureLoc = 0, signatureLen = 0;
    size_t signedInfoLoc = 0, signedInfoLen = 0;
    size_t signatureValueLoc = 0;
    size_t keyInfoLoc = 0, keyInfoLen = 0;
    size_t objectLoc = 0, objectLen = 0;
    bool objectIsEmpty = false;
    size_t qualifyingPropertiesLoc = 0, unsignedPropertiesLoc = 0, unsignedSignaturePropertiesLoc = 0;
    bool qualifyingPropertiesIsEmpty = false, unsignedPropertiesIsEmpty = false;
    bool unsignedSignaturePropertiesIsEmpty = false;
    size_t signedPropertiesLoc = 0, signedPropertiesLen = 0;
    /// More than one SignedInfo stands directly in the signature.
    bool extraSignedInfo = false;
};

/// Finds the signature with an Id, or the one that holds a DigestValue. Nested signatures are told apart by depth,
/// and the first one to close that matches ends the scan.
class XmlSigLocate final : public _vnXmlSax {
public:
    [[nodiscard]] bool locateById(std::string_view id, std::string_view text, LogBase& log);
    [[nodiscard]] bool locateByDigest(std::string_view digestValue, std::string_view text, LogBase& log);

    /// Also record the XAdES property containers.
    bool trackXades = false;
    SignatureParts found;

private:
    struct Chunk {
        int depth = 0;
        SignatureParts parts;
        int objectDepth = -1, signedInfoDepth = -1, keyInfoDepth = -1, signedPropertiesDepth = -1;
        bool matched = false;
    };

    bool locate(std::string_view text, LogBase& log);
    bool startElement(size_t start, const XmlElementTag& tag, LogBase& log) override;
    bool endElement(size_t start, size_t last, LogBase& log) override;
    bool textNode(size_t start, std::string_view text, LogBase& log) override;
    void noteEmptyContainer(size_t start, const XmlElementTag& tag);

    std::string idToFind_;
    std::string digestToFind_;
    std::string_view text_;
    int depth_ = 0;
    std::vector<Chunk> chunks_;
    bool inDigestValue_ = false;
};

/// Whether an element name is `localName`, with or without a prefix.
bool tagMatchesLocal(std::string_view tag, std::string_view localName);

/// The text without any signature element.
[[nodiscard]] bool removeSignatures(std::string_view text, std::string& out, LogBase& log);

/// Start and end (one past its '>') of every element named Signature in an XML signature namespace, in the order in
/// which they end.
std::vector<std::pair<size_t, size_t>> signatureSpans(std::string_view text, LogBase& log);

}  // namespace vantrel
