// Writes DER into one buffer, which is wiped when freed. The code has the shape of the structure:
//
//     DerWriter out;
//     out.sequence([&] {
//         out.algorithm(digestOid, DerWriter::kNullParameters);
//         out.octetString(digest);
//     });
//     return out.take();
#pragma once

#include <string_view>
#include <vector>

#include "asn1/asn_header.h"
#include "core/data_buffer.h"

namespace vantrel {

class DerWriter {
public:
    static constexpr uint8_t kNullParameters[] = {0x05, 0x00};

    DerWriter();

    /// False once an object identifier was refused: nothing else can go wrong.
    [[nodiscard]] bool ok() const { return ok_; }
    /// The encoding; empty unless ok(). The view holds until the next write.
    ByteView bytes() const;
    DataBuffer take();

    /// An element whose content is whatever `body` writes. With asn::kOctetString it wraps DER in a string.
    template <class Body>
    void element(AsnTag tag, Body&& body) {
        begin(tag);
        body();
        end();
    }
    template <class Body>
    void sequence(Body&& body) {
        element(asn::kSequence, body);
    }
    /// The elements stay in the order in which they are written.
    template <class Body>
    void set(Body&& body) {
        element(asn::kSet, body);
    }
    /// The elements are sorted as X.690 11.6 requires.
    template <class Body>
    void setOf(Body&& body, AsnTag tag = asn::kSet) {
        begin(tag);
        body();
        endSorted();
    }
    template <class Body>
    void context(uint32_t number, Body&& body) {
        element(asn::context(number), body);
    }

    /// The same for code that may return from the middle: each begin() needs an end() before the bytes are taken.
    void begin(AsnTag tag);
    void end();
    void endSorted();

    /// Elements that are already encoded.
    void raw(ByteView der);
    /// An encoded element under another tag, as when signed attributes go from SET to [0] IMPLICIT.
    void retagged(AsnTag tag, ByteView der);
    /// An element with exactly this content.
    void primitive(AsnTag tag, ByteView content);

    /// Values. The tag argument serves IMPLICIT tags and ENUMERATED.
    void null() { primitive(asn::kNull, {}); }
    void boolean(bool value, AsnTag tag = asn::kBoolean);
    void integer(int64_t value, AsnTag tag = asn::kInteger);
    /// The shortest form of a big-endian magnitude, which may have leading zeros or be empty.
    void unsignedInteger(ByteView magnitude, AsnTag tag = asn::kInteger);
    void oid(std::string_view dotted, AsnTag tag = asn::kOid);
    /// An AlgorithmIdentifier; `parameters` is a whole element, or empty for none.
    void algorithm(std::string_view dotted, ByteView parameters = {});
    void bitString(ByteView bytes, uint8_t unusedBits = 0, AsnTag tag = asn::kBitString);
    void octetString(ByteView bytes, AsnTag tag = asn::kOctetString) { primitive(tag, bytes); }
    /// A string or time whose text is already in the form that its type needs.
    void string(AsnTag tag, std::string_view text) { primitive(tag, asBytes(text)); }

private:
    DataBuffer out_;
    std::vector<size_t> contentStarts_;  // of the elements begun and not yet ended
    bool ok_ = true;
};

/// The content octets of an INTEGER: the shortest two's-complement form.
DataBuffer encodeInteger(int64_t value);

}  // namespace vantrel
