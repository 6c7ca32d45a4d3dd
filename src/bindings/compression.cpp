/*
 * Builds the Python type for compressing and decompressing, either in one call or piece by piece.
 * The whole-input methods are bound straight to members of ClsCompression. For work in pieces the
 * class has one function per kind of input and output, which takes a Step; a small template turns
 * each of these into three functions, so that Python sees separate Begin, More and End methods.
 * The algorithm, charset and encoding are kept on the object, and both directions depend on them.
 * Data therefore comes back intact when it is decompressed under the settings that it was
 * compressed with.
 */
#include "api/compress/cls_compression.h"
#include "api/fs/cls_stream.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {
namespace {

using Step = ClsCompression::Step;

// The Begin, More and End methods that one function stands for.
template <auto function>
struct Steps;

// The specialization takes apart the type of the member pointer, so that
// Steps<&ClsCompression::compressBytesPiece> finds Piece and Out without naming them. It matches a
// non-const member that takes a Step, a Piece and an Out& and returns bool. A function of another
// shape falls back to the primary template, which has no definition, and its use in the table
// stops the build. The three wrappers are static and take the object as their first parameter,
// which gives each step an address of its own to hand to action<>.
template <class Piece, class Out, bool (ClsCompression::*function)(Step, Piece, Out&)>
struct Steps<function> {
    // The first piece already travels with Step::Begin, so a caller need not open with an empty
    // one. Output can come back at once and belongs at the front of the result.
    static bool begin(ClsCompression& self, Piece piece, Out& out) { return (self.*function)(Step::Begin, piece, out); }
    // Differs from begin in the Step alone; the work done so far has to live in self, since
    // nothing else is carried from one call to the next.
    static bool more(ClsCompression& self, Piece piece, Out& out) { return (self.*function)(Step::More, piece, out); }
    // Takes no piece, which is why the Python signatures of the End methods have empty
    // parentheses. The braces pass a value-initialized Piece, so Piece must be a type that {} can
    // create: a null pointer for a pointer type, or a temporary that lasts through the call for a
    // const reference.
    static bool end(ClsCompression& self, Out& out) { return (self.*function)(Step::End, {}, out); }
};

}  // namespace

