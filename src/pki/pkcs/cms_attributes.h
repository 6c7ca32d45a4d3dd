// The attributes of a CMS signer as they are read, and how they are shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "asn1/der_reader.h"
#include "crypto/hash/hash_id.h"

namespace vantrel {

class CmsReport;
class LogBase;

struct CmsAttribute {
    std::string oid;
    /// The first value, as a whole element; empty when there is none.
    ByteView value;
};

/// From the content of a SET OF Attribute. Elements of another shape are passed over.
std::vector<CmsAttribute> readCmsAttributes(ByteView elements);
/// The value of the first attribute of the type; empty when there is none.
ByteView findAttributeValue(const std::vector<CmsAttribute>& attributes, std::string_view oid);
/// What a signature covers: the elements as a SET, not under the tag that they have in the message.
DigestValue digestOfAttributes(ByteView attributes, HashId hash);

/// The name under which reports know an attribute; empty for one that has none.
std::string_view attrOidToName(std::string_view oid);

/// The attribute's own place among the "authAttr" or "unauthAttr" of a signer.
CmsReport attributeReport(const CmsReport& signer, bool authenticated, std::string_view oid);
void processAuthAttr(const CmsAttribute& attribute, const CmsReport& report);
void processUnauthAttr(const CmsAttribute& attribute, const CmsReport& report);

/// Appends the types of one signer's signed attributes as JSON text.
[[nodiscard]] bool getSignedAttributes(int signerIndex, ByteView message, std::string& json, LogBase& log);

}  // namespace vantrel
