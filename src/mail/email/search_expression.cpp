#include "mail/email/search_expression.h"

#include <algorithm>
#include <vector>

#include "core/ascii.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "mail/email/email_bodies.h"

namespace vantrel {
namespace {

enum class Token : uint32_t {
    falseValue = 0,
    trueValue = 1,
    notOp = 3,
    andOp = 4,
    orOp = 5,
    like = 6,
    equal = 7,
    greater = 8,
    less = 9,
    lessOrEqual = 10,
    greaterOrEqual = 11,
    notEqual = 12,
    quoted = 13,
    word = 14,
    open = 15,
    close = 16,
    contains = 17,
};

struct ExpressionToken {
    Token type;
    std::string text;
};

struct Keyword {
    std::string_view text;
    Token type;
};

// In the order they are tried; the words match without regard to case, and need not end there.
constexpr Keyword kKeywords[] = {
    {"like", Token::like},         {"contains", Token::contains}, {"not", Token::notOp}, {"or", Token::orOp},
    {"||", Token::orOp},           {"and", Token::andOp},         {"&&", Token::andOp},  {"<=", Token::lessOrEqual},
    {">=", Token::greaterOrEqual}, {"!=", Token::notEqual},       {"!", Token::notOp},   {"<>", Token::notEqual},
    {"=", Token::equal},           {">", Token::greater},         {"<", Token::less},
};

bool isValue(Token t) {
    return t == Token::quoted || t == Token::word;
}
bool isBoolean(Token t) {
    return t == Token::falseValue || t == Token::trueValue;
}
bool isLogical(Token t) {
    return t == Token::andOp || t == Token::orOp;
}
bool isComparison(Token t) {
    return (t >= Token::like && t <= Token::notEqual) || t == Token::contains;
}

void balance(std::string& text) {
    const auto opened = std::count(text.begin(), text.end(), '(');
    const auto closed = std::count(text.begin(), text.end(), ')');
    if (opened > closed) text.append(static_cast<size_t>(opened - closed), ')');
    if (closed > opened) text.insert(0, static_cast<size_t>(closed - opened), '(');
}

std::vector<ExpressionToken> tokenize(std::string_view text) {
    std::vector<ExpressionToken> tokens;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '(' || c == ')') {
            tokens.push_back({c == '(' ? Token::open : Token::close, {}});
            ++i;
            continue;
        }
        const std::string_view rest = text.substr(i);
        const Keyword* keyword = nullptr;
        for (const Keyword& each : kKeywords) {
            if (beginsWithIgnoreCase(rest, each.text)) {
                keyword = &each;
                break;
            }
        }
        if (keyword) {
            tokens.push_back({keyword->type, {}});
            i += keyword->text.size();
            continue;
        }
        std::string value;
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                value += text[i];
            }
            if (i < text.size()) ++i;
            tokens.push_back({Token::quoted, std::move(value)});
            continue;
        }
        for (; i < text.size(); ++i) {
            const char d = text[i];
            if (d == ' ' || d == '\t' || d == '\r' || d == '\n' || d == '(' || d == ')') break;
            if (d == '\\' && i + 1 < text.size()) {
                const char next = text[i + 1];
                if (next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '(' || next == ')') break;
                ++i;
            }
            value += text[i];
        }
        tokens.push_back({Token::word, std::move(value)});
    }
    return tokens;
}

class Evaluator {
public:
    explicit Evaluator(const ExpressionTermSource& source) : source_(source) {}

    bool truthOf(const ExpressionToken& token) const {
        if (isBoolean(token.type)) return token.type == Token::trueValue;
        if (token.type != Token::word) return false;
        std::string value;
        source_.getTermValue(token.text, value);
        if (value.empty()) return false;
        const std::string_view trimmedValue = trimmedLeftOf(value);
        const auto parsed = vnParseInt(trimmedValue);
        const size_t signs = (!trimmedValue.empty() && (trimmedValue[0] == '-' || trimmedValue[0] == '+')) ? 1 : 0;
        if (parsed.length > signs && !trimmedValue.empty()) return parsed.value != 0;
        return true;
    }

    std::string textOf(const ExpressionToken& token) const {
        if (token.type == Token::quoted) return token.text;
        if (token.type == Token::word) {
            std::string value;
            source_.getTermValue(token.text, value);
            return value;
        }
        return token.type == Token::trueValue ? "1" : "0";
    }

