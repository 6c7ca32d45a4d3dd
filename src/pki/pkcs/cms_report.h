#pragma once

#include <string>
#include <string_view>

namespace vantrel {

class JsonObject;
class LogBase;

/// A place in the report that callers read as LastJsonData. Nothing appears there until a value is set.
class CmsReport {
public:
    CmsReport(LogBase& log, std::string_view path);

    CmsReport member(std::string_view name) const;
    CmsReport item(size_t index) const;
    /// The item after the last one of the array that stands here.
    CmsReport nextItem() const;

    /// The value of this place itself.
    void setText(std::string_view value) const;
    /// The values of its members.
    void setText(std::string_view name, std::string_view value) const;
    void setTextIfAny(std::string_view name, std::string_view value) const;
    void setNumber(std::string_view name, int64_t value) const;
    void setFlag(std::string_view name, bool value) const;

private:
    CmsReport(JsonObject& json, std::string path) : json_(json), path_(std::move(path)) {}

    JsonObject& json_;
    std::string path_;
};

}  // namespace vantrel
