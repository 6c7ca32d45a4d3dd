#include "asn1/der_reader.h"

#include "asn1/oid.h"

namespace vantrel {
namespace {

constexpr size_t kEndOfContentsSize = 2;

bool isWhole(const AsnHeader& header, ByteView bytes) {
    return header.error == AsnHeaderError::None && header.contentLength <= bytes.size() - header.size &&
           (header.tag.constructed || !header.indefinite);
}

// The distance to the end-of-contents octets that close an element of indefinite length.
std::optional<size_t> indefiniteContentLength(ByteView bytes) {
    size_t offset = 0;
    for (int open = 1; open <= kMaxAsnDepth;) {
        const ByteView rest = bytes.subspan(offset);
        const AsnHeader header = parseAsnHeader(rest);
        if (!isWhole(header, rest)) break;
        if (header.endOfContents && --open == 0) return offset;
        if (header.indefinite) ++open;
        offset += header.size + header.contentLength;
    }
    return std::nullopt;
}

std::optional<DerElement> firstElement(ByteView bytes) {
    const AsnHeader header = parseAsnHeader(bytes);
    if (!isWhole(header, bytes) || header.endOfContents) return std::nullopt;
    const ByteView body = bytes.subspan(header.size);
    if (!header.indefinite) {
        return DerElement{header.tag, body.first(header.contentLength),
                          bytes.first(header.size + header.contentLength)};
    }
    const std::optional<size_t> length = indefiniteContentLength(body);
    if (!length) return std::nullopt;
    return DerElement{header.tag, body.first(*length), bytes.first(header.size + *length + kEndOfContentsSize)};
}

}  // namespace

bool AsnAlgorithm::hasNoParameters() const {
    return parameters.empty() || (parameters.size() == 2 && parseAsnHeader(parameters).tag == asn::kNull);
}

DerReader::DerReader(ByteView bytes) : rest_(bytes), raw_(bytes), failed_(std::make_shared<bool>(false)) {}

void DerReader::expectEnd() {
    if (!rest_.empty()) fail();
}

std::optional<AsnTag> DerReader::peekTag() const {
    if (!hasMore()) return std::nullopt;
    const AsnHeader header = parseAsnHeader(rest_);
    if (header.error != AsnHeaderError::None) return std::nullopt;
    return header.tag;
}

DerElement DerReader::element() {
    const std::optional<DerElement> next = ok() ? firstElement(rest_) : std::nullopt;
    if (!next) {
        fail();
        return {};
    }
    rest_ = rest_.subspan(next->raw.size());
    return *next;
}

DerElement DerReader::element(AsnTag tag) {
    const DerElement next = element();
    if (next.tag == tag) return next;
    fail();
    return {};
}

std::optional<DerElement> DerReader::optionalElement(AsnTag tag) {
    if (!nextIs(tag)) return std::nullopt;
    return element();
}

DerReader DerReader::inside(const DerElement& element) const {
    DerReader inner = *this;
    inner.rest_ = element.content;
    inner.raw_ = element.raw;
    if (++inner.depth_ > kMaxAsnDepth) inner.fail();
    return inner;
}

DerReader DerReader::enter(AsnTag tag) {
    return inside(element(tag));
}

std::optional<DerReader> DerReader::optional(AsnTag tag) {
    if (!nextIs(tag)) return std::nullopt;
    return inside(element());
}

DerReader DerReader::nested(ByteView bytes) const {
    return inside({.tag = {}, .content = bytes, .raw = bytes});
}

void DerReader::null() {
    if (!element(asn::kNull).content.empty()) fail();
}

bool DerReader::boolean(AsnTag tag) {
    const ByteView content = element(tag).content;
    if (content.size() != 1) fail();
    return ok() && content[0] != 0;
}

ByteView DerReader::integer(AsnTag tag) {
    const ByteView content = element(tag).content;
    if (content.empty()) fail();
    return content;
}

ByteView DerReader::unsignedInteger(AsnTag tag) {
    ByteView magnitude = integer(tag);
    while (magnitude.size() > 1 && magnitude[0] == 0) magnitude = magnitude.subspan(1);
    return magnitude;
}

int64_t DerReader::smallInteger(AsnTag tag) {
    const ByteView content = integer(tag);
    if (content.size() > sizeof(int64_t)) fail();
    if (!ok()) return 0;
    int64_t value = static_cast<int8_t>(content[0]);
    for (const uint8_t octet : content.subspan(1)) value = value << 8 | octet;
    return value;
}

std::string DerReader::oid(AsnTag tag) {
    const ByteView content = element(tag).content;
    std::string text = isWellFormedOid(content) ? oidToString(content) : std::string();
    if (text.empty()) fail();
    return text;
}

AsnAlgorithm DerReader::algorithm() {
    DerReader fields = sequence();
    AsnAlgorithm algorithm{.oid = fields.oid(), .parameters = {}, .raw = fields.raw()};
    if (fields.hasMore()) algorithm.parameters = fields.element().raw;
    fields.expectEnd();
    return algorithm;
}

AsnBits DerReader::bits(AsnTag tag) {
    const ByteView content = element(tag).content;
    if (content.empty()) return {};
    const AsnBits bits{content.subspan(1), content[0]};
    if (bits.unusedBits <= (bits.bytes.empty() ? 0U : 7U)) return bits;
    fail();
    return {};
}

ByteView DerReader::berOctetString(DataBuffer& joined, AsnTag tag) {
    const DerElement string = element();
    if (!string.tag.sameType(tag)) {
        fail();
        return {};
    }
    if (!string.tag.constructed) return string.content;
    joined.clear();
    inside(string).appendPieces(joined);
    return ok() ? ByteView(joined) : ByteView();
}

void DerReader::appendPieces(DataBuffer& joined) {
    while (hasMore()) {
        if (auto pieces = optional(asn::kConstructedOctetString)) {
            pieces->appendPieces(joined);
        } else {
            joined.append(octetString());
        }
    }
}

}  // namespace vantrel
