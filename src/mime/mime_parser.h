// MIME text to a tree of parts. The parser rejects nothing that is malformed: it recovers, and logs what it did.
#pragma once

#include "mime/mime_message.h"

namespace vantrel {

struct MimeParseOptions {
    /// The input came as text, so its line ends may be rewritten.
    bool textMode = false;
    /// The input is UTF-8, whatever charsets its parts name.
    bool isUtf8 = false;
    /// How deep the part already lies in its tree.
    int depth = 0;
};

/// Replaces the part. Fails only for more than 20 MB without the end of a header. A signed part keeps a copy of the
/// text that its signature covers, which the signed parts inside it share.
bool loadMimeComplete(MimeMessage2& part, std::string_view text, MimeParseOptions options, LogBase& log);
/// The same, but the signed parts keep views of `text` itself.
bool loadMimeComplete(MimeMessage2& part, const SharedBytes& text, MimeParseOptions options, LogBase& log);

/// Replaces the part with one made of a header text, a body in the header's transfer encoding, and ready sub-parts.
void loadFromParts(MimeMessage2& part, std::string_view headerText, std::string_view body,
                   std::vector<MimePartPtr> subParts, bool bodyIsUtf8, LogBase& log);

/// The boundary of a text that begins with a delimiter line instead of a header.
std::optional<std::string_view> detectHeaderlessMultipart(std::string_view text);

/// Which sub-part of a multipart/signed the signature covers: the first, unless that is the signature.
size_t signedContentIndex(const MimeMessage2& multipartSigned);

}  // namespace vantrel
