// Reads and rewrites the marker segments of a JPEG file (ITU-T T.81, annex B). The image is never decoded.
#pragma once

#include <optional>

#include "core/data_buffer.h"
#include "xml/xmp/xmp_item.h"

namespace vantrel::Jpeg {

struct Info {
    int width = 0;
    int height = 0;
    int bitsPerComponent = 0;
    int numComponents = 0;
};

/// All zero for a file without a baseline, extended or progressive frame header.
std::optional<Info> getJpegInfo(ByteView image, LogBase& log);

/// Appends a record for each XMP packet, in file order.
[[nodiscard]] bool loadJpeg(ByteView image, XmpItems& items, LogBase& log);

/// Appends a copy in which the records replace the packets, in order. Further records go before the start of scan.
[[nodiscard]] bool writeJpeg(ByteView image, DataBuffer& out, XmpItems& items, LogBase& log);

/// Replaces `out` with a copy that has no XMP and Exif segments.
[[nodiscard]] bool writeJpegWithoutMetaData(ByteView image, DataBuffer& out, LogBase& log);

}  // namespace vantrel::Jpeg
