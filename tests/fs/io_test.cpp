/*
 * Checks the byte sources, sinks, filters and stream adapters by sending small texts through them
 * and comparing what arrives in memory or in a scratch file. Many inputs are cut at awkward
 * places, such as inside a line end, across a buffer boundary or just before a timeout, because
 * state must survive from one call to the next. The last tests replace the network with a scripted
 * peer whose surplus bytes wait in a read-ahead buffer that successive reads share.
 */
#include <deque>

#include "fs/io/memory_data.h"
#include "fs/io/output_filters.h"
#include "fs/io/read_until_match.h"
#include "fs/io/source_filters.h"
#include "fs/io/source_reading.h"
#include "fs/scratch_folder.h"
#include "fs/stream/stream_adapters.h"
#include "fs/stream/stream_pipe.h"

namespace vantrel {
namespace {

using SourcesAndSinks = ScratchFolderTest;

// Splits one text at each position in turn. With the cut at 6, "\r" ends the first write and "\n"
// starts the second, and the pair must still come out as one line end.
TEST_F(SourcesAndSinks, LineEndsAreConvertedWhereverTheWritesAreCut) {
    using enum OutputPipeCrlf::Mode;
    // After the d come "\r", "\r\n" and "\n", which are three line ends and not two or four.
    const std::string_view text = "a\nb\rc\r\nd\r\r\n\ne";
    for (const auto& [mode, expected] : {std::pair{crlf, "a\r\nb\r\nc\r\nd\r\n\r\n\r\ne"},
                                         std::pair{lf, "a\nb\nc\nd\n\n\ne"}, std::pair{cr, "a\rb\rc\rd\r\r\re"}}) {
        for (size_t cut = 0; cut < text.size(); ++cut) {
            DataBuffer result;
            OutputDataBuffer memory(result);
            OutputPipeCrlf pipe(memory, mode);
            ASSERT_TRUE(pipe.writeBytes(asBytes(text.substr(0, cut)), log));
            ASSERT_TRUE(pipe.writeBytes(asBytes(text.substr(cut)), log));
            EXPECT_EQ(result.text(), expected) << cut;
        }
    }
}

// The buffered part overwrites "abcd" to "aXcd" and adds e at the end. The append then writes
// "wrong", goes back to the length the file had when opened, and adds f.
TEST_F(SourcesAndSinks, BufferedFileCanBePatchedAndAnAppendUndone) {
    OutputFile file;
    ASSERT_TRUE(file.createFile(at("file"), log));
    BufferedOutput buffered(file);
    // The flush comes before the close, because bytes still in the buffer have not reached the
    // file.
    ASSERT_TRUE(buffered.writeBytes(asBytes("abcd"), log) && buffered.seekAbsolute(1, log) &&
                buffered.putByte('X', log) && buffered.seekToEnd(log) && buffered.putByte('e', log) &&
                buffered.flush(log) && file.closeOutputFile(log));
    ASSERT_TRUE(file.openForAppend(at("file"), log) && file.writeBytes(asBytes("wrong"), log) &&
                file.resetOutput(log) && file.writeBytes(asBytes("f"), log));
    EXPECT_EQ(contentOf("file"), "aXcdef");
}

TEST_F(SourcesAndSinks, LargeOutputMovesToAFile) {
    DataBuffer memory;
    // With a limit of 5, "abc" stays in memory; "def" would make 6 bytes, so all of it moves to
    // the file and the memory is emptied. "g" then follows into the file.
    ReroutingOutput output(memory, 5, at("file"));
    for (const auto piece : {"abc", "def", "g"}) ASSERT_TRUE(output.writeBytes(asBytes(piece), log));
    EXPECT_TRUE(memory.empty());
    EXPECT_EQ(contentOf("file"), "abcdefg");
}

TEST_F(SourcesAndSinks, ShortSourceAndAbortAreFailures) {
    _vnMemoryDataSource digits(asBytes("0123456789"));
    BufferedSource source(digits);
    EXPECT_EQ(source.getByte(log), '0');
    // The first digit is already consumed, so the sum covers "123456789", for which this is the
    // standard CRC-32 check value. Bytes the buffer has read ahead must therefore be included.
    EXPECT_EQ(computeCrc32(source, log), 0xCBF43926);

    DataBuffer copy;
    OutputDataBuffer output(copy);
    // Position 2 plus 5 discarded leaves "789", one byte short of the four asked for. The three
    // are still delivered before the failure.
    ASSERT_TRUE(source.seekAbsolute(2, log) && discardBytes(source, 5, log));
    EXPECT_FALSE(copyNToOutput(source, output, 4, log));
    EXPECT_EQ(copy.text(), "789");
    EXPECT_TRUE(logged("Data source did not contain the full amount expected."));

    // Going back to the start leaves the abort as the one reason for the next failure.
    ASSERT_TRUE(source.seekAbsolute(0, log));
    log.setAbortRequested(true);
    EXPECT_EQ(computeCrc32(source, log), std::nullopt);
}

TEST_F(SourcesAndSinks, MemoryDataAnswersAlikeFromMemoryAndFile) {
    std::string bytes(100000, '.');
    // The mark occupies 4094 to 4097 and so crosses the multiple of 4096, where a search in blocks
    // could miss it. The second mark fills the last four bytes.
    bytes.replace(4094, 4, "PK\3\4");
    bytes.replace(99996, 4, "PK\3\4");
    MemoryData inMemory;
    MemoryData inFile;
    // The data is borrowed, so the string must outlive the object; it is declared first for that
    // reason.
    inMemory.borrowMemData(asBytes(bytes));
    ASSERT_TRUE(inFile.setFromFile(put("archive", bytes), log));
    for (MemoryData* data : {&inMemory, &inFile}) {
        // The number is the mark read as a little-endian value: the bytes 50 4B 03 04 give
        // 0x04034B50.
        EXPECT_EQ(data->findUint32(0, 0x04034B50, log), 4094);
        EXPECT_EQ(data->findUint32(4095, 0x04034B50, log), 99996);
        // Three bytes remain from here, too few for a match.
        EXPECT_EQ(data->findUint32(99997, 0x04034B50, log), std::nullopt);
        EXPECT_EQ(asText(data->getMemData(4093, 3, log).value()), ".PK");
        // Offset plus length would wrap around; the request must fail and not be taken for a short
        // one.
        EXPECT_EQ(data->getMemData(99999, SIZE_MAX, log), std::nullopt);

        DataBuffer copy;
        OutputDataBuffer output(copy);
        EXPECT_TRUE(MemDataObjSource(*data, 4000, 50000).copyToOutput(output, log));
        EXPECT_EQ(copy.text(), bytes.substr(4000, 50000));
        // 99000 plus 2000 goes past the 100000 bytes that exist.
        EXPECT_FALSE(MemDataObjSource(*data, 99000, 2000).copyToOutput(output, log));
    }
}

TEST_F(SourcesAndSinks, StreamServesAsAProducersSinkAndAPumpsEnds) {
    // Plays both roles on one thread: the producer fills the stream and is destroyed before the
    // reading starts.
    StreamPipe stream;
    {
        OutputStream producer(stream);
        ASSERT_TRUE(producer.writeBytes(asBytes("line\r\nrest"), log));
    }
    DataBuffer line;
    ASSERT_TRUE(stream.readUntilMatch(asBytes("\n"), line, log));
    // The line has been taken, but "rest" is still waiting.
    EXPECT_FALSE(stream.endOfStream());

    stream.sink.setFilePath(at("sink"));
    StreamPump pump(stream);
    ASSERT_TRUE(pump.start(log));
    // The result of the copy goes through finish, so the pump is ended whether the copy worked or
    // not.
    ASSERT_TRUE(pump.finish(pump.source().copyToOutput(pump.sink(), log), log));
    EXPECT_EQ(contentOf("sink"), "rest");
}

/// Delivers the given portions, timing out at an empty one.
class ScriptedPeer : public ReadUntilMatchSrc, public testing::Test {
protected:
    DataBufferView& getReadAheadBuffer() override { return readAhead; }
    // An exhausted script means the end of the data. An empty portion is removed as it is
    // reported, so the call after a timeout carries on with the next one.
    Received rumReceiveBytes(DataBuffer& into, size_t, uint32_t, _vnIoParams& params, LogBase&) override {
        if (portions.empty()) return Received::end;
        params.timedOut = portions.front().empty();
        into.append(portions.front());
        portions.pop_front();
        return params.timedOut ? Received::failure : Received::bytes;
    }

