// The codec entry points that the compression types do not reach.
#include <gtest/gtest.h>

#include <random>

#include "compress/bzip2/bzip2.h"
#include "compress/deflate/inflate_state.h"
#include "compress/deflate/vantrel_deflate.h"
#include "compress/gzip/gzip.h"
#include "compress/legacy/implode.h"
#include "compress/legacy/unshrink.h"
#include "compress/lzma/lzma.h"
#include "compress/ppmd/ppmd.h"
#include "compress/vantrel_compress.h"
#include "core/data_source.h"
#include "core/file_io.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/string_search.h"
#include "fs/scratch_folder.h"

namespace vantrel {
namespace {

// Scraps of earlier bytes between random ones.
DataBuffer sample(size_t size) {
    // A fixed seed gives the same data on each run. A round adds one byte and a copy of up to 47
    // earlier ones, so the result can exceed size by up to 47 bytes; exact bounds have to come
    // from data.size().
    std::mt19937 random(1);
    DataBuffer data(asBytes("seed"));
    while (data.size() < size) {
        data.appendChar(static_cast<uint8_t>(random() % 200));
        const size_t start = random() % data.size();
        data.append(data.view().subspan(start, std::min<size_t>(random() % 48, data.size() - start)));
    }
    return data;
}

// Packs pairs of a value and its width, the lowest bit first.
DataBuffer packBits(const std::vector<std::pair<uint32_t, unsigned>>& fields) {
    // The writer gets a bare pointer and cannot see the end, so the room is reckoned at 32 bits a
    // field with 8 bytes to spare.
    DataBuffer bytes(4 * fields.size() + 8);
    LsbBitWriter writer;
    writer.setOutput(bytes.data());
    for (const auto& [value, width] : fields) writer.put(value, width);
    writer.alignToByte();
    bytes.truncate(static_cast<size_t>(writer.position() - bytes.data()));
    return bytes;
}

// Flips one bit in each of 300 copies and decodes them. Results are ignored: the decoder just has
// to come back from the damage in good order. packed must not be empty, because its size is a
// divisor.
template <class Decode>
void feedDamagedCopies(const DataBuffer& packed, Decode decode) {
    std::mt19937 random(2);
    for (int round = 0; round < 300; ++round) {
        DataBuffer damaged = packed;
        damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1U << random() % 8);
        decode(damaged);
    }
}

// Adds LZMA helpers to the scratch folder fixture. out is shared with the tests, so unLzma empties
// it first and a later call replaces what an earlier one left.
class Codecs : public ScratchFolderTest {
protected:
    bool unLzma(ByteView packed, std::optional<uint64_t> size) {
        out.clear();
        _vnMemoryDataSource source(packed);
        OutputDataBuffer output(out);
        return lzmaDecompressToOutput(source, output, size, log);
    }

    DataBuffer lzma(ByteView data) {
        DataBuffer packed;
        _vnMemoryDataSource source(data);
        OutputDataBuffer output(packed);
        EXPECT_TRUE(lzmaCompressToOutput(source, output, log));
        return packed;
    }

