// The character string types of ASN.1, to and from UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "asn1/asn_header.h"
#include "core/data_buffer.h"

namespace vantrel {

/// One of "utf8", "ia5", "printable", "visible", "numeric", "t61", "bmp" and "universal".
std::optional<AsnTag> asnStringTypeByName(std::string_view name);

/// The content octets for a string of the type. Characters that the type cannot hold are left out; a type that is
/// no string gets the UTF-8 bytes.
DataBuffer encodeAsnString(AsnTag type, std::string_view utf8);
/// The reverse, by the tag's number alone. An IA5String is read as ANSI text.
std::string decodeAsnString(AsnTag type, ByteView content);

/// The text of a string in a name, a certificate or the XML form. A T61String is read as ANSI text, which is what
/// issuers put there. A zero and whatever is not a character become U+FFFD, so that no part of a name can hide.
std::string asnDisplayText(AsnTag type, ByteView content);

/// The content of a UTCTime: `text`, or the current time when that is too short to be a time.
std::string utcTimeOrNow(std::string_view text);

}  // namespace vantrel
