#include "json/json_path.h"

#include <initializer_list>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "json/json_node.h"

namespace vantrel {
namespace {

constexpr std::string_view kMemberPathTag = "jsonPath2";
constexpr std::string_view kIndexPathTag = "jsonPath";
constexpr std::string_view kSyntaxError = "JSON path syntax error..";
constexpr std::string_view kIndexSyntaxError = "JSON path syntax error (1).";
constexpr std::string_view kExpectedStep = "Expected a '.' or '[' char.";

class Navigator {
public:
    Navigator(const JsonPathOptions& options, JsonCreate create, LogBase& log)
        : options_(options), create_(create), log_(log) {}

    JsonPathEnd memberStep(_vnJsonObject& object, std::string_view path) {
        path = trimmedLeft(path);
        std::string_view rest = path.substr(path.starts_with(options_.delimiter) ? 1 : 0);
        if (rest.empty()) return {};
        const std::optional<std::string_view> name = takeName(rest);
        if (!name) return fail({kSyntaxError}, kMemberPathTag, path);

        int index = object.findMember(*name);
        if (index < 0 && create_ == JsonCreate::Nothing) {
            log_.LogError("JSON member not found.");
            log_.LogData("memberName", *name);
            return fail({}, kMemberPathTag, path);
        }
        if (index < 0) {
            index = object.size();
            if (!object.insertMember(index, *name, newValue(rest, create_), log_)) return {};
        }
        _vnJsonValue* value = object.getValueAt(index);
        if (rest.empty()) return {value, &object, &object, index};
        if (!value) return {};

        if (rest[0] == options_.delimiter) {
            if (value->object()) return memberStep(*value->object(), rest.substr(1));
            return fail({"Value expected to be an object.", kSyntaxError}, kMemberPathTag, path);
        }
        if (rest[0] != '[') return fail({kExpectedStep, "JSON path syntax error (2)."}, kMemberPathTag, path);
        if (value->array()) return indexStep(*value->array(), rest);
        return fail({"Value expected to be an array.", kSyntaxError}, kMemberPathTag, path);
    }

private:
    // `path` begins with the opening bracket.
    JsonPathEnd indexStep(_vnJsonArray& array, std::string_view path) {
        const size_t close = path.find(']');
        if (close == std::string_view::npos)
            return fail({"Did not find closing ']' in JSON path."}, kIndexPathTag, path);
        const int index = evaluateIndex(path.substr(1, close - 1));
        const std::string_view rest = trimmedLeft(path.substr(close + 1));
        const bool validRest = rest.empty() || rest[0] == options_.delimiter || rest[0] == '[';

        _vnJsonValue* item = array.getValueAt(index);
        if (!item && create_ == JsonCreate::Nothing) {
            log_.LogError("JSON array index out-of-bounds");
            log_.LogDataLong("index", index);
            return fail({}, kIndexPathTag, path);
        }
        if (!item) {
            if (!validRest) return fail({"invalid path during auto-create (2)"}, kIndexPathTag, path);
            item = array.insertArrayItem(-1, newValue(rest, JsonCreate::String), log_);
            if (!item) return {};
        }
        if (rest.empty()) return {item, &array};
        if (!validRest) return fail({kExpectedStep, kIndexSyntaxError}, kIndexPathTag, path);

        if (rest[0] == options_.delimiter) {
            if (item->object()) return memberStep(*item->object(), rest.substr(1));
            return fail({"JSON path error: expected an object.", kExpectedStep, kIndexSyntaxError}, kIndexPathTag,
                        path);
        }
        if (item->array()) return indexStep(*item->array(), rest);
        if (item->scalar()) return fail({"Not an array value"}, kIndexPathTag, rest);
        return fail({"JSON path error: expected an array.", kExpectedStep, kIndexSyntaxError}, kIndexPathTag, path);
    }

    std::optional<std::string_view> takeName(std::string_view& rest) const {
        if (rest[0] == '"') return takeQuotedName(rest);
        const auto endsName = [this](char c) {
            return c == options_.delimiter || c == '[' || c == '\t' || c == '\r' || c == '\n';
        };
        size_t length = 0;
        while (length < rest.size() && !endsName(rest[length])) ++length;
        return std::exchange(rest, rest.substr(length)).substr(0, length);
    }

    // Nothing when the path ends in the middle of an escape.
    static std::optional<std::string_view> takeQuotedName(std::string_view& rest) {
        size_t end = 1;
        while (end < rest.size() && rest[end] != '"') end += rest[end] == '\\' ? 2 : 1;
        if (end > rest.size()) return std::nullopt;
        return std::exchange(rest, rest.substr(std::min(end + 1, rest.size()))).substr(1, end - 1);
    }

    int evaluateIndex(std::string_view text) const {
        switch (text.empty() ? '*' : text[0]) {
            case '*': return -1;
            case 'i':
            case 'I': return options_.i;
            case 'j':
            case 'J': return options_.j;
            case 'k':
            case 'K': return options_.k;
            default: return intValue(text);
        }
    }

    // What the rest of the path can step into, or `leaf` at its end.
    static _vnJsonValue newValue(std::string_view rest, JsonCreate leaf) {
        if (rest.empty() && leaf == JsonCreate::String) return JsonText::sliceOf("");
        const bool isArray = rest.empty() ? leaf == JsonCreate::Array : rest[0] == '[';
        return isArray ? _vnJsonValue::newArray() : _vnJsonValue::newObject();
    }

    JsonPathEnd fail(std::initializer_list<std::string_view> errors, std::string_view pathTag, std::string_view path) {
        for (const std::string_view error : errors) log_.LogError(error);
        log_.LogData(pathTag, path);
        return {};
    }

    const JsonPathOptions& options_;
    const JsonCreate create_;
    LogBase& log_;
};

}  // namespace

JsonPathEnd navigatePath(_vnJsonObject& start, std::string_view path, const JsonPathOptions& options, JsonCreate create,
                         LogBase& log) {
    return Navigator(options, create, log).memberStep(start, path);
}

}  // namespace vantrel
