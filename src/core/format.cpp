#include "core/format.h"

#include <optional>

#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"

namespace vantrel::SysUtil {
namespace {

struct Directive {
    size_t width;  // 0 when none is given
    bool zeroPadded;
    char letter;
    size_t length;  // in the pattern, after the '%'
};

Directive readDirective(std::string_view afterPercent) {
    const std::string_view digits = leadingDigits(afterPercent);
    const char letter = digits.size() < afterPercent.size() ? afterPercent[digits.size()] : '\0';
    return {uintValue(digits), digits.starts_with('0'), letter, digits.size() + 1};
}

std::optional<std::string> formatValue(const Directive& directive, const FormatArgument& argument) {
    const size_t digits = directive.zeroPadded ? directive.width : 0;
    const auto unsigned32 = static_cast<uint32_t>(argument.number);
    switch (directive.letter) {
        case 's': return std::string(argument.text);
        case 'u': return zeroPadded(unsigned32, digits);
        case 'w': return zeroPadded(static_cast<uint16_t>(unsigned32), digits);
        case 'b': return zeroPadded(static_cast<uint8_t>(unsigned32), digits);
        case 'x': return zeroPadded(unsigned32, digits, 16);
        case 'X': return upperAscii(zeroPadded(unsigned32, digits, 16));
        case 'd':
            if (argument.number >= 0) return zeroPadded(static_cast<uint64_t>(argument.number), digits);
            return '-' + zeroPadded(0 - static_cast<uint64_t>(argument.number), digits > 0 ? digits - 1 : 0);
        default: return std::nullopt;
    }
}

template <class Number>
size_t store(ParsedNumber<Number> parsed, const ScanTarget& target) {
    if (parsed.length == 0 || !target.storeNumber) return 0;
    target.storeNumber(target.place, parsed.value);
    return parsed.length;
}

// Returns the number of input bytes consumed, which is 0 for a failure.
size_t scanValue(std::string_view input, const Directive& directive, const ScanTarget& target) {
    const size_t width = directive.width;
    switch (directive.letter) {
        case 's':
            return target.text ? target.text->assign(width ? input.substr(0, width) : firstWord(input)).size() : 0;
        case 'b':
        case 'u': return store(width ? vnParseUintN(input, width) : vnParseUint(input), target);
        case 'd': return store(width ? vnParseIntN(input, width) : vnParseInt(input), target);
        case 'x':
        case 'X': return store(width ? vnParseHexN(input, width) : vnStrToL(input, 16), target);
        case 'o': return width ? 0 : store(vnStrToL(input, 8), target);
        default: return 0;
    }
}

}  // namespace

std::string formatList(std::string_view pattern, std::initializer_list<FormatArgument> arguments) {
    std::string out;
    const FormatArgument* next = arguments.begin();
    for (size_t percent; (percent = pattern.find('%')) != std::string_view::npos;) {
        out.append(pattern, 0, percent);
        pattern.remove_prefix(percent + 1);
        const Directive directive = readDirective(pattern);
        const auto value = next == arguments.end() ? std::nullopt : formatValue(directive, *next++);
        if (!value) continue;
        out.append(*value, 0, directive.width ? directive.width : std::string::npos);
        pattern.remove_prefix(directive.length);
    }
    return out.append(pattern);
}

size_t scanList(std::string_view input, std::string_view pattern, std::initializer_list<ScanTarget> targets) {
    size_t filled = 0;
    while (filled < targets.size() && !input.empty() && !pattern.empty()) {
        const char expected = pattern.front();
        pattern.remove_prefix(1);
        if (isWhitespace(expected)) {
            input = trimmedLeft(input);
        } else if (expected == '%') {
            const Directive directive = readDirective(pattern);
            const size_t consumed = scanValue(input, directive, targets.begin()[filled]);
            if (consumed == 0) break;
            input.remove_prefix(consumed);
            pattern.remove_prefix(directive.length);
            ++filled;
        } else if (input.starts_with(expected)) {
            input.remove_prefix(1);
        } else {
            break;
        }
    }
    return filled;
}

}  // namespace vantrel::SysUtil
