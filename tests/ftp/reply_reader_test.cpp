// The numbered-reply and line reader that FTP and the mail protocols share.
#include <gtest/gtest.h>

#include "core/log_base.h"
#include "net/connection/reply_reader.h"
#include "net/socket/socket_params.h"

namespace vantrel {
namespace {

/// Delivers a recorded conversation in pieces of a fixed size, then a timeout or the end.
class Recorded final : public ReadUntilMatchSrc {
public:
    // The piece size must be above zero: a receive of zero bytes would report success without
    // moving on, and a reader waiting for a line end would never finish.
    Recorded(std::string bytes, size_t pieceSize, bool endsWithClose = false)
        : bytes_(std::move(bytes)), pieceSize_(pieceSize), endsWithClose_(endsWithClose) {}

    // Hands out the same buffer on each call, so a test can look here for the bytes the reader
    // received but did not use.
    DataBufferView& getReadAheadBuffer() override { return readAhead_; }
    // Counts every call, those that end in a timeout or a close included, so a test can tell how
    // soon the reader gave up.
    int receives = 0;

private:
    // Gives the smallest of what was asked for, the piece size and what is left: 25 bytes in
    // pieces of 7 arrive as 7, 7, 7 and 4. The timeout argument is ignored, so the 1000 that tests
    // pass is never waited for.
    Received rumReceiveBytes(DataBuffer& out, size_t maxBytes, uint32_t, _vnIoParams& io, LogBase&) override {
        ++receives;
        // Once the recording is used up, an unfinished reply ends at once, either as a close by
        // the server or as a failure marked as timed out.
        if (position_ == bytes_.size()) {
            if (endsWithClose_) return Received::end;
            io.timedOut = true;
            return Received::failure;
        }
        const size_t count = std::min({maxBytes, pieceSize_, bytes_.size() - position_});
        out.append(std::string_view(bytes_).substr(position_, count));
        position_ += count;
        return Received::bytes;
    }

    std::string bytes_;
    size_t position_ = 0;
    size_t pieceSize_;
    bool endsWithClose_;
    DataBufferView readAhead_;
};

// Everything one reader needs, built in the order of declaration. The reader is made from source,
// params and log, and params from progress, so it has to stay behind them. Tests look at source
// and params afterwards to see what the reader did to them.
struct Reading {
    explicit Reading(std::string bytes, size_t pieceSize = 7, bool endsWithClose = false)
        : source(std::move(bytes), pieceSize, endsWithClose) {}

    Recorded source;
    LogNull log;
    ProgressMonitor progress;
    SocketParams params{progress};
    ReplyReader reader{source, params, log};
};

// A code followed by a hyphen opens a reply of several lines, and only the same code followed by a
// blank ends it. Until then "211-more", an indented line and even "ab", shorter than a code,
// belong to the body. A bare line feed also ends a line, as in "250 OK".
TEST(ReplyReader, ReadsSingleAndMultiLineRepliesAndKeepsWhatFollows) {
    Reading reading(
        "220 Ready\r\n"
        "211-Features:\r\n MDTM\r\n211-more\r\nab\r\n211 End\r\n"
        "250 OK\n"
        "+OK pop line\r\nrest");
    std::optional<NumberedReply> reply = reading.reader.readReply(1000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 220);
    EXPECT_EQ(reply->text, "220 Ready\r\n");
    EXPECT_EQ(reply->lastMessage(), "Ready");

    std::vector<std::string> lines;
    // Set only after the first reply, so the five lines counted below are those of the 211 reply.
    // The callback gets each line with its line end, whereas lines() and readLine() leave it off.
    reading.reader.onLine = [&](std::string_view line) { lines.emplace_back(line); };
    reply = reading.reader.readReply(1000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 211);
    EXPECT_EQ(reply->lines(), (std::vector<std::string_view>{"211-Features:", " MDTM", "211-more", "ab", "211 End"}));
    EXPECT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.back(), "211 End\r\n");
    EXPECT_EQ(reply->lastMessage(), "End");

    reply = reading.reader.readReply(1000);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->isSuccess());
    EXPECT_EQ(reading.reader.readLine(1000), "+OK pop line");

    // What came after the reply waits for the connection's next read.
    Reading pipelined("250 a\r\n354 b\r\n", 64);
    // Pieces of 64 bytes are longer than the whole conversation, so one receive brings both
    // replies and the second has to be parked.
    ASSERT_TRUE(pipelined.reader.readReply(1000));
    EXPECT_EQ(asText(pipelined.source.getReadAheadBuffer().getViewData()), "354 b\r\n");
}

