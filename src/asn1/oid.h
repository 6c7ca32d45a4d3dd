// Object identifiers. They travel through the library as dotted decimal text and are compared as text; these
// functions convert between that and the content octets of X.690 8.19. An arc may have up to 128 bits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/data_buffer.h"

namespace vantrel {

/// The dotted text; empty when the content holds no whole subidentifier, or one that is too wide.
std::string oidToString(ByteView content);
std::string relativeOidToString(ByteView content);

/// Whether the content ends with a whole subidentifier and none of them starts with the padding octet 80.
/// The texts above forgive both, and would let such an identifier pass for a shorter or another one.
bool isWellFormedOid(ByteView content);

/// The content octets of a dotted text of at least two arcs. White space around the arcs is allowed.
std::optional<DataBuffer> encodeOid(std::string_view dotted);

/// A name for logs, such as "PKCS7 SignedData"; empty for an identifier that has none.
std::string_view oidToPkcsTypeName(std::string_view oid);

}  // namespace vantrel