    std::deque<std::string_view> portions;
    DataBufferView readAhead;
    ProgressMonitor progress;
    _vnIoParams io{progress};
    LogNull log;
    DataBuffer out;
};

TEST_F(ScriptedPeer, NothingIsLostAcrossPortionsAndTimeouts) {
    // The first call gets "one" and times out, and "one" must wait for the retry. The line end is
    // itself split over two portions.
    portions = {"one", "", "\r", "\nt;wo\r\nthr", "ee;four"};
    const auto next = [this] { return rumReceiveUntilMatchDb(asBytes("\r\n"), asBytes(";"), out, {}, io, log); };
    EXPECT_EQ(next(), Matched::failure);
    // In "t;wo\r\n" the line end wins although a semicolon comes earlier; the semicolon ends
    // "three;" where no line end is in sight.
    for (const auto expected : {"one\r\n", "t;wo\r\n", "three;"}) {
        EXPECT_EQ(next(), Matched::yes);
        EXPECT_EQ(out.text(), expected);
    }
    EXPECT_EQ(next(), Matched::sourceEnded);
    EXPECT_EQ(out.text(), "four");
}

TEST_F(ScriptedPeer, CountedReadsKeepTheSurplus) {
    // Two bytes of "abcd" are taken and "cd" is kept; the next five are "cd" and "efg", which
    // keeps "hi". The read to the end delivers "hijk" before the timeout fails it, and the last
    // read delivers "l" before it runs out.
    portions = {"abcd", "efghi", "jk", "", "l"};
    OutputDataBuffer output(out);
    EXPECT_TRUE(rumReceiveN(2, out, {}, io, log) && rumReceiveNToOutput(5, output, {}, io, log));
    EXPECT_EQ(out.text(), "abcdefg");
    EXPECT_FALSE(rumReceiveToEndToOutput(output, {}, io, log));
    EXPECT_FALSE(rumReceiveN(2, out, {}, io, log));
    EXPECT_EQ(out.text(), "abcdefghijkl");
}

}  // namespace
}  // namespace vantrel
