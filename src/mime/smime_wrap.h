// The parts that carry CMS signatures and envelopes (RFC 8551).
#pragma once

#include "mime/mime_message.h"

namespace vantrel {

/// Makes the part the carrier of opaque CMS data of an smime-type such as "signed-data". Fields other than the content
/// fields stay. `useXPkcs7` chooses the older type names, which begin with "x-".
void setPkcs7MimeContent(MimeMessage2& part, DataBuffer der, std::string_view smimeType, bool useXPkcs7, LogBase& log);

struct DetachedSignature {
    std::string_view signedText;
    ByteView der;
    std::string_view micalg;
};

/// Replaces the part with a multipart/signed.
void buildMultipartSigned(MimeMessage2& part, const DetachedSignature& signature, bool useXPkcs7, LogBase& log);

}  // namespace vantrel
