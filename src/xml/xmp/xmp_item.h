// One XMP packet of an image.
#pragma once

#include <string>
#include <vector>

#include "xml/xml_handle.h"

namespace vantrel {

class LogBase;

struct _vnXmpItem {
    /// Makes sure that `xml` is set.
    bool parseXmp(LogBase& log);
    /// Puts the document, in compact form, into the packet between its header and its padding. After a failure the
    /// packet can still be written as it stands.
    bool renderToXmpPacket(LogBase& log);

    /// Empty for a packet that the caller added, until it is first rendered.
    std::string packet;
    /// Stands nowhere until the packet is parsed.
    XmlHandle xml;
    bool removed = false;
    /// By the caller, and not found in the image. Such records follow all the others.
    bool added = false;
};

using XmpItems = std::vector<_vnXmpItem>;

/// A new document that holds no property.
XmlHandle newXmpDocument();

}  // namespace vantrel
