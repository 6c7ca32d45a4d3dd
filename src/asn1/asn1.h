// An ASN.1 element as a node of a tree that can be edited. Fixed structures are simpler with DerReader and DerWriter.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "asn1/asn_header.h"
#include "core/data_buffer.h"

namespace vantrel {

class Asn1;
class LogBase;

/// A part may be kept beyond the life of its parent.
using Asn1Ptr = std::shared_ptr<Asn1>;

class Asn1 {
public:
    explicit Asn1(AsnTag tag, ByteView content = {});
    Asn1(const Asn1&) = delete;
    Asn1& operator=(const Asn1&) = delete;
    ~Asn1();

    static Asn1Ptr create(AsnTag tag, ByteView content = {});
    static Asn1Ptr newBoolean(bool value);
    static Asn1Ptr newInteger(int32_t value);
    /// Puts a zero before a top bit that is set, and keeps leading zeros. Null for an empty magnitude.
    static Asn1Ptr newUnsignedInteger(ByteView magnitude);
    static Asn1Ptr newBitString(ByteView bytes, uint8_t unusedBits = 0);
    /// Null when the text is no object identifier.
    static Asn1Ptr newOid(std::string_view dotted);

    /// Decodes the first element of BER bytes; `consumed` is its size. Null on failure.
    static Asn1Ptr DecodeToAsn(ByteView bytes, size_t& consumed, LogBase& log);
    /// Appends the encoding, with definite lengths and the parts of a SET in their stored order.
    [[nodiscard]] bool EncodeToDer(DataBuffer& out, LogBase& log) const;

    AsnTag tag() const { return tag_; }
    ByteView content() const { return content_; }
    bool getBool() const;
    /// The low 32 bits of the content, read as a two's-complement number.
    int32_t asInt() const;

    void setContent(ByteView content);
    /// These make the node a primitive of the type; its class stays.
    void setBool(bool value);
    void setInt(int32_t value);
    [[nodiscard]] bool setOid(std::string_view dotted);

    size_t numAsnParts() const { return parts_.size(); }
    /// Null when there is no such part.
    Asn1Ptr getAsnPart(size_t index) const;
    /// False for a null part and on a primitive node.
    bool AppendPart(Asn1Ptr part);
    bool removeAsnPart(size_t index);

private:
    class Decoder;

    void becomePrimitive(AsnTag type, ByteView content);
    bool encode(DataBuffer& out, int depth) const;

    AsnTag tag_;
    bool longFormLength_ = false;  // as decoded, so that "81 03" is written back as it came
    DataBuffer content_;
    std::vector<Asn1Ptr> parts_;
};

/// Logs why a header was refused. The decoders word the first line of the "too long" explanation differently.
void logAsnHeaderError(AsnHeaderError error, std::string_view lengthTooLongMessage, LogBase& log);

}  // namespace vantrel
