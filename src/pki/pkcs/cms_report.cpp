/*
 * Turns a place in the JSON report into a path string, and writes values there through the JSON
 * object taken from the log. Navigation builds a longer path and leaves the report untouched; the
 * setters are what write to it. Copies share that one object, which therefore has to outlive them.
 */
#include "pki/pkcs/cms_report.h"

#include <algorithm>

#include "json/last_json_data.h"

namespace vantrel {

CmsReport::CmsReport(LogBase& log, std::string_view path) : json_(lastJsonData(log)), path_(path) {}

CmsReport CmsReport::member(std::string_view name) const {
    return {json_, path_ + "." + std::string(name)};
}

CmsReport CmsReport::item(size_t index) const {
    return {json_, path_ + "[" + std::to_string(index) + "]"};
}

// The array's size is the index of the next item: with two items the path ends in "[2]". A
// negative size counts as 0. Until something is set there, a second call gives the same place.
CmsReport CmsReport::nextItem() const {
    return item(std::max(json_.sizeOfArrayPath(json_.prefixed(path_)), 0));
}

void CmsReport::setText(std::string_view value) const {
    json_.updateString(path_, value);
}

void CmsReport::setText(std::string_view name, std::string_view value) const {
    member(name).setText(value);
}

void CmsReport::setTextIfAny(std::string_view name, std::string_view value) const {
    if (!value.empty()) setText(name, value);
}

void CmsReport::setNumber(std::string_view name, int64_t value) const {
    json_.updateInt(member(name).path_, value);
}

void CmsReport::setFlag(std::string_view name, bool value) const {
    json_.updateBool(member(name).path_, value);
}

}  // namespace vantrel
