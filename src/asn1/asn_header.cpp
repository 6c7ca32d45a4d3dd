#include "asn1/asn_header.h"

#include <array>
#include <bit>
#include <cstring>

#include "core/data_buffer.h"

namespace vantrel {
namespace {

constexpr uint8_t kConstructedBit = 0x20;
constexpr uint8_t kHighTagNumber = 0x1F;
constexpr uint8_t kMoreBit = 0x80;
constexpr uint8_t kLowSevenBits = 0x7F;
constexpr int kClassShift = 6;
constexpr size_t kMaxTagOctets = 4;
constexpr size_t kMaxLengthOctets = 4;

AsnHeaderError readHighTagNumber(ByteView bytes, AsnHeader& header) {
    header.tag.number = 0;
    for (size_t count = 0; count < kMaxTagOctets; ++count) {
        if (header.size == bytes.size()) return AsnHeaderError::CutTag;
        const uint8_t octet = bytes[header.size++];
        header.tag.number = header.tag.number << 7 | (octet & kLowSevenBits);
        if (octet < kMoreBit) return AsnHeaderError::None;
    }
    return AsnHeaderError::TagTooLong;
}

AsnHeaderError readLength(ByteView bytes, AsnHeader& header) {
    if (header.size == bytes.size()) return AsnHeaderError::NoLength;
    const uint8_t first = bytes[header.size++];
    if (first < kMoreBit) {
        header.contentLength = first;
        return AsnHeaderError::None;
    }
    const size_t count = first & kLowSevenBits;
    if (count > kMaxLengthOctets) return AsnHeaderError::LengthTooLong;
    if (count > bytes.size() - header.size) return AsnHeaderError::CutLength;
    header.indefinite = count == 0;
    header.longFormLength = count != 0;
    for (size_t i = 0; i < count; ++i) header.contentLength = header.contentLength << 8 | bytes[header.size++];
    return AsnHeaderError::None;
}

void appendIdentifier(DataBuffer& out, AsnTag tag) {
    const unsigned leading =
        static_cast<unsigned>(tag.tagClass) << kClassShift | (tag.constructed ? kConstructedBit : 0);
    if (tag.number < kHighTagNumber) {
        out.appendChar(static_cast<uint8_t>(leading | tag.number));
        return;
    }
    out.appendChar(static_cast<uint8_t>(leading | kHighTagNumber));
    for (int shift = (static_cast<int>(std::bit_width(tag.number)) - 1) / 7 * 7; shift >= 0; shift -= 7) {
        out.appendChar(static_cast<uint8_t>((tag.number >> shift & kLowSevenBits) | (shift > 0 ? kMoreBit : 0)));
    }
}

// The number of length octets after the first.
size_t extraLengthOctets(size_t length, bool longForm) {
    if (length < kMoreBit) return longForm ? 1 : 0;
    return (static_cast<size_t>(std::bit_width(length)) + 7) / 8;
}

void storeLength(uint8_t* target, size_t length, size_t extraOctets) {
    target[0] = static_cast<uint8_t>(extraOctets == 0 ? length : kMoreBit | extraOctets);
    for (size_t i = extraOctets; i > 0; --i, length >>= 8) target[i] = static_cast<uint8_t>(length);
}

}  // namespace

AsnHeader parseAsnHeader(ByteView bytes) {
    AsnHeader header;
    if (bytes.size() < 2) {
        header.error = AsnHeaderError::TooShort;
        return header;
    }
    const uint8_t identifier = bytes[0];
    if (identifier == 0) {
        header.endOfContents = bytes[1] == 0;
        if (!header.endOfContents) header.error = AsnHeaderError::BadEndOfContents;
        header.size = 2;
        return header;
    }
    header.tag.number = identifier & kHighTagNumber;
    header.tag.tagClass = static_cast<AsnClass>(identifier >> kClassShift);
    header.tag.constructed = (identifier & kConstructedBit) != 0;
    header.size = 1;
    if (header.tag.number == kHighTagNumber) header.error = readHighTagNumber(bytes, header);
    if (header.error == AsnHeaderError::None) header.error = readLength(bytes, header);
    return header;
}

void appendAsnHeader(DataBuffer& out, AsnTag tag, size_t contentLength, bool longForm) {
    appendIdentifier(out, tag);
    const size_t extraOctets = extraLengthOctets(contentLength, longForm);
    storeLength(out.extend(1 + extraOctets).data(), contentLength, extraOctets);
}

void completeAsnHeader(DataBuffer& out, size_t contentStart, bool longForm) {
    const size_t length = out.size() - contentStart;
    const size_t extraOctets = extraLengthOctets(length, longForm);
    if (extraOctets > 0) {
        out.extend(extraOctets);
        std::memmove(out.data() + contentStart + extraOctets, out.data() + contentStart, length);
    }
    storeLength(out.data() + contentStart - 1, length, extraOctets);
}

std::string_view universalTagName(uint32_t number) {
    static constexpr std::array<std::string_view, 31> kNames = {
        "unknown",
        "boolean",
        "integer",
        "bitString",
        "octets",
        "null",
        "oid",
        "objectDescriptor",
        "instanceOf",
        "real",
        "enumerated",
        "embeddedPdv",
        "utf8String",
        "relativeOid",
        "unknown",
        "unknown",
        "sequence",
        "set",
        "numericString",
        "printableString",
        "t61String",
        "videotexString",
        "ia5String",
        "utcTime",
        "generalizedTime",
        "graphicString",
        "visibleString",
        "generalString",
        "universalString",
        "characterString",
        "bmpString",
    };
    return number < kNames.size() ? kNames[number] : "unknown";
}

}  // namespace vantrel
