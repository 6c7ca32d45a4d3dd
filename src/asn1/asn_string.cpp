#include "asn1/asn_string.h"

#include "core/ascii.h"
#include "core/cp1252.h"
#include "core/log_base.h"
#include "core/string_number.h"
#include "core/utf.h"
#include "text/charset/encoding_convert.h"
#include "text/time/sys_time.h"

namespace vantrel {
namespace {

constexpr int kT61CodePage = 20261;

DataBuffer convertCodePage(int from, int to, ByteView bytes) {
    LogNull quiet;
    DataBuffer converted;
    EncodingConvert().convertPiece(from, to, bytes, converted, quiet);
    return converted;
}

template <class Predicate>
DataBuffer keepOnly(std::string_view text, Predicate isWanted) {
    DataBuffer kept;
    for (const uint8_t byte : asBytes(text)) {
        if (isWanted(byte)) kept.appendChar(byte);
    }
    return kept;
}

std::string utf32BeToUtf8(ByteView bytes) {
    std::string text;
    for (; bytes.size() >= sizeof(char32_t); bytes = bytes.subspan(sizeof(char32_t)))
        appendUtf8(text, loadBe32(bytes.data()));
    return text;
}

}  // namespace

std::optional<AsnTag> asnStringTypeByName(std::string_view name) {
    static constexpr std::pair<std::string_view, AsnTag> kTypes[] = {
        {"utf8", asn::kUtf8String},
        {"ia5", asn::kIa5String},
        {"printable", asn::kPrintableString},
        {"visible", asn::kVisibleString},
        {"numeric", asn::kNumericString},
        {"t61", asn::kT61String},
        {"bmp", asn::kBmpString},
        {"universal", asn::kUniversalString},
    };
    for (const auto& [known, type] : kTypes) {
        if (name == known) return type;
    }
    return std::nullopt;
}

DataBuffer encodeAsnString(AsnTag type, std::string_view utf8) {
    DataBuffer content;
    switch (type.number) {
        case asn::kIa5String.number:
        case asn::kPrintableString.number:
        case asn::kVisibleString.number: return keepOnly(utf8, [](uint8_t byte) { return byte <= INT8_MAX; });
        case asn::kNumericString.number:
            return keepOnly(utf8, [](uint8_t byte) { return byte == ' ' || isDigit(static_cast<char>(byte)); });
        case asn::kT61String.number: return convertCodePage(kCodePageUtf8, kT61CodePage, asBytes(utf8));
        case asn::kBmpString.number: appendUtf16Bytes(content, utf8, std::endian::big); return content;
        case asn::kUniversalString.number:
            for (const char32_t codePoint : utf8ToUtf32(utf8)) content.appendUint32_be(codePoint);
            return content;
        default: return DataBuffer(asBytes(utf8));
    }
}

std::string decodeAsnString(AsnTag type, ByteView content) {
    switch (type.number) {
        case asn::kIa5String.number: return ansiToUtf8(asText(content));
        case asn::kT61String.number: return std::string(convertCodePage(kT61CodePage, kCodePageUtf8, content).text());
        case asn::kBmpString.number: return utf16BytesToUtf8(content, std::endian::big);
        case asn::kUniversalString.number: return utf32BeToUtf8(content);
        default: return std::string(asText(content));
    }
}

std::string asnDisplayText(AsnTag type, ByteView content) {
    const bool isWide = type.sameType(asn::kBmpString) || type.sameType(asn::kUniversalString);
    std::string text(asText(content));
    if (isWide) text = decodeAsnString(type, content);
    if (type.sameType(asn::kT61String)) text = ansiToUtf8(text);
    if (text.find('\0') == std::string::npos && isWellFormedUtf8(text)) return text;

    std::string repaired;
    for (const char32_t codePoint : utf8ToUtf32(text))
        appendUtf8(repaired, codePoint == 0 ? kReplacementChar : codePoint);
    return repaired;
}

std::string utcTimeOrNow(std::string_view text) {
    constexpr size_t kMinTimeSize = 5;
    if (text.size() >= kMinTimeSize) return std::string(text);
    const VantrelSysTime now = VantrelSysTime::getCurrentGmt();
    std::string digits;
    for (const int field : {now.year % 100, now.month, now.day, now.hour, now.minute, now.second}) {
        digits += zeroPadded(static_cast<uint64_t>(field), 2);
    }
    return digits + 'Z';
}

}  // namespace vantrel