    bool compare(const ExpressionToken& left, Token op, const ExpressionToken& right) const {
        const std::string a = textOf(left);
        const std::string b = textOf(right);
        switch (op) {
            case Token::equal: return equalsIgnoreCase(a, b);
            case Token::notEqual: return !equalsIgnoreCase(a, b);
            case Token::less: return compareStrNoCase(a, b) < 0;
            case Token::greater: return compareStrNoCase(a, b) > 0;
            case Token::lessOrEqual: return compareStrNoCase(a, b) <= 0;
            case Token::greaterOrEqual: return compareStrNoCase(a, b) >= 0;
            case Token::contains: return foldForSearch(a).find(foldForSearch(b)) != std::string::npos;
            case Token::like:
                if (right.type == Token::word || b.find_first_of("*?") == std::string::npos) {
                    return equalsIgnoreCase(a, b);
                }
                return starMatch(a, b);
            default: return false;
        }
    }

    /// Reduces the top of the stack once; false when no rule fits.
    bool reduceOnce(std::vector<ExpressionToken>& stack, bool& pause) const {
        const size_t n = stack.size();
        if (n >= 3) {
            ExpressionToken& t3 = stack[n - 3];
            const ExpressionToken& t2 = stack[n - 2];
            const ExpressionToken& t1 = stack[n - 1];
            if (t3.type == Token::open && (isValue(t2.type) || isBoolean(t2.type)) && t1.type == Token::close) {
                t3 = t2;
                stack.resize(n - 2);
                return true;
            }
            if (isBoolean(t3.type) && isLogical(t2.type) && isBoolean(t1.type)) {
                const bool a = t3.type == Token::trueValue, b = t1.type == Token::trueValue;
                const bool result = t2.type == Token::andOp ? (a && b) : (a || b);
                t3 = {result ? Token::trueValue : Token::falseValue, {}};
                stack.resize(n - 2);
                return true;
            }
            if (isValue(t3.type) && isComparison(t2.type) && isValue(t1.type)) {
                const bool result = compare(t3, t2.type, t1);
                t3 = {result ? Token::trueValue : Token::falseValue, {}};
                stack.resize(n - 2);
                return true;
            }
        }
        if (n >= 2) {
            ExpressionToken& t2 = stack[n - 2];
            const ExpressionToken& t1 = stack[n - 1];
            if (t2.type == Token::notOp && (isValue(t1.type) || isBoolean(t1.type))) {
                t2 = {truthOf(t1) ? Token::falseValue : Token::trueValue, {}};
                stack.resize(n - 1);
                return true;
            }
            if (t2.type == Token::close && t1.type == Token::open) {
                stack.resize(n - 2);
                pause = true;
                return true;
            }
        }
        return false;
    }

private:
    static std::string_view trimmedLeftOf(std::string_view text) {
        while (!text.empty() && isWhitespace(text.front())) text.remove_prefix(1);
        return text;
    }

    static std::string foldForSearch(std::string_view text) {
        std::string out(text);
        for (char& c : out) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 'a' && byte <= 'z') c = static_cast<char>(byte - 0x20);
            if (byte >= 0xE0 && byte <= 0xFE) c = static_cast<char>(byte - 0x20);
        }
        return out;
    }

    /// '*' stands for any run of characters; every other character, '?' included, for itself.
    static bool starMatch(std::string_view text, std::string_view pattern) {
        size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
        while (t < text.size()) {
            if (p < pattern.size() && pattern[p] == '*') {
                starP = p++;
                starT = t;
            } else if (p < pattern.size() && toLowerAscii(pattern[p]) == toLowerAscii(text[t])) {
                ++p;
                ++t;
            } else if (starP != std::string_view::npos) {
                p = starP + 1;
                t = ++starT;
            } else {
                return false;
            }
        }
        while (p < pattern.size() && pattern[p] == '*') ++p;
        return p == pattern.size();
    }

    const ExpressionTermSource& source_;
};

}  // namespace

void ExpressionTermSource::getTermValue(std::string_view, std::string&) const {}

void EmailTerms::getTermValue(std::string_view name, std::string& out) const {
    if (equalsIgnoreCase(name, "body")) {
        DataBuffer body;
        getBodyData(email_, body);
        out.append(body.text());
        return;
    }
    out.append(email_.headerValue(name));
}

bool _vnExpression::evaluate(const ExpressionTermSource& source, LogBase&) {
    balance(text_);
    const Evaluator evaluator(source);
    std::vector<ExpressionToken> stack;
    for (ExpressionToken& token : tokenize(text_)) {
        stack.push_back(std::move(token));
        bool pause = false;
        while (!pause && evaluator.reduceOnce(stack, pause)) {
        }
    }
    return !stack.empty() && evaluator.truthOf(stack.front());
}

}  // namespace vantrel