TEST(ReplyReader, ReadsTheSameWhateverTheReceivesBringAtOnce) {
    // Byte by byte every line is split over receives; in one receive every line after the first is taken from what is
    // already buffered, a body and a pipelined reply behind it included.
    const std::string conversation = "211-a\r\n b\r\n211 c\r\n+OK x\r\nbody\r\n.\r\n250 next\r\nrest";
    for (const size_t pieceSize : {size_t{1}, size_t{5}, size_t{4096}}) {
        Reading reading(conversation, pieceSize);
        std::string heard;
        reading.reader.onLine = [&](std::string_view line) { heard += line; };
        const std::optional<NumberedReply> reply = reading.reader.readReply(1000);
        ASSERT_TRUE(reply) << pieceSize;
        EXPECT_EQ(reply->text, "211-a\r\n b\r\n211 c\r\n") << pieceSize;
        EXPECT_EQ(heard, reply->text) << pieceSize;
        EXPECT_EQ(reading.reader.readLine(1000), "+OK x") << pieceSize;
        DataBuffer body;
        // readLine has already taken the line end after "+OK x", so the terminator matches from
        // the line end of "body" on. The output includes the terminator.
        ASSERT_TRUE(reading.reader.readUntil("\r\n.\r\n", body, 100, 1000)) << pieceSize;
        EXPECT_EQ(body.text(), "body\r\n.\r\n") << pieceSize;
        const std::optional<NumberedReply> next = reading.reader.readReply(1000);
        ASSERT_TRUE(next) << pieceSize;
        EXPECT_EQ(next->text, "250 next\r\n") << pieceSize;
        // Only one big receive is sure to have brought "rest" along. With smaller pieces it may
        // still be with the source when the last reply is complete.
        if (pieceSize == 4096) {
            EXPECT_EQ(asText(reading.source.getReadAheadBuffer().getViewData()), "rest");
        }
    }
}

// Covers a line without a code, codes of two and four digits, and a reply of several lines met by
// a different code. tooLarge() must stay false, so that callers can tell a malformed reply from an
// oversized one. A code alone, with no text after it, is accepted.
TEST(ReplyReader, RefusesMalformedReplies) {
    for (const std::string bytes :
         {"hello\r\n", "22 x\r\n", "2200 x\r\n", "220-a\r\n221 b\r\n", "211-a\r\n200 x\r\n211 b\r\n"}) {
        Reading reading(bytes);
        EXPECT_FALSE(reading.reader.readReply(1000)) << bytes;
        EXPECT_FALSE(reading.reader.tooLarge());
    }
    Reading bare("250\r\n");
    const std::optional<NumberedReply> reply = bare.reader.readReply(1000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 250);
}

TEST(ReplyReader, CapsALineAndAWholeReplyAtOneMebibyte) {
    Reading longLine("220 " + std::string(ReplyReader::kMaxReplySize + 10, 'x') + "\r\n", 65536);
    EXPECT_FALSE(longLine.reader.readReply(1000));
    EXPECT_TRUE(longLine.reader.tooLarge());

    // Each of these lines has 26 bytes, far below the cap, so only the running total of the reply
    // can trip it; the case above does the same with a single line.
    std::string endless = "220-start\r\n";
    while (endless.size() < ReplyReader::kMaxReplySize + 100) endless += "220-and more of the same\r\n";
    Reading manyLines(endless + "220 end\r\n", 65536);
    EXPECT_FALSE(manyLines.reader.readReply(1000));
    EXPECT_TRUE(manyLines.reader.tooLarge());
    // It gave up as soon as the cap was passed, not at the end of the reply.
    EXPECT_LT(manyLines.source.receives, 100);
}

// All seven bytes arrive, then the timeout. They must go back to the read-ahead buffer, otherwise
// a later read would begin in the middle of the line.
TEST(ReplyReader, KeepsAnUnfinishedLineAfterATimeout) {
    Reading reading("220 par");
    EXPECT_FALSE(reading.reader.readReply(1000));
    EXPECT_TRUE(reading.reader.timedOut());
    EXPECT_EQ(asText(reading.source.getReadAheadBuffer().getViewData()), "220 par");
}

// Pieces of three bytes spread the terminator over several receives, so it has to be found across
// their borders. The doubled dot of "..dotted" comes back as it was sent; undoing it is left to
// the caller.
TEST(ReplyReader, ReadsUpToATerminatorWithinTheCallersCap) {
    Reading reading("line one\r\n..dotted\r\n.\r\n+OK next\r\n", 3);
    DataBuffer body;
    ASSERT_TRUE(reading.reader.readUntil("\r\n.\r\n", body, 1000, 1000));
    EXPECT_EQ(body.text(), "line one\r\n..dotted\r\n.\r\n");
    EXPECT_EQ(reading.reader.readLine(1000), "+OK next");

    // The terminator comes only after 5000 bytes, beyond the cap of 4096, so the read fails as too
    // large and not as timed out.
    Reading endless(std::string(5000, 'x') + "\r\n.\r\n", 100);
    DataBuffer capped;
    EXPECT_FALSE(endless.reader.readUntil("\r\n.\r\n", capped, 4096, 1000));
    EXPECT_TRUE(endless.reader.tooLarge());
}

// A close in the middle of an open reply is a failure and is noted in params. An abort set
// beforehand is noticed before the first receive, so the count stays at 0.
TEST(ReplyReader, FailsWhenTheServerClosesOrTheCallIsAborted) {
    Reading closed("220-a\r\n", 7, true);
    EXPECT_FALSE(closed.reader.readReply(1000));
    EXPECT_TRUE(closed.params.connectionClosed);

    Reading aborted("220 Ready\r\n");
    aborted.params.aborted = true;
    EXPECT_FALSE(aborted.reader.readReply(1000));
    EXPECT_EQ(aborted.source.receives, 0);
}

}  // namespace
}  // namespace vantrel