// Eight piece functions give 24 Python methods here, and the three entries of a group must name
// the same function. The full result is what Begin, each More and End return, joined in that
// order; leaving out End loses the tail and, when decompressing, the check for data cut short. An
// unlisted Algorithm name is not refused: "gzip" selects PPMd. DeflateLevel has no effect in
// pieces. CompressBd replaces the content of its BinData, while CompressSb appends, so a second
// CompressSb into the same BinData puts its output behind the first.
const PythonType compressionType = type<ClsCompression>("Compression", "Compresses with deflate, zlib, bzip2, LZW or PPMd, at once or in pieces.", {logMembers(), heartbeatMembers(), taskCallerMembers<ClsCompression>()}, {
    property<&ClsCompression::get_Algorithm, &ClsCompression::put_Algorithm>("Algorithm", "One of deflate, zlib, bz2, lzw, none and ppmd, which any other name means too."),
    property<&ClsCompression::get_Charset, &ClsCompression::put_Charset>("Charset", "The charset in which text is compressed; windows-1252 at first."),
    property<&ClsCompression::get_DeflateLevel, &ClsCompression::put_DeflateLevel>("DeflateLevel", "From 0 to 9, for deflate and zlib except in pieces."),
    property<&ClsCompression::get_EncodingMode, &ClsCompression::put_EncodingMode>("EncodingMode", "The encoding of the ENC methods; base64 at first."),

    action<&ClsCompression::CompressBytes>("CompressBytes(data)", "The compressed form of bytes."),
    action<&ClsCompression::CompressBytesENC>("CompressBytesENC(data)", "The compressed form of bytes, encoded."),
    action<&ClsCompression::CompressString>("CompressString(text)", "The compressed form of a text."),
    action<&ClsCompression::CompressStringENC>("CompressStringENC(text)", "The compressed form of a text, encoded."),
    action<&ClsCompression::CompressBd>("CompressBd(bd)", "Compresses a BinData in place."),
    action<&ClsCompression::CompressSb>("CompressSb(sb, bd)", "Appends the compressed text of a StringBuilder to a BinData."),
    action<&ClsCompression::CompressFile>("CompressFile(inPath, outPath)", "Compresses a file into another."),
    action<&ClsCompression::CompressStream>("CompressStream(stream)", "Compresses a stream's source into its sink. Reset the stream before using it again."),
    action<&ClsCompression::DecompressBytes>("DecompressBytes(data)", "The bytes in compressed data."),
    action<&ClsCompression::DecompressBytesENC>("DecompressBytesENC(encodedText)", "The bytes in encoded compressed data."),
    action<&ClsCompression::DecompressString>("DecompressString(data)", "The text in compressed data."),
    action<&ClsCompression::DecompressStringENC>("DecompressStringENC(encodedText)", "The text in encoded compressed data."),
    action<&ClsCompression::DecompressBd>("DecompressBd(bd)", "Decompresses a BinData in place."),
    action<&ClsCompression::DecompressSb>("DecompressSb(bd, sb)", "Appends the text in a compressed BinData to a StringBuilder."),
    action<&ClsCompression::DecompressFile>("DecompressFile(inPath, outPath)", "Decompresses a file into another."),
    action<&ClsCompression::DecompressStream>("DecompressStream(stream)", "Decompresses a stream's source into its sink. Reset the stream before using it again."),

    action<Steps<&ClsCompression::compressBytesPiece>::begin>("BeginCompressBytes(data)", "Starts a CompressBytes in pieces, and returns the output so far."),
    action<Steps<&ClsCompression::compressBytesPiece>::more>("MoreCompressBytes(data)", "Takes the next piece, and returns the new output."),
    action<Steps<&ClsCompression::compressBytesPiece>::end>("EndCompressBytes()", "Returns the rest of the output."),
    action<Steps<&ClsCompression::compressBytesEncPiece>::begin>("BeginCompressBytesENC(data)", "Starts a CompressBytesENC in pieces, and returns the output so far."),
    action<Steps<&ClsCompression::compressBytesEncPiece>::more>("MoreCompressBytesENC(data)", "Takes the next piece, and returns the new output."),
    action<Steps<&ClsCompression::compressBytesEncPiece>::end>("EndCompressBytesENC()", "Returns the rest of the output."),
    action<Steps<&ClsCompression::compressStringPiece>::begin>("BeginCompressString(text)", "Starts a CompressString in pieces, and returns the output so far."),
    action<Steps<&ClsCompression::compressStringPiece>::more>("MoreCompressString(text)", "Takes the next piece, and returns the new output."),
    action<Steps<&ClsCompression::compressStringPiece>::end>("EndCompressString()", "Returns the rest of the output."),
    action<Steps<&ClsCompression::compressStringEncPiece>::begin>("BeginCompressStringENC(text)", "Starts a CompressStringENC in pieces, and returns the output so far."),
    action<Steps<&ClsCompression::compressStringEncPiece>::more>("MoreCompressStringENC(text)", "Takes the next piece, and returns the new output."),
    action<Steps<&ClsCompression::compressStringEncPiece>::end>("EndCompressStringENC()", "Returns the rest of the output."),
    action<Steps<&ClsCompression::decompressBytesPiece>::begin>("BeginDecompressBytes(data)", "Starts a DecompressBytes in pieces, and returns the output so far."),
    action<Steps<&ClsCompression::decompressBytesPiece>::more>("MoreDecompressBytes(data)", "Takes the next piece, and returns the new output."),
    action<Steps<&ClsCompression::decompressBytesPiece>::end>("EndDecompressBytes()", "Returns the rest of the output; fails if the data was cut short."),
    action<Steps<&ClsCompression::decompressBytesEncPiece>::begin>("BeginDecompressBytesENC(encodedText)", "Starts a DecompressBytesENC in pieces, and returns the output so far."),
    action<Steps<&ClsCompression::decompressBytesEncPiece>::more>("MoreDecompressBytesENC(encodedText)", "Takes the next piece, and returns the new output."),
    action<Steps<&ClsCompression::decompressBytesEncPiece>::end>("EndDecompressBytesENC()", "Returns the rest of the output; fails if the data was cut short."),
    action<Steps<&ClsCompression::decompressStringPiece>::begin>("BeginDecompressString(data)", "Starts a DecompressString in pieces, and returns the output so far."),
    action<Steps<&ClsCompression::decompressStringPiece>::more>("MoreDecompressString(data)", "Takes the next piece, and returns the new output."),
    action<Steps<&ClsCompression::decompressStringPiece>::end>("EndDecompressString()", "Returns the rest of the output; fails if the data was cut short."),
    action<Steps<&ClsCompression::decompressStringEncPiece>::begin>("BeginDecompressStringENC(encodedText)", "Starts a DecompressStringENC in pieces, and returns the output so far."),
    action<Steps<&ClsCompression::decompressStringEncPiece>::more>("MoreDecompressStringENC(encodedText)", "Takes the next piece, and returns the new output."),
    action<Steps<&ClsCompression::decompressStringEncPiece>::end>("EndDecompressStringENC()", "Returns the rest of the output; fails if the data was cut short."),
});

}  // namespace vantrel
