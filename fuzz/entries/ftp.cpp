// The replies of an FTP server and the listings it sends.
#include "compress/stream_codec.h"
#include "core/byte_reader.h"
#include "entry.h"
#include "fixtures.h"
#include "net/connection/reply_reader.h"
#include "net/ftp/listing/listing_entry.h"
#include "net/socket/socket_params.h"

namespace vantrel::fuzz {
namespace {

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
