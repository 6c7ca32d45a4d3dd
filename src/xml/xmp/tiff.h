// Reads the XMP packets of a TIFF 6.0 file, and rewrites the file with other packets.
#pragma once

#include "core/data_buffer.h"
#include "xml/xmp/xmp_item.h"

namespace vantrel::_vnTiff {

bool checkTiffHeader(ByteView image);

/// Appends a record for each XMP entry of the main directories, in file order.
[[nodiscard]] bool loadTiff(ByteView image, XmpItems& items, LogBase& log);

/// Replaces `out` with a copy in which each loaded record replaces its own packet. Added records take the places of
/// removed ones, and then join the last directory. Strips, tiles, thumbnails and subdirectories are moved with their
/// directory; a maker note is copied as the bytes it is.
[[nodiscard]] bool writeTiff(ByteView image, DataBuffer& out, XmpItems& items, LogBase& log);

}  // namespace vantrel::_vnTiff
