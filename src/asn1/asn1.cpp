#include "asn1/asn1.h"

#include <utility>

#include "asn1/der_writer.h"
#include "asn1/oid.h"
#include "core/log_base.h"

namespace vantrel {

// Unlike DerReader it says what is wrong, and forgives a missing end-of-contents marker and one stray last byte.
class Asn1::Decoder {
public:
    explicit Decoder(LogBase& log) : log_(log) {}

    // Takes one element from the front of `bytes`. `node` stays null for an end-of-contents marker.
    bool decodeElement(ByteView& bytes, int depth, Asn1Ptr& node) {
        const AsnHeader header = parseAsnHeader(bytes);
        if (!checkHeader(header, bytes)) return false;
        bytes = bytes.subspan(header.size);
        if (header.endOfContents) return true;

        node = create(header.tag);
        node->longFormLength_ = header.longFormLength;
        if (header.indefinite) return decodeParts(bytes, depth, *node);
        ByteView content = bytes.first(header.contentLength);
        bytes = bytes.subspan(header.contentLength);
        if (header.tag.constructed) return content.empty() || decodeParts(content, depth, *node);
        node->setContent(content);
        return true;
    }

private:
    bool decodeParts(ByteView& bytes, int depth, Asn1& parent) {
        if (depth > kMaxAsnDepth) return log_.fail(kAsnTooDeepMessage);
        if (bytes.empty()) return true;
        do {
            Asn1Ptr part;
            if (!decodeElement(bytes, depth + 1, part)) return false;
            if (!part) break;
            parent.parts_.push_back(std::move(part));
        } while (bytes.size() >= 2);
        return true;
    }

    bool checkHeader(const AsnHeader& header, ByteView bytes) {
        if (header.error != AsnHeaderError::None) {
            logAsnHeaderError(header.error, "ASN.1 length cannot be more than 4 bytes in definite long-form.", log_);
            return false;
        }
        if (header.indefinite && !header.tag.constructed)
            return log_.fail("A primitive ASN.1 element must have a definite length.");
        const size_t numBytesLeft = bytes.size() - header.size;
        if (header.contentLength <= numBytesLeft) return true;
        if (numBytesLeft == 0) return log_.fail("premature end of BER encoding (E)");
        log_.LogError("premature end of BER encoding (F2)");
        log_.LogDataLong("length", header.contentLength);
        log_.LogDataLong("numBytesLeft", numBytesLeft);
        return false;
    }

