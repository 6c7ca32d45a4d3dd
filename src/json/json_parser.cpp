#include "json/json_parser.h"

#include <algorithm>
#include <bit>

#include "core/ascii.h"
#include "core/byte_set.h"
#include "core/log_base.h"
#include "core/unicode_text.h"
#include "json/json_node.h"

namespace vantrel {
namespace {

constexpr ByteSet kBlanks(" \t\r\n");
constexpr ByteSet kItemSeparators(" \t\r\n|,");
constexpr ByteSet kTokenEnds(" \t\r\n,]}");
constexpr ByteSet kNameOrObjectEnd("\"}");
constexpr ByteSet kColon(":");
constexpr ByteSet kObjectStart("{");
constexpr ByteSet kParenthesisEnds(")\r\n");

// The first double quote or backslash, or `end`. Looks at eight bytes at a time.
const char* findQuoteOrBackslash(const char* at, const char* end) {
    constexpr uint64_t kOnes = 0x0101010101010101;
    const auto markZeroBytes = [](uint64_t word) { return (word - kOnes) & ~word & (kOnes << 7); };
    for (; end - at >= 8; at += 8) {
        const uint64_t word = loadLe64(reinterpret_cast<const uint8_t*>(at));
        const uint64_t hits = markZeroBytes(word ^ (kOnes * '"')) | markZeroBytes(word ^ (kOnes * '\\'));
        if (hits != 0) return at + std::countr_zero(hits) / 8;
    }
    while (at != end && *at != '"' && *at != '\\') ++at;
    return at;
}

class Parser {
public:
    Parser(JsonSource& source, JsonParseOptions options, bool postmanVariables)
        : source_(source),
          at_(source.text.text().data()),
          end_(at_ + source.text.size()),
          options_(options),
          postmanVariables_(postmanVariables) {}

    bool tooDeep() const { return tooDeep_; }

    JsonMembers parseFirstObject(int depth) {
        if (!skipTo(kObjectStart)) return {};
        ++at_;
        return parseMembers(depth);
    }

private:
    // These two return false at the end of the text.
    bool skipTo(const ByteSet& wanted) {
        const char* at = at_;
        while (at != end_ && !wanted.contains(*at)) ++at;
        at_ = at;
        return at != end_;
    }
    bool skipAll(const ByteSet& unwanted) {
        const char* at = at_;
        while (at != end_ && unwanted.contains(*at)) ++at;
        at_ = at;
        return at != end_;
    }

    // Moves what a container has put on a work stack into a list of exactly that size.
    template <class Item>
    std::pmr::vector<Item> popFrom(std::vector<Item>& stack, size_t start) {
        const auto first = stack.begin() + static_cast<ptrdiff_t>(start);
        std::pmr::vector<Item> items(std::make_move_iterator(first), std::make_move_iterator(stack.end()),
                                     &source_.lists);
        stack.erase(first, stack.end());
        return items;
    }

    std::string_view rest() const { return {at_, end_}; }

    // From after the opening quote to after the closing one.
    std::optional<std::string_view> scanString() {
        const char* const start = at_;
        while ((at_ = findQuoteOrBackslash(at_, end_)) != end_) {
            if (*at_ == '"') return std::string_view(start, at_++);
            at_ += std::min<ptrdiff_t>(2, end_ - at_);
        }
        return std::nullopt;
    }

    JsonMembers parseMembers(int depth) {
        const size_t start = members_.size();
        while (skipTo(kNameOrObjectEnd) && *at_++ == '"') {
            const std::optional<std::string_view> spelling = scanString();
            if (!spelling) break;
            JsonText name = options_.lowerCaseNames ? lowerCaseName(*spelling) : JsonText::sliceOf(*spelling);
            _vnJsonValue value = parseMemberValue(name, depth);
            members_.emplace_back(std::move(name), std::move(value));
        }
        return popFrom(members_, start);
    }

    JsonText lowerCaseName(std::string_view name) const {
        const std::string lower = lowerUtf8(name);
        const bool keep = lower == name || (options_.newDocument && lower.size() > name.size());
        return keep ? JsonText::sliceOf(name) : JsonText::copyOf(lower);
    }

    _vnJsonValue parseMemberValue(const JsonText& name, int depth) {
        if (!skipTo(kColon)) return {};
        ++at_;
        if (!skipAll(kBlanks)) return {};
        if (postmanVariables_ && rest().starts_with("{{")) return parsePostmanVariable(name);
        if (postmanVariables_ && *at_ == '(') return parseParenthesised();
        return parseValue(depth);
    }

    JsonItems parseItems(int depth) {
        const size_t start = items_.size();
        while (skipAll(kItemSeparators)) {
            if (*at_ == ']' || *at_ == '}') {
                ++at_;
                break;
            }
            _vnJsonValue item = parseValue(depth);
            if (!item.isMissing()) items_.push_back(std::move(item));
        }
        return popFrom(items_, start);
    }

    // A value inside a container that lies at `depth`; missing when the text ends inside a scalar.
    _vnJsonValue parseValue(int depth) {
        const char* const start = at_;
        if (*start == '"') {
            ++at_;
            const std::optional<std::string_view> spelling = scanString();
            return spelling ? JsonText::sliceOf(*spelling) : _vnJsonValue();
        }
        if (*start == '{' || *start == '[') return parseContainer(depth + 1);
        return skipTo(kTokenEnds) ? JsonText::sliceOf({start, at_}, false) : _vnJsonValue();
    }

    _vnJsonValue parseContainer(int depth) {
        if (depth > kMaxJsonDepth) {
            tooDeep_ = true;
            at_ = end_;
            return {};
        }
        if (*at_++ == '[') return std::make_shared<_vnJsonArray>(depth, parseItems(depth));
        return std::make_shared<_vnJsonObject>(depth, parseMembers(depth));
    }

    // Gives a sample value for the member, whatever stands between the braces.
    JsonText parsePostmanVariable(const JsonText& name) {
        const size_t close = rest().find("}}");
        at_ = close == std::string_view::npos ? end_ : at_ + close + 2;
        if (endsWithIgnoreCase(name.decoded(), "Id")) return JsonText::bare("123");
        return JsonText::copyOf("{{" + std::string(name.stored()) + "}}");
    }

    _vnJsonValue parseParenthesised() {
        const char* const start = at_;
        if (!skipTo(kParenthesisEnds)) return {};
        return JsonText::string({start, ++at_});
    }

    JsonSource& source_;
    const char* at_;
    const char* const end_;
    const JsonParseOptions options_;
    const bool postmanVariables_;
    bool tooDeep_ = false;
    // The children of all containers that are open, outermost first.
    std::vector<_vnJsonMember> members_;
    std::vector<_vnJsonValue> items_;
};

}  // namespace

bool parseJsonDoc(DataBuffer text, _vnJsonObject& target, JsonParseOptions options, LogBase& log) {
    LogContextExitor context(log, "parseJsonDoc");
    auto source = std::make_unique<JsonSource>(std::move(text));
    Parser parser(*source, options, log.hasUncommonOption("PostmanVariables"));
    JsonMembers members = parser.parseFirstObject(target.depth());
    if (parser.tooDeep()) return log.fail(kJsonTooDeepMessage);
    const bool hasMemberList = !members.empty() || !options.newDocument;
    target.setMembers(std::move(members), hasMemberList, std::move(source));
    return true;
}

}  // namespace vantrel
