/*
 * Builds DER in one growing buffer whose lengths are filled in afterwards. begin() writes a header
 * of length zero and notes where the content starts; end() completes that header once the size is
 * known. The starts form a stack, so the element begun last must be ended first. A refused object
 * identifier clears ok_ for good, and bytes() and take() then return nothing.
 */
#include "asn1/der_writer.h"

#include <algorithm>
#include <utility>

#include "asn1/der_reader.h"
#include "asn1/oid.h"

namespace vantrel {

DataBuffer encodeInteger(int64_t value) {
    size_t size = 1;
    // The shift keeps the sign, and octets are added until the rest fits a signed one: 128 needs
    // two, 00 80, while -128 needs only 80.
    for (int64_t rest = value; rest < INT8_MIN || rest > INT8_MAX; rest >>= 8) ++size;
    uint8_t octets[sizeof value];
    storeBe64(octets, static_cast<uint64_t>(value));
    return DataBuffer(ByteView(octets).last(size));
}

DerWriter::DerWriter() {
    out_.setSecure();
}

ByteView DerWriter::bytes() const {
    return ok_ ? ByteView(out_) : ByteView();
}

DataBuffer DerWriter::take() {
    return ok_ ? std::move(out_) : DataBuffer();
}

void DerWriter::begin(AsnTag tag) {
    appendAsnHeader(out_, tag, 0);
    contentStarts_.push_back(out_.size());
}

void DerWriter::end() {
    completeAsnHeader(out_, contentStarts_.back());
    contentStarts_.pop_back();
}

void DerWriter::endSorted() {
    const size_t contentStart = contentStarts_.back();
    // The views to be sorted must point into a copy, because the elements are written back over
    // their old places. Their total size stays the same.
    DataBuffer unsorted;
    unsorted.setSecure();
    unsorted.append(ByteView(out_).subspan(contentStart));

    std::vector<ByteView> elements;
    for (DerReader in(unsorted); in.hasMore();) elements.push_back(in.element().raw);
    std::sort(elements.begin(), elements.end(), [](ByteView a, ByteView b) { return asText(a) < asText(b); });
    uint8_t* target = out_.data() + contentStart;
    for (const ByteView element : elements) target = std::copy(element.begin(), element.end(), target);
    end();
}

void DerWriter::raw(ByteView der) {
    out_.append(der);
}

void DerWriter::retagged(AsnTag tag, ByteView der) {
    primitive(tag, DerReader(der).element().content);
}

void DerWriter::primitive(AsnTag tag, ByteView content) {
    appendAsnHeader(out_, tag, content.size());
    out_.append(content);
}

void DerWriter::boolean(bool value, AsnTag tag) {
    const uint8_t content[] = {value ? uint8_t{0xFF} : uint8_t{0}};
    primitive(tag, content);
}

void DerWriter::integer(int64_t value, AsnTag tag) {
    primitive(tag, encodeInteger(value));
}

void DerWriter::unsignedInteger(ByteView magnitude, AsnTag tag) {
    while (!magnitude.empty() && magnitude[0] == 0) magnitude = magnitude.subspan(1);
    // Zero still needs one octet, and a set top bit would read as negative: 80 becomes 00 80,
    // while 7F stays as it is.
    const bool needsZero = magnitude.empty() || magnitude[0] > INT8_MAX;
    appendAsnHeader(out_, tag, magnitude.size() + (needsZero ? 1 : 0));
    if (needsZero) out_.appendChar(0);
    out_.append(magnitude);
}

void DerWriter::oid(std::string_view dotted, AsnTag tag) {
    if (const std::optional<DataBuffer> content = encodeOid(dotted)) {
        primitive(tag, *content);
    } else {
        ok_ = false;
    }
}

void DerWriter::algorithm(std::string_view dotted, ByteView parameters) {
    sequence([&] {
        oid(dotted);
        raw(parameters);
    });
}

void DerWriter::bitString(ByteView bytes, uint8_t unusedBits, AsnTag tag) {
    // The count of unused bits is an octet of the content, so the length includes it.
    appendAsnHeader(out_, tag, 1 + bytes.size());
    out_.appendChar(unusedBits);
    out_.append(bytes);
}

}  // namespace vantrel
