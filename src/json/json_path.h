// Paths such as `store.book[2].title`, `items[i].price` or `"a name.with dots".x`.
#pragma once

#include <string_view>

namespace vantrel {

class JsonContainer;
class LogBase;
class _vnJsonObject;
class _vnJsonValue;

struct JsonPathOptions {
    char delimiter = '.';
    /// What an index that begins with one of these letters stands for.
    int i = 0;
    int j = 0;
    int k = 0;
};

/// Whether what a path lacks is created, and as what when it is the last member. An index outside an array appends
/// one item, which at the end of the path is always a string. What was created stays when a later step fails.
enum class JsonCreate { Nothing, String, Array, Object };

struct JsonPathEnd {
    _vnJsonValue* value = nullptr;  // null when the path leads nowhere
    JsonContainer* container = nullptr;
    /// Set when the last step named a member, even one whose value is missing.
    _vnJsonObject* memberOf = nullptr;
    int index = -1;
};

JsonPathEnd navigatePath(_vnJsonObject& start, std::string_view path, const JsonPathOptions& options, JsonCreate create,
                         LogBase& log);

}  // namespace vantrel
