// The identifier and length octets of an ASN.1 element (X.690 8.1), shared by every reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/bytes.h"

namespace vantrel {

class DataBuffer;

/// No decoder follows constructed elements deeper than this.
inline constexpr int kMaxAsnDepth = 256;
inline constexpr std::string_view kAsnTooDeepMessage = "ASN.1 is nested too deeply.";

enum class AsnClass : uint8_t { Universal, Application, ContextSpecific, Private };

struct AsnTag {
    uint32_t number = 0;
    AsnClass tagClass = AsnClass::Universal;
    bool constructed = false;

    constexpr bool operator==(const AsnTag&) const = default;
    constexpr bool isUniversal() const { return tagClass == AsnClass::Universal; }
    /// Equal but for the constructed bit, which BER leaves to the sender of a string.
    constexpr bool sameType(AsnTag other) const { return number == other.number && tagClass == other.tagClass; }
};

namespace asn {

inline constexpr AsnTag kBoolean{1};
inline constexpr AsnTag kInteger{2};
inline constexpr AsnTag kBitString{3};
inline constexpr AsnTag kOctetString{4};
inline constexpr AsnTag kNull{5};
inline constexpr AsnTag kOid{6};
inline constexpr AsnTag kEnumerated{10};
inline constexpr AsnTag kUtf8String{12};
inline constexpr AsnTag kRelativeOid{13};
inline constexpr AsnTag kSequence{16, AsnClass::Universal, true};
inline constexpr AsnTag kSet{17, AsnClass::Universal, true};
inline constexpr AsnTag kNumericString{18};
inline constexpr AsnTag kPrintableString{19};
inline constexpr AsnTag kT61String{20};
inline constexpr AsnTag kIa5String{22};
inline constexpr AsnTag kUtcTime{23};
inline constexpr AsnTag kGeneralizedTime{24};
inline constexpr AsnTag kVisibleString{26};
inline constexpr AsnTag kUniversalString{28};
inline constexpr AsnTag kBmpString{30};
inline constexpr AsnTag kConstructedOctetString{4, AsnClass::Universal, true};

/// A constructed [number]: an EXPLICIT tag, or an IMPLICIT one on a SEQUENCE or SET.
constexpr AsnTag context(uint32_t number) {
    return {number, AsnClass::ContextSpecific, true};
}
/// A primitive [number]: an IMPLICIT tag on a string or a number.
constexpr AsnTag contextPrimitive(uint32_t number) {
    return {number, AsnClass::ContextSpecific, false};
}

}  // namespace asn

enum class AsnHeaderError : uint8_t {
    None,
    TooShort,          // fewer than two bytes
    BadEndOfContents,  // a zero identifier with a length that is not zero
    CutTag,
    TagTooLong,
    NoLength,
    CutLength,
    LengthTooLong,
};

struct AsnHeader {
    AsnTag tag;
    AsnHeaderError error = AsnHeaderError::None;
    bool endOfContents = false;
    bool indefinite = false;
    bool longFormLength = false;
    size_t size = 0;           // of the header itself
    size_t contentLength = 0;  // as claimed: the content may not be there
};

AsnHeader parseAsnHeader(ByteView bytes);

/// Appends a header of definite length. With `longForm` a length below 128 is written as 0x81 and one octet.
void appendAsnHeader(DataBuffer& out, AsnTag tag, size_t contentLength, bool longForm = false);
/// Writes the length of everything from `contentStart` on into the header before it, which was appended with a
/// length of zero.
void completeAsnHeader(DataBuffer& out, size_t contentStart, bool longForm = false);

/// "boolean", "integer", ... or "unknown".
std::string_view universalTagName(uint32_t number);

}  // namespace vantrel