    LogBase& log_;
};

void logAsnHeaderError(AsnHeaderError error, std::string_view lengthTooLongMessage, LogBase& log) {
    switch (error) {
        case AsnHeaderError::None: break;
        case AsnHeaderError::TooShort: log.LogError("invalid length passed to BER decoder"); break;
        case AsnHeaderError::BadEndOfContents:
            log.LogError("error in BER encoding: tag is zero but length is not.");
            break;
        case AsnHeaderError::CutTag: log.LogError("premature end of BER encoding (B)"); break;
        case AsnHeaderError::TagTooLong: log.LogError("cannot parse BER tag > 4 octets"); break;
        case AsnHeaderError::NoLength: log.LogError("premature end of BER encoding (C)"); break;
        case AsnHeaderError::CutLength: log.LogError("premature end of BER encoding (D)"); break;
        case AsnHeaderError::LengthTooLong:
            log.LogError(lengthTooLongMessage);
            log.LogError("This error typically occurs when trying to decode data that is not ASN.1");
            log.LogError("A common cause is when decrypting ASN.1 data with an invalid password,");
            log.LogError("which results in garbage data. An attempt is made to decode the garbage bytes");
            log.LogError("as ASN.1, and this error occurs...");
            break;
    }
}

Asn1::Asn1(AsnTag tag, ByteView content) : tag_(tag) {
    content_.setSecure();
    content_.append(content);
}

Asn1::~Asn1() {
    // Editing can build a tree of any depth, so it is taken apart without recursion.
    while (!parts_.empty()) {
        const Asn1Ptr part = std::move(parts_.back());
        parts_.pop_back();
        if (part.use_count() > 1) continue;
        for (Asn1Ptr& inner : std::exchange(part->parts_, {})) parts_.push_back(std::move(inner));
    }
}

Asn1Ptr Asn1::create(AsnTag tag, ByteView content) {
    return std::make_shared<Asn1>(tag, content);
}

Asn1Ptr Asn1::newBoolean(bool value) {
    Asn1Ptr node = create(asn::kBoolean);
    node->setBool(value);
    return node;
}

Asn1Ptr Asn1::newInteger(int32_t value) {
    return create(asn::kInteger, encodeInteger(value));
}

Asn1Ptr Asn1::newUnsignedInteger(ByteView magnitude) {
    if (magnitude.empty()) return nullptr;
    Asn1Ptr node = create(asn::kInteger);
    if (magnitude[0] > INT8_MAX) node->content_.appendChar(0);
    node->content_.append(magnitude);
    return node;
}

Asn1Ptr Asn1::newBitString(ByteView bytes, uint8_t unusedBits) {
    Asn1Ptr node = create(asn::kBitString, ByteView(&unusedBits, 1));
    node->content_.append(bytes);
    return node;
}

Asn1Ptr Asn1::newOid(std::string_view dotted) {
    Asn1Ptr node = create(asn::kOid);
    return node->setOid(dotted) ? node : nullptr;
}

Asn1Ptr Asn1::DecodeToAsn(ByteView bytes, size_t& consumed, LogBase& log) {
    LogContextExitor context(log, "DecodeToAsn");
    consumed = 0;
    ByteView rest = bytes;
    Asn1Ptr node;
    if (!Decoder(log).decodeElement(rest, 1, node)) return nullptr;
    consumed = bytes.size() - rest.size();
    return node;
}

bool Asn1::EncodeToDer(DataBuffer& out, LogBase& log) const {
    if (!encode(out, 1)) return log.fail(kAsnTooDeepMessage);
    return true;
}

bool Asn1::encode(DataBuffer& out, int depth) const {
    if (!tag_.constructed) {
        appendAsnHeader(out, tag_, content_.size(), longFormLength_);
        out.append(content_);
        return true;
    }
    if (depth > kMaxAsnDepth && !parts_.empty()) return false;
    appendAsnHeader(out, tag_, 0);
    const size_t contentStart = out.size();
    for (const Asn1Ptr& part : parts_) {
        if (!part->encode(out, depth + 1)) return false;
    }
    completeAsnHeader(out, contentStart, longFormLength_);
    return true;
}

bool Asn1::getBool() const {
    return !content().empty() && content()[0] != 0;
}

int32_t Asn1::asInt() const {
    const bool negative = !content().empty() && content()[0] > INT8_MAX;
    uint32_t value = negative ? UINT32_MAX : 0;
    for (const uint8_t octet : content()) value = value << 8 | octet;
    return static_cast<int32_t>(value);
}

void Asn1::setContent(ByteView content) {
    content_.assign(content);
}

void Asn1::becomePrimitive(AsnTag type, ByteView content) {
    tag_.number = type.number;
    tag_.constructed = false;
    parts_.clear();
    setContent(content);
}

void Asn1::setBool(bool value) {
    const uint8_t content[] = {value ? uint8_t{0xFF} : uint8_t{0}};
    becomePrimitive(asn::kBoolean, content);
}

void Asn1::setInt(int32_t value) {
    becomePrimitive(asn::kInteger, encodeInteger(value));
}

bool Asn1::setOid(std::string_view dotted) {
    const std::optional<DataBuffer> content = encodeOid(dotted);
    if (content) becomePrimitive(asn::kOid, *content);
    return content.has_value();
}

Asn1Ptr Asn1::getAsnPart(size_t index) const {
    return index < parts_.size() ? parts_[index] : nullptr;
}

bool Asn1::AppendPart(Asn1Ptr part) {
    if (!part || !tag_.constructed) return false;
    parts_.push_back(std::move(part));
    return true;
}

bool Asn1::removeAsnPart(size_t index) {
    if (index >= parts_.size()) return false;
    parts_.erase(parts_.begin() + static_cast<ptrdiff_t>(index));
    return true;
}

}  // namespace vantrel
