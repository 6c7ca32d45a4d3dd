#include "core/charset_sniff.h"

#include <algorithm>

#include "core/parse_engine.h"
#include "core/utf.h"

namespace vantrel {
namespace {

using namespace std::string_view_literals;

constexpr int kUtf16Le = 1200;
constexpr int kUtf16Be = 1201;

struct ByteOrderMark {
    std::string_view bytes;
    int codePage;
};

// The mark of UTF-32LE begins like that of UTF-16LE, so it comes first.
constexpr ByteOrderMark kMarks[] = {
    {"\xFF\xFE\0\0"sv, 12000}, {"\xFF\xFE", kUtf16Le},    {"\xFE\xFF", kUtf16Be},
    {kUtf8Bom, 65001},         {"\0\0\xFE\xFF"sv, 12001},
};

bool hasManyZerosAtEverySecond(ByteView bytes, size_t start) {
    constexpr size_t kAlwaysEnough = 33;
    size_t missing = std::clamp<size_t>(bytes.size() / 8, 1, kAlwaysEnough);
    for (size_t at = start; at < bytes.size() && missing > 0; at += 2) missing -= bytes[at] == 0;
    return missing == 0;
}

}  // namespace

std::optional<int> detectBomCodePage(ByteView bytes) {
    for (const ByteOrderMark& mark : kMarks) {
        if (asText(bytes).starts_with(mark.bytes)) return mark.codePage;
    }
    if (hasManyZerosAtEverySecond(bytes, 1)) return kUtf16Le;
    if (hasManyZerosAtEverySecond(bytes, 0)) return kUtf16Be;
    return std::nullopt;
}

bool isUtf16LeAscii(ByteView bytes) {
    for (size_t at = 1; at < bytes.size(); at += 2) {
        if (bytes[at] != 0) return false;
    }
    return !bytes.empty();
}

std::string_view getXmlDeclEncoding(std::string_view text) {
    ParseEngine scanner(text);
    if (!scanner.seekPastNoCase("encoding") || !scanner.seekPast("=")) return {};
    scanner.skipWhitespace();
    if (scanner.currentChar() == '"') scanner.nextChar();
    if (scanner.currentChar() == '\'') scanner.nextChar();
    const std::string_view value = scanner.seekAndCopyUntilAnyOf("\"'");
    return scanner.atEnd() ? "" : value;
}

}  // namespace vantrel
