#include "pdf/objects/pdf_syntax.h"

#include <bit>

#include "core/hex.h"
#include "core/log_base.h"
#include "core/utf.h"

namespace vantrel {
namespace {

// PDFDocEncoding from 0x80 to 0xA0, where it departs from Latin-1; 0 marks a byte without a character.
constexpr char16_t kDocEncodingHigh[] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC,
};

bool isRegular(uint8_t byte) {
    return !isPdfWhite(byte) && !isPdfDelimiter(byte);
}

class ValueParser {
public:
    ValueParser(PdfLexer& in, LogBase& log) : in_(in), log_(log) {}

    std::optional<PdfValue> value(int depth) {
        in_.skipWhiteAndComments();
        if (in_.atEnd()) return fail("A PDF value was cut short.");
        if (depth > kPdfMaxNesting) return fail("PDF values are nested too deeply.");
        const uint64_t begin = in_.base + in_.pos;
        std::optional<PdfValue> parsed = byFirstByte(depth);
        if (parsed) {
            parsed->begin = begin;
            parsed->end = in_.base + in_.pos;
        }
        return parsed;
    }

private:
    std::optional<PdfValue> byFirstByte(int depth) {
        const uint8_t first = in_.peek();
        if (first == '(') return literal();
        if (first == '<' && in_.peek(1) == '<') return dictionary(depth);
        if (first == '<') return hexString();
        if (first == '[') return array(depth);
        if (first == '/') return PdfValue::name(nameToken());
        if (first == '-' || first == '+' || first == '.' || (first >= '0' && first <= '9')) return numberOrRef();
        if (in_.skipKeyword("true")) return PdfValue::boolean(true);
        if (in_.skipKeyword("false")) return PdfValue::boolean(false);
        if (in_.skipKeyword("null")) return PdfValue();
        log_.LogError("Unrecognized PDF object");
        log_.LogDataMax("pdfData", asText(in_.rest()), 10);
        return std::nullopt;
    }

    std::optional<PdfValue> fail(std::string_view reason) {
        log_.LogError(reason);
        return std::nullopt;
    }

    std::optional<PdfValue> fail(int number, std::string_view reason) {
        logPdfParseError(number, log_);
        return fail(reason);
    }

    std::optional<PdfValue> literal() {
        const size_t start = in_.pos;
        int depth = 0;
        while (!in_.atEnd()) {
            const uint8_t byte = in_.peek();
            ++in_.pos;
            if (byte == '\\') {
                ++in_.pos;
            } else if (byte == '(') {
                ++depth;
            } else if (byte == ')' && --depth == 0) {
                std::optional<std::string> bytes = unescapePdfLiteral(in_.bytes.subspan(start, in_.pos - start), log_);
                if (!bytes) return std::nullopt;
                return PdfValue::string(*bytes);
            }
        }
        return fail(3451, "A PDF literal string has no closing parenthesis.");
    }

    std::optional<PdfValue> hexString() {
        ++in_.pos;
        std::string digits;
        while (!in_.atEnd() && in_.peek() != '>') {
            const uint8_t byte = in_.peek();
            ++in_.pos;
            if (isPdfWhite(byte)) continue;
            if (hexDigitValue(static_cast<char>(byte)) < 0)
                return fail("A PDF hexadecimal string holds a non-hex byte.");
            digits.push_back(static_cast<char>(byte));
        }
        if (in_.atEnd()) return fail(3453, "A PDF hexadecimal string has no closing '>'.");
        ++in_.pos;
        if (digits.size() % 2 != 0) digits.push_back('0');
        return PdfValue::string(fromHex(digits).text(), true);
    }

    std::string nameToken() {
        const size_t start = in_.pos++;
        while (!in_.atEnd() && isRegular(in_.peek())) ++in_.pos;
        return std::string(asText(in_.bytes.subspan(start, in_.pos - start)));
    }

    std::optional<PdfValue> numberOrRef() {
        const size_t start = in_.pos;
        if (const std::optional<PdfObjectId> ref = referenceHere()) return PdfValue::reference(*ref);
        in_.pos = start;
        while (!in_.atEnd()) {
            const uint8_t byte = in_.peek();
            if (!(byte == '-' || byte == '+' || byte == '.' || (byte >= '0' && byte <= '9'))) break;
            ++in_.pos;
        }
        return PdfValue::number(asText(in_.bytes.subspan(start, in_.pos - start)));
    }

