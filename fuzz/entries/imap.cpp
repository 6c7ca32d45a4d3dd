// The responses of an IMAP server: the reader with its literals, FETCH items and BODYSTRUCTURE, LIST and IDLE lines.
#include "compress/stream_codec.h"
#include "core/byte_reader.h"
#include "entry.h"
#include "mail/imap/imap_engine.h"
#include "mail/imap/imap_reader.h"
#include "mail/imap/imap_summary.h"
#include "mail/imap/imap_values.h"
#include "net/socket/socket_params.h"

namespace vantrel::fuzz {
namespace {

class RecordedResponses final : public ReadUntilMatchSrc {
public:
    explicit RecordedResponses(ByteReader in) : segmentSize_(in.u8() + 1), bytes_(in.rest()) {}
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

/// The size of the segments, and the responses: each is read, then asked what the commands ask of it.
void imapResponses(ByteView input, LogBase& log) {
    RecordedResponses server{ByteReader(input)};
    ProgressMonitor progress;
    SocketParams params(progress);
    ImapResultSet results;
    results.setTag("aaab");
    results.setCommand("FETCH");
    for (;;) {
        std::string entry;
        if (!readImapResponse(server, server.getReadAheadBuffer(), params, 1000, entry, nullptr, log).ok) break;
        results.lines.push_back(std::move(entry));
    }
    std::vector<ImapMsgSummary> summaries;
    parseMultipleSummaries(results, summaries, log);
    std::vector<uint32_t> ids;
    results.getFetchUids(ids);
    results.setCommand("SEARCH");
    results.getSearchMessageSet(ids);
    ImapFlags flags;
    ignore(results.isOK(true, log), results.hasUntaggedNo(), results.getFetchFlags(flags));
    std::string xml;
    for (const std::string& line : results.lines) ignore(idleLineToXml(line, xml));
}

/// A BODYSTRUCTURE value alone.
void imapBodyStructure(ByteView input, LogBase& log) {
    ImapMsgSummary summary;
    ignore(parseBodyStructure(asText(input), summary, log));
    std::string part;
    ignore(summary.findBodyTextPart(part), summary.findPart("1"));
}

}  // namespace

Entries imapEntries() {
    return {{"imap_responses", imapResponses}, {"imap_bodystructure", imapBodyStructure}};
}

}  // namespace vantrel::fuzz