    DataBuffer out;
};

TEST_F(Codecs, InflateCountsTheBytesBeyondItsStream) {
    DataBuffer packed;
    ASSERT_TRUE(VantrelDeflate::deflateDb(DeflateFormat::Zlib, sample(500), packed, 6, log));
    const size_t streamSize = packed.size();
    packed.appendCharN(0xFF, 50);
    // The cut visits each place inside the stream, its trailing checksum included, and the second
    // piece brings the rest along with the 50 extra bytes. Those alone may be counted as unused.
    for (size_t firstPiece = 0; firstPiece < streamSize; ++firstPiece) {
        InflateState inflater(DeflateFormat::Zlib);
        _vnOutput nowhere;
        ASSERT_TRUE(inflater.write(packed.view().first(firstPiece), nowhere, log));
        ASSERT_TRUE(inflater.write(packed.view().subspan(firstPiece), nowhere, log) && inflater.finished());
        ASSERT_EQ(inflater.unusedBytes(), 50U);
    }
}

// Decoding in place of the output: matches reach back across the room the output lent before, but never into the
// bytes that were there before the stream.
TEST_F(Codecs, InflateInPlaceKeepsEarlierBytesAndSpansTheRoomsLent) {
    const DataBuffer plain = sample(1'500'000);
    DataBuffer packed;
    ASSERT_TRUE(VantrelDeflate::deflateDb(DeflateFormat::Zlib, plain, packed, 6, log));
    // One byte at a time suspends the decoder at each input byte, 4093 cuts at uneven places, and
    // the last size gives the stream whole.
    for (const size_t pieceSize : {size_t{1}, size_t{4093}, packed.size()}) {
        DataBuffer decoded(asBytes("earlier"));
        OutputDataBuffer output(decoded);
        InflateState inflater(DeflateFormat::Zlib);
        inflater.ownOutput();
        for (size_t start = 0; start < packed.size(); start += pieceSize) {
            ASSERT_TRUE(
                inflater.write(packed.view().subspan(start, std::min(pieceSize, packed.size() - start)), output, log));
        }
        ASSERT_TRUE(inflater.finished() && inflater.finish(output, log));
        ASSERT_EQ(decoded.text().substr(0, 7), "earlier");
        ASSERT_TRUE(decoded.view().subspan(7).size() == plain.size() &&
                    std::equal(plain.begin(), plain.end(), decoded.begin() + 7));
        ASSERT_EQ(output.totalWritten(), plain.size());
    }
    // A stream that reaches back before its own start fails in place too, and leaves the earlier bytes.
    const DataBuffer farBack = packBits(
        {{1, 1}, {1, 2}, {reverseBits(0x30 + 'a', 8), 8}, {reverseBits(1, 7), 7}, {reverseBits(1, 5), 5}, {0, 7}});
    // The stream above is one final block with fixed codes: the literal a, then a match of length
    // 3 at distance 2. Just one byte has been decoded by then, so the match would begin at the r
    // of "earlier". Codes are reversed because Huffman codes are packed from their highest bit.
    DataBuffer decoded(asBytes("earlier"));
    OutputDataBuffer output(decoded);
    InflateState inflater(DeflateFormat::Raw);
    inflater.ownOutput();
    EXPECT_FALSE(inflater.write(farBack, output, log));
    EXPECT_EQ(decoded.text(), "earliera");

    // A short stream, this one from zlib, stays in the window: its output keeps no more memory than its bytes need.
    DataBuffer small;
    ASSERT_TRUE(
        VantrelDeflate::inflateDb(DeflateFormat::Raw, fromHex("2bce4dccc95148cd2b29aa54281e016c00"), small, log));
    std::string expected;
    for (int count = 0; count < 20; ++count) expected += "small entry ";
    EXPECT_EQ(small.text(), expected);
    // The text takes 240 bytes, so a capacity below 1024 shows that no 32 KiB window stayed
    // behind.
    EXPECT_LT(small.capacity(), 1024U);
}

// A bound on the inflated size admits a stream of exactly that size, across the pieces the decoder writes.
TEST_F(Codecs, InflateAtMostAdmitsExactlyItsLimit) {
    const DataBuffer plain = sample(600'000);
    DataBuffer packed;
    ASSERT_TRUE(VantrelDeflate::deflateDb(DeflateFormat::Raw, plain, packed, 6, log));
    for (const auto& [limit, admitted] :
         {std::pair{plain.size() - 1, false}, {plain.size(), true}, {plain.size() + 1, true}}) {
        DataBuffer inflated;
        // A new logger for each limit keeps the message of a refused round out of the next.
        _vnLogger bounded;
        EXPECT_EQ(VantrelDeflate::inflateDbAtMost(DeflateFormat::Raw, packed, inflated, limit, bounded), admitted);
        EXPECT_EQ(containsSubstring(bounded.getText(), "larger than allowed"), !admitted) << limit;
        if (admitted) {
            EXPECT_TRUE(inflated == plain) << limit;
        }
    }
}

TEST_F(Codecs, GzipInPiecesOfOneByte) {
    const DataBuffer data = sample(500);
    VantrelCompress gzip;
    gzip.algorithm = CompressionAlgorithm::Gzip;
    DataBuffer packed;
    ASSERT_TRUE(gzip.beginCompress(data, packed, log) && gzip.endCompress(packed, log));
    _vnMemoryDataSource source(asBytes("!"));
    OutputDataBuffer output(packed);
    // Appends a second gzip member, with optional header fields, behind the first; decoding must
    // join the two.
    ASSERT_TRUE(Gzip::gzipSource(source, 1, output, {"name", "comment", DataBuffer(3)}, log));

    ASSERT_TRUE(gzip.beginDecompress({}, out, log));
    // Feeding single bytes splits the headers, the trailers and the seam between the members.
    for (const uint8_t& byte : packed) ASSERT_TRUE(gzip.moreDecompress({&byte, 1}, out, log));
    EXPECT_TRUE(gzip.endDecompress(out, log));
    EXPECT_EQ(out.text(), std::string(data.text()) + "!");
}

TEST_F(Codecs, UnGzipInPlaceKeepsThePrefixOrTheWholeFile) {
    const std::string path = at("download");
    DataBuffer content(asBytes("prefix "));
    ASSERT_TRUE(Gzip::gzipDb(asBytes("body"), 6, content, log) && writeFileUtf8(path, content, log));
    // At offset 0 stands the prefix and not a gzip header. The file must survive this failure,
    // because the next call reads it again from offset 7.
    EXPECT_FALSE(Gzip::inPlaceUnGzipFile(path, 0, log));
    ASSERT_TRUE(Gzip::inPlaceUnGzipFile(path, 7, log) && loadFileUtf8(path, out, log));
    EXPECT_EQ(out.text(), "prefix body");
}

TEST_F(Codecs, Bzip2BufferFormTakesItsLengthAsALimit) {
    const DataBuffer data = sample(500);
    DataBuffer packed;
    ASSERT_TRUE(VantrelBzip2::bzipBufferForm(data, packed, log));
    // The first eight bytes are a marker in the low word and the data length in the high word,
    // both little-endian.
    EXPECT_EQ(loadLe64(packed.data()), uint64_t{data.size()} << 32 | 0xB394A7E1);
    // The stored length is a limit with 20 bytes of slack: for 510 bytes of data, 490 still passes
    // and 489 fails. Too large a value is accepted.
    for (const size_t length : {data.size() - 21, data.size() - 20, size_t{UINT32_MAX}}) {
        storeLe32(&packed[4], static_cast<uint32_t>(length));
        EXPECT_EQ(VantrelBzip2::unBzipBufferForm(packed, out, log) && out == data, length + 20 >= data.size());
    }
    EXPECT_FALSE(VantrelBzip2::unBzipBufferForm(packed.view().first(8), out, log));
}

TEST_F(Codecs, PpmdSurvivesAFullHeapByEveryMethod) {
    const DataBuffer data = sample(600'000);
    // The top four bits of the word select the method, so 0, 1 and 2 are run here and 3 is refused
    // below.
    for (const uint16_t word : {0x0007, 0x100F, 0x2007}) {
        const PpmdSettings settings = PpmdSettings::fromZipWord(word, log).value();
        DataBuffer packed;
        out.clear();
        ASSERT_TRUE(runCodec(*makePpmdEncoder(settings), data, packed, log));
        EXPECT_TRUE(runCodec(*makePpmdDecoder(settings), packed, out, log) && out == data);
    }
    EXPECT_FALSE(PpmdSettings::fromZipWord(0x0000, log));
    EXPECT_FALSE(PpmdSettings::fromZipWord(0x3007, log));
}

TEST_F(Codecs, LzmaEndsExactlyAtItsSize) {
    EXPECT_EQ(lzma({}).text(), std::string_view("\x5D\0\0\0\1\0\0\0\0\0", 10));
    const DataBuffer data = sample(200'000);
    const DataBuffer packed = lzma(data);
    EXPECT_TRUE(unLzma(packed, data.size()) && out == data);
    // A size one short leaves data over and fails. The stream does not mark its own end, so
    // decoding without a size fails as well.
    EXPECT_FALSE(unLzma(packed, data.size() - 1));
    EXPECT_FALSE(unLzma(packed, std::nullopt));
    EXPECT_FALSE(unLzma(packed.view().first(packed.size() - 1), data.size()));
    feedDamagedCopies(lzma(sample(2000)), [&](ByteView damaged) { unLzma(damaged, 2000); });
}

TEST_F(Codecs, UnshrinkReusesClearedCodes) {
    // Defines 257 "ab", 258 "ba" and 259 "aba". The clearing spares only 257, a parent; 258 then becomes "abc".
    const DataBuffer packed = packBits({{'a', 9},
                                        {'b', 9},
                                        {257, 9},
                                        {259, 9},
                                        {257, 9},
                                        {256, 9},
                                        {1, 9},
                                        {'x', 10},
                                        {257, 10},
                                        {256, 10},
                                        {2, 10},
                                        {'c', 10},
                                        {258, 10}});
    // The codes give a, b, ab, aba, ab, x, ab, c, abc. 259 is used in the same step that defines
    // it, as the previous string plus its own first letter. 256 is a command: followed by 1 it
    // widens codes to ten bits, followed by 2 it clears. After that 258 is the first free code and
    // takes ab plus c.
    ASSERT_TRUE(unshrinkBytes(packed, 100, out, log));
    EXPECT_EQ(out.text(), "abababaabxabcabc");
    feedDamagedCopies(packed, [&](ByteView damaged) { static_cast<void>(unshrinkBytes(damaged, 100, out, log)); });
}

TEST_F(Codecs, ExplodeStartsFromZerosAndStopsAtTheSize) {
    // Two trees of 64 codes of six bits, in which the code of a value is its complement.
    const auto code = [](uint32_t value) { return std::pair{reverseBits(63 - value, 6), 6U}; };
    // Each tree starts with its byte count less one, here 3 for four bytes, and each 0xF5 stands
    // for 16 codes of 6 bits, which makes 64.
    const DataBuffer packed = packBits({{3, 8},
                                        {0xF5F5F5F5, 32},
                                        {3, 8},
                                        {0xF5F5F5F5, 32},
                                        {1, 1},
                                        {'a', 8},  // a literal
                                        {0, 1},
                                        {1, 6},
                                        code(0),
                                        code(63),
                                        {1, 8}});  // 66 bytes from two back
    // The match has 63 + 1 + 2 = 66 bytes and would end at 67 behind the literal, but output stops
    // at 66. Its first byte lies one before the start and reads as zero, which gives the pattern
    // a, 0, a, 0.
    ASSERT_TRUE(explodeBytes(packed, 0, 66, out, log));
    ASSERT_EQ(out.size(), 66U);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i % 2 == 0 ? 'a' : 0);
    feedDamagedCopies(packed, [&](ByteView damaged) { static_cast<void>(explodeBytes(damaged, 0, 500, out, log)); });
}

}  // namespace
}  // namespace vantrel