    // "12 0 R": digits, white space, digits, white space, "R" as a whole token.
    std::optional<PdfObjectId> referenceHere() {
        const size_t start = in_.pos;
        const std::optional<uint64_t> num = in_.readUnsigned();
        if (!num || in_.atEnd() || !isPdfWhite(in_.peek())) return std::nullopt;
        in_.skipWhiteAndComments();
        const std::optional<uint64_t> gen = in_.readUnsigned();
        if (!gen || in_.atEnd() || !isPdfWhite(in_.peek())) {
            in_.pos = start;
            return std::nullopt;
        }
        in_.skipWhiteAndComments();
        if (*num > UINT32_MAX || *gen > UINT16_MAX || !in_.skipKeyword("R")) {
            in_.pos = start;
            return std::nullopt;
        }
        return PdfObjectId{static_cast<uint32_t>(*num), static_cast<uint16_t>(*gen)};
    }

    std::optional<PdfValue> array(int depth) {
        ++in_.pos;
        PdfValue result = PdfValue::array();
        for (;;) {
            in_.skipWhiteAndComments();
            if (in_.atEnd()) return fail(3457, "A PDF array has no closing ']'.");
            if (in_.peek() == ']') break;
            std::optional<PdfValue> item = value(depth + 1);
            if (!item) return std::nullopt;
            result.items.push_back(std::move(*item));
        }
        ++in_.pos;
        return result;
    }

    std::optional<PdfValue> dictionary(int depth) {
        in_.pos += 2;
        PdfValue result = PdfValue::dict();
        for (;;) {
            in_.skipWhiteAndComments();
            if (in_.atEnd()) return fail(3455, "A PDF dictionary has no closing '>>'.");
            if (in_.peek() == '>') break;
            if (in_.peek() != '/') return fail(1042, "A PDF dictionary key is not a name.");
            std::string key = nameToken();
            std::optional<PdfValue> item = value(depth + 1);
            if (!item) return std::nullopt;
            result.entries.push_back({std::move(key), std::move(*item)});
        }
        if (!in_.startsWith(">>")) return fail(1041, "A PDF dictionary has no closing '>>'.");
        in_.pos += 2;
        return result;
    }

    PdfLexer& in_;
    LogBase& log_;
};

void appendDecimal(DataBuffer& out, uint64_t value) {
    out.append(std::to_string(value));
}

// A space is needed before a value unless it starts with a delimiter.
bool startsWithDelimiter(const PdfValue& value) {
    switch (value.kind) {
        case PdfKind::Name:
        case PdfKind::String:
        case PdfKind::Array:
        case PdfKind::Dict: return true;
        case PdfKind::Reserved: return !value.text.empty() && isPdfDelimiter(static_cast<uint8_t>(value.text[0]));
        default: return false;
    }
}

void writeString(const PdfValue& value, DataBuffer& out, const PdfStringEncryptor* cipher) {
    if (cipher) {
        const std::string sealed = cipher->encryptString(value.text);
        out.append("<");
        out.append(toHexLower(asBytes(sealed)));
        out.append(">");
    } else if (value.flag) {
        out.append("<");
        out.append(toHexLower(asBytes(value.text)));
        out.append(">");
    } else {
        out.append("(");
        out.append(escapePdfLiteral(value.text, true));
        out.append(")");
    }
}

}  // namespace

bool isPdfWhite(uint8_t byte) {
    return byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t' || byte == 0 || byte == '\f';
}

bool isPdfDelimiter(uint8_t byte) {
    return byte == '(' || byte == ')' || byte == '<' || byte == '>' || byte == '[' || byte == ']' || byte == '{' ||
           byte == '}' || byte == '/' || byte == '%';
}

bool PdfLexer::startsWith(std::string_view text) const {
    return rest().size() >= text.size() && asText(rest().first(text.size())) == text;
}

void PdfLexer::skipWhiteAndComments() {
    while (!atEnd()) {
        const uint8_t byte = peek();
        if (isPdfWhite(byte)) {
            ++pos;
        } else if (byte == '%') {
            while (!atEnd() && peek() != '\r' && peek() != '\n') ++pos;
        } else {
            return;
        }
    }
}

bool PdfLexer::skipKeyword(std::string_view keyword) {
    if (!startsWith(keyword)) return false;
    const size_t after = pos + keyword.size();
    if (after < bytes.size() && isRegular(bytes[after])) return false;
    pos = after;
    return true;
}

std::optional<uint64_t> PdfLexer::readUnsigned() {
    const size_t start = pos;
    uint64_t value = 0;
    while (!atEnd() && peek() >= '0' && peek() <= '9') {
        if (value > (UINT64_MAX - 9) / 10) {
            pos = start;
            return std::nullopt;
        }
        value = value * 10 + (peek() - '0');
        ++pos;
    }
    if (pos == start) return std::nullopt;
    return value;
}

