/*
 * Converts object identifiers between dotted text and content octets, which hold each number in
 * groups of seven bits with the top bit set on all but the last. The first two arcs share one
 * number, 40 times the first plus the second, so both directions treat the start apart. Text that
 * cannot be encoded gives no result, while decoding is more forgiving and leaves strictness to
 * isWellFormedOid.
 */
#include "asn1/oid.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace vantrel {
namespace {

// Wide enough for the UUIDs below 2.25. A wider arc is refused: cut short, it could pass for another identifier.
__extension__ using Arc = unsigned __int128;

constexpr Arc kMaxArc = ~Arc{0};
constexpr unsigned kArcsPerRoot = 40;
constexpr unsigned kLastRoot = 2;
constexpr uint8_t kMoreBit = 0x80;
constexpr uint8_t kLowSevenBits = 0x7F;
constexpr size_t kMaxContentSize = 511;

void appendDecimal(std::string& text, Arc arc) {
    // Only 64 bits are handed to to_chars, so a wider arc first writes all but its last digit by
    // recursion. Twenty characters are enough for the largest 64-bit value.
    if (arc > UINT64_MAX) {
        appendDecimal(text, arc / 10);
        arc %= 10;
    }
    char digits[20];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(arc)).ptr);
}

std::string arcsToString(ByteView content, bool firstHoldsTwoArcs) {
    std::string text;
    Arc arc = 0;
    for (const uint8_t octet : content) {
        // Shifting by seven would push set bits out of the top, and the number would turn into
        // another one.
        if (arc > kMaxArc >> 7) return {};
        arc = arc << 7 | (octet & kLowSevenBits);
        if (octet >= kMoreBit) continue;
        // An empty text marks the first number. 2A is 42 and gives 1.2; 88 37 is 1079, and since
        // everything from 80 up belongs to root 2, it gives 2.999.
        if (text.empty() && firstHoldsTwoArcs) {
            const unsigned root =
                arc >= kLastRoot * kArcsPerRoot ? kLastRoot : static_cast<unsigned>(arc) / kArcsPerRoot;
            appendDecimal(text, root);
            arc -= root * kArcsPerRoot;
        }
        if (!text.empty()) text += '.';
        appendDecimal(text, std::exchange(arc, 0));
    }
    return text;
}

void skipWhiteSpace(std::string_view& text) {
    // When nothing but white space is left the search returns npos, which min turns into the full
    // length.
    text.remove_prefix(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
}

bool takeChar(std::string_view& text, char wanted) {
    if (!text.starts_with(wanted)) return false;
    text.remove_prefix(1);
    return true;
}

std::optional<Arc> takeArc(std::string_view& text) {
    skipWhiteSpace(text);
    takeChar(text, '+');
    // Stays empty until a digit is seen, so a missing arc differs from an arc of 0. An overflow
    // gives the same empty result.
    std::optional<Arc> arc;
    for (; !text.empty() && text[0] >= '0' && text[0] <= '9'; text.remove_prefix(1)) {
        Arc value = arc.value_or(0);
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, text[0] - '0', &value)) {
            return std::nullopt;
        }
        arc = value;
    }
    skipWhiteSpace(text);
    return arc;
}

void appendSubidentifier(DataBuffer& content, Arc value, uint8_t moreBit = 0) {
    // The recursion writes the higher groups first, each with the top bit set: 840 is 6 times 128
    // plus 72 and becomes 86 48.
    if (value > kLowSevenBits) appendSubidentifier(content, value >> 7, kMoreBit);
    content.appendChar(static_cast<uint8_t>((value & kLowSevenBits) | moreBit));
}

}  // namespace

std::string oidToString(ByteView content) {
    return arcsToString(content, true);
}

std::string relativeOidToString(ByteView content) {
    return arcsToString(content, false);
}

bool isWellFormedOid(ByteView content) {
    bool subidentifierStarts = true;
    for (const uint8_t octet : content) {
        // An 80 at the start adds only leading zero bits, so 80 01 would be a second spelling of
        // 01.
        if (subidentifierStarts && octet == kMoreBit) return false;
        subidentifierStarts = octet < kMoreBit;
    }
    return subidentifierStarts;
}

std::optional<DataBuffer> encodeOid(std::string_view dotted) {
    const std::optional<Arc> root = takeArc(dotted);
    if (!root || !takeChar(dotted, '.')) return std::nullopt;
    const std::optional<Arc> second = takeArc(dotted);
    // Any other pair shares its first subidentifier with an identifier below root 2, and would be read back as it.
    if (!second || *root > kLastRoot || (*root < kLastRoot && *second >= kArcsPerRoot)) return std::nullopt;

    DataBuffer content;
    appendSubidentifier(content, *root * kArcsPerRoot + *second);
    while (takeChar(dotted, '.')) {
        const std::optional<Arc> arc = takeArc(dotted);
        if (!arc) return std::nullopt;
        appendSubidentifier(content, *arc);
    }
    // Text left over after the last arc, as in 1.2.3x, refuses the whole identifier.
    if (!dotted.empty() || content.size() > kMaxContentSize) return std::nullopt;
    return content;
}

std::string_view oidToPkcsTypeName(std::string_view oid) {
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"1.2.840.113549.1.7.1", "PKCS7 Data"},          {"1.2.840.113549.1.7.2", "PKCS7 SignedData"},
        {"1.2.840.113549.1.7.3", "PKCS7 EnvelopedData"}, {"1.2.840.113549.1.7.4", "PKCS7 SignedAndEnvelopedData"},
        {"1.2.840.113549.1.7.5", "PKCS7 DigestedData"},  {"1.2.840.113549.1.7.6", "PKCS7 EncryptedData"},
        {"1.2.840.113549.1.12.1.1", "PKCS12 KeyBag"},    {"1.2.840.113549.1.12.1.2", "PKCS12 Pkcs8ShroudedKeyBag"},
        {"1.2.840.113549.1.12.1.3", "PKCS12 CertBag"},   {"1.2.840.113549.1.12.1.4", "PKCS12 SecretBag"},
        {"1.2.840.113549.1.12.1.5", "PKCS12 CrlBag"},    {"1.2.840.113549.1.12.1.6", "PKCS12 SafeContentsBag"},
    };
    // Matched by prefix, so the attributes below this arc share one name.
    if (oid.starts_with("1.2.840.113549.1.9")) return "PKCS9 Signature Attribute";
    for (const auto& [known, name] : kNames) {
        if (known == oid) return name;
    }
    return {};
}

}  // namespace vantrel
