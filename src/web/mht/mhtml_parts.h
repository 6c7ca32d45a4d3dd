// What a fetched resource is, and the name its part carries.
#pragma once

#include <string>
#include <string_view>

#include "core/bytes.h"

namespace vantrel {

class LogBase;

struct ContentData {
    std::string contentType;
    bool isImage = false;
    bool isPdf = false;
    /// Left out of an archive without scripts.
    bool isScript = false;
};

/// By the first bytes, else by the URL's extension.
ContentData examineContentData(ByteView data, std::string_view url, bool scriptsKept, LogBase& log);
/// The last segment of the URL, with an extension that fits an image's type.
std::string generateMimeNameAttr(std::string_view contentType, std::string_view url);
/// An XML document that is not XHTML.
bool isXmlWithoutDoctype(std::string_view html);

}  // namespace vantrel