std::optional<PdfObjectId> PdfLexer::readObjectHeader() {
    const size_t start = pos;
    skipWhiteAndComments();
    const std::optional<uint64_t> num = readUnsigned();
    skipWhiteAndComments();
    const std::optional<uint64_t> gen = readUnsigned();
    skipWhiteAndComments();
    if (num && gen && *num <= UINT32_MAX && *gen <= UINT16_MAX && skipKeyword("obj")) {
        return PdfObjectId{static_cast<uint32_t>(*num), static_cast<uint16_t>(*gen)};
    }
    pos = start;
    return std::nullopt;
}

std::optional<PdfValue> parsePdfValue(PdfLexer& in, LogBase& log) {
    const size_t start = in.pos;
    std::optional<PdfValue> value = ValueParser(in, log).value(0);
    if (!value) in.pos = start;
    return value;
}

std::optional<std::string> unescapePdfLiteral(ByteView token, LogBase& log) {
    if (token.size() < 2 || token.front() != '(' || token.back() != ')') {
        log.LogError("Not a PDF literal string.");
        return std::nullopt;
    }
    std::string out;
    out.reserve(token.size());
    const ByteView body = token.subspan(1, token.size() - 2);
    for (size_t i = 0; i < body.size(); ++i) {
        const char byte = static_cast<char>(body[i]);
        if (byte != '\\') {
            out.push_back(byte);
            continue;
        }
        if (++i == body.size()) break;
        const char escaped = static_cast<char>(body[i]);
        switch (escaped) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            default:
                if (escaped >= '0' && escaped <= '7') {
                    int code = 0;
                    size_t digits = 0;
                    while (digits < 3 && i < body.size() && body[i] >= '0' && body[i] <= '7') {
                        code = code * 8 + (body[i++] - '0');
                        ++digits;
                    }
                    --i;
                    out.push_back(static_cast<char>(code & 0xFF));
                } else {
                    out.push_back(escaped);
                }
        }
    }
    return out;
}

std::string escapePdfLiteral(std::string_view bytes, bool octal) {
    std::string out;
    out.reserve(bytes.size() + 8);
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        switch (c) {
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            case '\t': out += octal ? "\\t" : "\t"; continue;
            case '\\':
            case '(':
            case ')':
                out.push_back('\\');
                out.push_back(c);
                continue;
            default: break;
        }
        if (octal && (byte < 32 || byte > 126)) {
            out.push_back('\\');
            out.push_back(static_cast<char>('0' + (byte >> 6)));
            out.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
            out.push_back(static_cast<char>('0' + (byte & 7)));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string pdfTextStringBytes(std::string_view utf8) {
    bool ascii = true;
    for (const char c : utf8) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
    if (ascii) return std::string(utf8);
    DataBuffer out;
    out.append(std::string_view("\xFE\xFF"));
    appendUtf16Bytes(out, utf8, std::endian::big);
    return std::string(out.text());
}

std::string pdfTextStringToUtf8(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
        return utf16BytesToUtf8(asBytes(bytes.substr(2)), std::endian::big);
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        char32_t code = byte;
        if (byte >= 0x80 && byte <= 0xA0) code = kDocEncodingHigh[byte - 0x80];
        if (code == 0 && byte != 0) code = 0xFFFD;
        appendUtf8(out, code);
    }
    return out;
}

void writePdfValue(const PdfValue& value, DataBuffer& out, PdfMarks* marks, const PdfStringEncryptor* cipher) {
    switch (value.kind) {
        case PdfKind::Null: out.append("null"); return;
        case PdfKind::Bool: out.append(value.flag ? "true" : "false"); return;
        case PdfKind::Number:
        case PdfKind::Name: out.append(value.text); return;
        case PdfKind::String: writeString(value, out, cipher); return;
        case PdfKind::Ref:
            appendDecimal(out, value.num);
            out.append(" ");
            appendDecimal(out, value.gen);
            out.append(" R");
            return;
        case PdfKind::Reserved:
            if (marks) {
                if (marks->size() <= value.num) marks->resize(value.num + 1);
                (*marks)[value.num] = out.size();
            }
            out.append(value.text);
            return;
        case PdfKind::Array:
            out.append("[");
            for (size_t i = 0; i < value.items.size(); ++i) {
                if (i > 0 && !startsWithDelimiter(value.items[i])) out.append(" ");
                writePdfValue(value.items[i], out, marks, cipher);
            }
            out.append("]");
            return;
        case PdfKind::Dict:
            out.append("<<");
            for (const PdfEntry& entry : value.entries) {
                out.append(entry.key);
                if (!startsWithDelimiter(entry.value)) out.append(" ");
                writePdfValue(entry.value, out, marks, cipher);
            }
            out.append(">>");
            return;
    }
}

std::string pdfValueText(const PdfValue& value) {
    DataBuffer out;
    writePdfValue(value, out);
    return std::string(out.text());
}

}  // namespace vantrel
