// JsonObject: searches in arrays of records.
#include "core/log_base.h"
#include "core/string_search.h"
#include "json/json_object.h"

namespace vantrel {

_vnJsonArray* JsonObject::navigateToArray(std::string_view path, LogBase& log) const {
    LogContextExitor context(log, "navigateToArray");
    const _vnJsonValue* value = valueOfPath(prefixed(path), log);
    if (!value || !value->array()) return log.fail("Path did not end at a JSON array.");
    return value->array();
}

bool JsonObject::isMatchingRecord(const _vnJsonValue& item, const JsonRecordQuery& query) const {
    const std::optional<std::string> field = stringOfPathIn(item.object(), query.fieldPath, discardingLog());
    return field && vnMatchesWildcard(*field, query.pattern, query.caseSensitive);
}

std::optional<JsonObject> JsonObject::findRecord(const JsonRecordQuery& query, LogBase& log) const {
    const _vnJsonArray* records = navigateToArray(query.arrayPath, log);
    if (!records) return std::nullopt;
    for (const _vnJsonValue& item : records->items()) {
        if (isMatchingRecord(item, query)) return handleOn(item.object());
    }
    return std::nullopt;
}

std::optional<int> JsonObject::deleteRecords(const JsonRecordQuery& query, LogBase& log) {
    _vnJsonArray* records = navigateToArray(query.arrayPath, log);
    if (!records) return std::nullopt;
    return records->deleteItemsIf([&](const _vnJsonValue& item) { return isMatchingRecord(item, query); });
}

std::optional<JsonObject> JsonObject::findObjectWithMember(std::string_view name) const {
    _vnJsonObject* object = node();
    return handleOn(object ? object->findObjectWithMember(name) : nullptr);
}

}  // namespace vantrel
