/*
 * Walks the linked main directories of a TIFF file and turns their XMP entries into records. The
 * header gives the offset of the first directory, and each directory that of the next. One
 * TiffSource serves the whole walk, so all reads draw on a single allowance.
 */
#include <set>

#include "core/log_base.h"
#include "xml/xmp/tiff.h"
#include "xml/xmp/tiff_source.h"

namespace vantrel::_vnTiff {
namespace {

constexpr uint32_t kLargestPacket = 5'000'000;

bool collectPackets(TiffSource& source, const TiffIfd& ifd, XmpItems& items, LogBase& log) {
    for (const TiffIfdEntry& entry : ifd.entries) {
        if (entry.tag != TiffIfdEntry::kXmpTag) continue;
        if (entry.count > kLargestPacket) return log.fail("Invalid XMP byte count");
        const std::optional<ByteView> packet = source.valueOf(entry, log);
        if (!packet) return log.fail("Failed to read XMP data.");
        items.push_back({.packet = std::string(asText(*packet))});
    }
    return true;
}

}  // namespace

bool checkTiffHeader(ByteView image) {
    using namespace std::string_view_literals;
    const std::string_view bytes = asText(image);
    // The sv suffix keeps the zero byte, which would end a plain C string. The number 42 is stored
    // as 2A 00 after an 'I' and as 00 2A otherwise.
    return bytes.size() >= 4 && bytes.substr(2, 2) == (bytes.starts_with('I') ? "*\0"sv : "\0*"sv);
}

bool loadTiff(ByteView image, XmpItems& items, LogBase& log) {
    LogContextExitor context(log, "loadTiff");
    TiffSource source(image);
    std::optional<uint32_t> offset = source.readHeader(log);
    if (!offset) return false;

    // An offset that was seen before ends the loop, so a chain that links back to itself still
    // loads, with each directory read once.
    for (std::set<uint32_t> seen; seen.insert(*offset).second;) {
        LogContextExitor ifdContext(log, "readIfd");
        const std::optional<TiffIfd> ifd = source.readIfd(*offset, true, log);
        if (!ifd || !collectPackets(source, *ifd, items, log)) return false;
        if (ifd->nextOffset == 0) break;
        log.LogDataLong("NextIfdOffset", ifd->nextOffset);
        offset = ifd->nextOffset;
    }
    return true;
}

}  // namespace vantrel::_vnTiff
