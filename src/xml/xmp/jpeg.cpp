/*
 * Walks the marker segments of a JPEG image to read its dimensions, collect its XMP packets, or
 * copy it with packets replaced or metadata left out. readSegment serves all of these walks, which
 * stop at the start of scan or the end of image, so compressed data is not searched for markers.
 * loadJpeg and writeJpeg are tied by order: the n-th packet found while writing belongs to the
 * n-th record, so a loaded record is to be flagged as removed and not erased from the list.
 */
#include "xml/xmp/jpeg.h"

#include "core/byte_reader.h"
#include "core/log_base.h"
#include "core/string_search.h"

namespace vantrel::Jpeg {
namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kBaselineFrame = 0xC0;
constexpr uint8_t kProgressiveFrame = 0xC2;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kApp1 = 0xE1;

constexpr size_t kLengthSize = 2;
constexpr size_t kLongestSegment = 0xFFFF;
constexpr size_t kLoggedPayloadBytes = 100;
constexpr std::string_view kXmpNamespace = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kExifNamespace = "Exif";

struct Segment {
    // A start of scan counts as having no length here because the walk ends at it. Its length and
    // header stay unread in the input, and copyImage copies them with the rest.
    bool hasLength() const { return code != kStartOfImage && !endsWalk(); }
    bool endsWalk() const { return code == kEndOfImage || code == kStartOfScan; }
    // The stored length includes its own two bytes, so 16 means 14 bytes of data. Lengths 0 and 1
    // give 0 instead of wrapping around.
    size_t dataSize() const { return length > kLengthSize ? length - kLengthSize : 0; }
    bool isCut() const { return data.size() < dataSize(); }

    uint8_t code = 0;
    /// The number of stray bytes before the marker.
    size_t skipCount = 0;
    size_t numFillBytes = 0;
    uint16_t length = 0;
    ByteView data;
};

// Changes only which messages are logged; both purposes read a segment in the same way.
enum class Purpose { kRead, kCopy };

std::optional<Segment> readSegment(ByteReader& in, Purpose purpose, LogBase& log) {
    const bool copying = purpose == Purpose::kCopy;
    if (in.atEnd()) return log.fail(copying ? "JPEG parse error 1b" : "JPEG parse error 1");
    Segment segment;
    for (; in.u8() != kMarkerPrefix; ++segment.skipCount) {
        if (in.atEnd()) return log.fail("JPEG parse error 1c");
    }
    while ((segment.code = in.u8()) == kMarkerPrefix) ++segment.numFillBytes;
    if (!in.ok()) return log.fail(copying ? "JPEG parse error 3b" : "JPEG parse error 3");
    if (!segment.hasLength()) return segment;

    segment.length = in.u16();
    if (!in.ok()) return log.fail("JPEG parse error 4");
    if (segment.length < kLengthSize && !copying) log.LogError("Segment size is too small.");
    // Data that runs past the end of the image is shortened and not refused here, which is what
    // isCut detects. The reading walks then stop with what they have, while copyImage fails.
    segment.data = in.bytes(std::min(segment.dataSize(), in.remaining()));
    return segment;
}

void logCutSegment(const Segment& segment, LogBase& log) {
    log.LogDataLong("segDataSize", segment.dataSize());
    log.LogDataLong("numReceived", segment.data.size());
    if (segment.code == kApp1) log.LogInfo("Skipping unterminated APP1 segment...");
}

/// The data of an APP1 segment.
struct Application {
    bool holdsPacket() const {
        // Only the text before the first NUL is searched, or the whole payload when it has none.
        const std::string_view text = payload.substr(0, payload.find('\0'));
        return nameSpace != kExifNamespace && (text.starts_with("<?xpacket ") || containsSubstring(text, "x:xmpmeta"));
    }

