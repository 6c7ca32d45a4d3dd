// The replies of an FTP server and the listings it sends.
#include "compress/stream_codec.h"
#include "core/byte_reader.h"
#include "entry.h"
#include "net/connection/reply_reader.h"
#include "net/ftp/listing/listing_entry.h"
#include "net/socket/socket_params.h"

namespace vantrel::fuzz {
namespace {

class RecordedReplies final : public ReadUntilMatchSrc {
public:
    explicit RecordedReplies(ByteReader in) : segmentSize_(in.u8() + 1), bytes_(in.rest()) {}
    DataBufferView& getReadAheadBuffer() override { return readAhead_; }

private:
    Received rumReceiveBytes(DataBuffer& out, size_t maxBytes, uint32_t, _vnIoParams& io, LogBase&) override {
        io.connectionClosed = bytes_.empty();
        out.append(takeFront(bytes_, std::min(maxBytes, segmentSize_)));
        return io.connectionClosed ? Received::end : Received::bytes;
    }

    size_t segmentSize_;
    ByteView bytes_;
    DataBufferView readAhead_;
};

/// The size of the segments, and the replies.
void ftpReplies(ByteView input, LogBase& log) {
    RecordedReplies server{ByteReader(input)};
    ProgressMonitor progress;
    SocketParams params(progress);
    ReplyReader reader(server, params, log);
    while (const std::optional<NumberedReply> reply = reader.readReply(1000))
        ignore(reply->lines(), reply->lastMessage());
}

/// A first byte for the pattern and the BSD flag, then the listing.
void ftpListing(ByteView input, LogBase& log) {
    ByteReader in(input);
    const uint8_t options = in.u8();
    const std::string_view text = asText(in.rest());
    ListingContext context{VantrelSysTime::getCurrentLocal(), (options & 1) ? "*.txt" : "*", (options & 2) != 0};
    std::vector<std::string> lines = splitListingLines(text);
    ignore(parseDirListing(lines, context, true, log).entries.size());
    ignore(parseMlsdEntries(splitListingLines(text), log).size(),
           populateFromNlst(splitListingLines(text), log).size());
}

}  // namespace

Entries ftpEntries() {
    return {{"ftp_replies", ftpReplies}, {"ftp_listing", ftpListing}};
}

}  // namespace vantrel::fuzz
