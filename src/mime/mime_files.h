// Files as the bodies of parts.
#pragma once

#include "mime/mime_message.h"

namespace vantrel {

/// The file becomes the body, with the type that its extension suggests and a transfer encoding that suits it.
[[nodiscard]] bool loadPartFromFile(MimeMessage2& part, std::string_view path, bool asAttachment, LogBase& log);

/// Saves every leaf that has a file name, under the last component of that name. Gives the paths that were written.
std::vector<std::string> saveBodiesToDir(const MimeMessage2& part, std::string_view directory, LogBase& log);

}  // namespace vantrel