    // Both are views into the segment's data, so they last only as long as the image bytes.
    std::string_view nameSpace;
    std::string_view payload;
};

std::optional<Application> parseXmpData(const Segment& segment, LogBase& log) {
    if (segment.code != kApp1) return std::nullopt;
    LogContextExitor context(log, "parseXmpData");
    const std::string_view data = asText(segment.data);
    const size_t end = data.find('\0');
    // The data is a name, a NUL and a payload: with "Exif" the NUL is at 4 and the payload starts
    // at 5. An empty payload is refused like a missing NUL.
    if (end == data.npos || end + 1 == data.size()) return log.fail("Did not find null-terminated namespace.");
    if (log.verbose()) log.LogData("namespace", data.substr(0, end));
    return Application{data.substr(0, end), data.substr(end + 1)};
}

void collectPacket(const Segment& segment, XmpItems& items, LogBase& log) {
    LogContextExitor context(log, "APP1_segment");
    log.LogInfo("Checking APP1 segment for XMP...");
    const std::optional<Application> application = parseXmpData(segment, log);
    if (!application) return;
    if (application->nameSpace == kExifNamespace) {
        log.LogInfo("This segment contains Exif data, not XMP...");
    } else if (application->holdsPacket()) {
        // PacketWriter uses the same holdsPacket test to count packets. If the two differed,
        // records would be paired with the wrong segments.
        items.push_back({.packet = std::string(application->payload)});
    } else {
        const bool claimsXmp = application->nameSpace == kXmpNamespace;
        log.LogInfo(claimsXmp ? "XMP does not begin with xpacket." : "This may not be an XMP packet...");
        log.LogDataMax("startOfXmp", application->payload, kLoggedPayloadBytes);
    }
}

void appendSegment(const Segment& segment, DataBuffer& out) {
    out.appendChar(kMarkerPrefix);
    out.appendChar(segment.code);
    // The stored length is written as it stands, so whoever builds a segment has to make it agree
    // with the data.
    if (segment.hasLength()) out.appendUint16_be(segment.length);
    out.append(segment.data);
}

/// Gives each whole segment to `write`, which returns false to fail, and copies what follows the last one.
template <class SegmentWriter>
bool copyImage(ByteView image, DataBuffer& out, LogBase& log, SegmentWriter write) {
    // Leaves room for about one added segment; the buffer may still grow beyond that.
    out.reserve(out.size() + image.size() + kLongestSegment);
    ByteReader in(image);
    while (const std::optional<Segment> segment = readSegment(in, Purpose::kCopy, log)) {
        if (segment->isCut()) return log.fail("JPEG parse error 5b");
        // Written before `write` decides about the segment. If that one is dropped, these bytes
        // become fill bytes of the next marker.
        out.appendCharN(kMarkerPrefix, segment->numFillBytes);
        if (!write(*segment)) return false;
        if (segment->endsWalk()) {
            // From here on the bytes are copied untouched, including the scan header and whatever
            // follows the image.
            out.append(in.rest());
            return true;
        }
    }
    return false;
}

/// Pairs the XMP segments of an image with the records.
class PacketWriter {
public:
    PacketWriter(DataBuffer& out, XmpItems& items, LogBase& log) : out_(out), items_(items), log_(log) {}

    bool operator()(const Segment& segment) {
        if (segment.skipCount > 0) log_.LogDataLong("skipCount", segment.skipCount);
        if (const std::optional<Application> application = parseXmpData(segment, log_)) {
            if (application->holdsPacket()) return replacePacket(segment, application->nameSpace);
            if (log_.verbose()) log_.LogInfo("Not an XMP packet.");
        }
        // Records without a packet in the image have to be written before the scan, since the walk
        // ends there.
        if (segment.code == kStartOfScan && !appendRemainingPackets()) return false;
        appendSegment(segment, out_);
        return true;
    }

private:
    // Returning true without appending drops the segment, which happens to removed records and to
    // packets beyond the last record. With a removed and a changed record and three packets, the
    // first is dropped, the second rewritten and the third dropped.
    bool replacePacket(const Segment& segment, std::string_view nameSpace) {
        if (next_ == items_.size()) return true;
        _vnXmpItem& item = items_[next_++];
        if (item.removed) return true;
        // A record without a tree has nothing to render, so its original segment is kept as it is.
        if (!item.xml) {
            appendSegment(segment, out_);
            return true;
        }
        LogContextExitor context(log_, "rewriteXmpPacket");
        return writePacket(item, nameSpace) ||
               log_.fail("New XMP segment is too large.  JPG segments are 64K maximum.");
    }

