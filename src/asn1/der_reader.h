// Reads DER, and the BER that CMS and PKCS#12 files use, as views into the caller's bytes.
//
// A read that does not find what it asks for returns an empty value and makes the reader fail and stay failed. A
// reader shares that state with the readers taken from it, so one test at the end covers a whole structure:
//
//     DerReader in(der);
//     DerReader info = in.sequence();
//     const AsnAlgorithm algorithm = info.algorithm();
//     const ByteView key = info.bitString();
//     if (auto extra = info.optional(asn::context(0))) version = extra->smallInteger();
//     if (!info.finished()) return log.fail("Malformed public key.");
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "asn1/asn_header.h"
#include "core/data_buffer.h"

namespace vantrel {

struct DerElement {
    AsnTag tag;
    ByteView content;  // without the end-of-contents octets of the indefinite form
    ByteView raw;      // the whole element as it was read, which is what a signature covers
};

/// An AlgorithmIdentifier.
struct AsnAlgorithm {
    std::string oid;
    ByteView parameters;  // the whole parameters element, to be given to a new reader; empty when absent
    ByteView raw;

    bool hasNoParameters() const;  // absent or NULL
};

struct AsnBits {
    ByteView bytes;
    unsigned unusedBits = 0;  // at the end of the last byte

    size_t count() const { return bytes.size() * 8 - unusedBits; }
    /// Bit 0 is the top bit of the first byte; bits beyond the end are clear.
    bool test(size_t bit) const { return bit < count() && (bytes[bit / 8] & (0x80 >> bit % 8)) != 0; }
};

class DerReader {
public:
    /// A reader with a failure state of its own: also the way to try bytes that may be something else.
    explicit DerReader(ByteView bytes);

    [[nodiscard]] bool ok() const { return !*failed_; }
    /// True when nothing has failed and every element of this reader was taken.
    [[nodiscard]] bool finished() const { return ok() && rest_.empty(); }
    /// The condition of a loop over a SEQUENCE OF or SET OF; a failure ends it.
    bool hasMore() const { return ok() && !rest_.empty(); }
    /// Fails unless every element was taken.
    void expectEnd();
    /// For content that is well formed but not acceptable.
    void fail() { *failed_ = true; }

    ByteView remaining() const { return rest_; }
    /// The constructed element that this reader was taken from, header included.
    ByteView raw() const { return raw_; }

    /// Looking ahead takes nothing and never fails.
    std::optional<AsnTag> peekTag() const;
    bool nextIs(AsnTag tag) const { return peekTag() == tag; }

    DerElement element();
    DerElement element(AsnTag tag);
    std::optional<DerElement> optionalElement(AsnTag tag);
    void skip() { element(); }

    /// Readers for the inside of the next element.
    DerReader enter(AsnTag tag);
    DerReader sequence() { return enter(asn::kSequence); }
    DerReader set() { return enter(asn::kSet); }
    DerReader context(uint32_t number) { return enter(asn::context(number)); }
    std::optional<DerReader> optional(AsnTag tag);
    /// A reader for DER that lies in a string just read, as in `in.nested(in.bitString()).sequence()`.
    DerReader nested(ByteView bytes) const;

    /// Values. The tag argument serves IMPLICIT tags and ENUMERATED.
    void null();
    bool boolean(AsnTag tag = asn::kBoolean);
    /// The content octets as encoded: two's complement, with the leading zero that a large positive number needs.
    ByteView integer(AsnTag tag = asn::kInteger);
    /// The content as a big-endian magnitude without leading zeros (zero is one octet). A top bit that is set is
    /// not taken for a sign, since some writers of keys forget the leading zero.
    ByteView unsignedInteger(AsnTag tag = asn::kInteger);
    /// Fails when the number does not fit.
    int64_t smallInteger(AsnTag tag = asn::kInteger);
    std::string oid(AsnTag tag = asn::kOid);
    AsnAlgorithm algorithm();
    AsnBits bits(AsnTag tag = asn::kBitString);
    /// The bytes of a key or signature; the count of unused bits is passed over.
    ByteView bitString(AsnTag tag = asn::kBitString) { return bits(tag).bytes; }
    ByteView octetString(AsnTag tag = asn::kOctetString) { return element(tag).content; }
    /// An OCTET STRING that BER may have cut into pieces (`tag` in either form). A primitive one is returned as a
    /// view of the input; pieces are joined in `joined`, which must then outlive the result.
    ByteView berOctetString(DataBuffer& joined, AsnTag tag = asn::kOctetString);

private:
    DerReader inside(const DerElement& element) const;
    void appendPieces(DataBuffer& joined);

    ByteView rest_;
    ByteView raw_;
    int depth_ = 0;
    std::shared_ptr<bool> failed_;
};

}  // namespace vantrel