    bool appendRemainingPackets() {
        if (log_.verbose()) {
            log_.LogDataLong("numXmpItems", items_.size());
            log_.LogDataLong("curXmpIdx", next_);
        }
        log_.LogDataLong("numXmpsRemainingToWrite", items_.size() - next_);
        // With three records and one packet in the image, next_ is 1 and the last two records are
        // appended here.
        for (_vnXmpItem& item : std::span(items_).subspan(next_)) {
            if (item.removed || !item.xml) continue;
            LogContextExitor context(log_, "appendXmpPacket");
            if (!writePacket(item, kXmpNamespace)) return log_.fail("XMP is too large for a JPG segment.");
        }
        return true;
    }

    /// False when the packet does not fit into a segment.
    bool writePacket(_vnXmpItem& item, std::string_view nameSpace) {
        item.renderToXmpPacket(log_);
        log_.LogData("namespace", nameSpace);
        if (log_.verbose()) log_.LogData("xmpXml", item.packet);

        const std::string data = std::string(nameSpace) + '\0' + item.packet;
        // The two length bytes count towards the limit of 65535. With the 28 characters of
        // kXmpNamespace and the NUL, 65504 bytes remain for the packet.
        const size_t length = kLengthSize + data.size();
        if (length > kLongestSegment) return false;
        appendSegment({.code = kApp1, .length = static_cast<uint16_t>(length), .data = asBytes(data)}, out_);
        return true;
    }

    DataBuffer& out_;
    XmpItems& items_;
    LogBase& log_;
    // The index of the next record to pair. It also advances over removed and unchanged records,
    // which keeps later ones in step.
    size_t next_ = 0;
};

std::optional<Info> readFrameHeader(ByteReader in, LogBase& log) {
    Info info;
    info.bitsPerComponent = in.u8();
    // The frame header stores the height before the width.
    info.height = in.u16();
    info.width = in.u16();
    info.numComponents = in.u8();
    if (!in.ok()) return log.fail("Unable to get JPEG info");
    return info;
}

}  // namespace

std::optional<Info> getJpegInfo(ByteView image, LogBase& log) {
    LogContextExitor context(log, "getJpegInfo");
    ByteReader in(image);
    while (const std::optional<Segment> segment = readSegment(in, Purpose::kRead, log)) {
        const bool isFrameHeader = segment->code >= kBaselineFrame && segment->code <= kProgressiveFrame;
        if (isFrameHeader && segment->length >= kLengthSize) return readFrameHeader(segment->data, log);
        if (segment->isCut()) logCutSegment(*segment, log);
        // An image that reaches its scan without a frame header gives a default Info, while
        // nothing is returned only when reading fails.
        if (segment->isCut() || segment->endsWalk()) return Info{};
    }
    return std::nullopt;
}

bool loadJpeg(ByteView image, XmpItems& items, LogBase& log) {
    LogContextExitor context(log, "loadJpeg");
    ByteReader in(image);
    while (const std::optional<Segment> segment = readSegment(in, Purpose::kRead, log)) {
        if (segment->skipCount > 0) log.LogDataLong("skipCount", segment->skipCount);
        if (segment->code == kStartOfImage) log.LogInfo("M_SOI.");
        if (segment->isCut()) logCutSegment(*segment, log);
        // Tested before the packet is collected, so a cut APP1 segment leaves no partial record.
        // Records collected earlier stay in the list.
        if (segment->isCut() || segment->endsWalk()) return true;
        if (segment->code == kApp1) collectPacket(*segment, items, log);
    }
    return false;
}

bool writeJpeg(ByteView image, DataBuffer& out, XmpItems& items, LogBase& log) {
    LogContextExitor context(log, "writeJpeg");
    return copyImage(image, out, log, PacketWriter(out, items, log));
}

bool writeJpegWithoutMetaData(ByteView image, DataBuffer& out, LogBase& log) {
    LogContextExitor context(log, "writeJpegWithoutMetaData");
    out.clear();
    return copyImage(image, out, log, [&](const Segment& segment) {
        const std::optional<Application> application = parseXmpData(segment, log);
        // Wider than the test for replacing: the two namespaces suffice even if the payload does
        // not look like a packet. Other APP1 segments and all other segment types are kept.
        const bool isMetaData = application && (application->nameSpace == kXmpNamespace ||
                                                application->nameSpace == kExifNamespace || application->holdsPacket());
        if (!isMetaData) appendSegment(segment, out);
        return true;
    });
}

}  // namespace vantrel::Jpeg
