#include "net/aws/s3_messages.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "core/url_encode.h"
#include "text/time/date_text.h"
#include "xml/tree_node.h"
#include "xml/xml_emitter.h"
#include "xml/xml_handle.h"

namespace vantrel {
namespace {

constexpr size_t kErrorCodeWithin = 2000;

std::optional<VantrelSysTime> parseTime(std::string_view text, std::string_view element, std::string_view logTag,
                                        LogBase& log) {
    VantrelSysTime time;
    if (parseNumericDate(text, time)) return time;
    log.LogError("Failed to parse AWS error response " + std::string(element) + '.');
    log.LogData(logTag, text);
    return std::nullopt;
}

}  // namespace

std::string s3ObjectPath(std::string_view objectName) {
    std::string path = '/' + urlEncodePath(trimmedLeft(objectName, "/"));
    for (size_t at = path.find('%'); at != path.npos; at = path.find('%', at + 1)) {
        const bool isEscape = at + 2 < path.size() && isHexDigit(path[at + 1]) && isHexDigit(path[at + 2]);
        if (!isEscape) path.insert(at + 1, "25");
    }
    return path;
}

std::string s3BuildMultiDeleteXml(const std::deque<std::string>& objectNames) {
    const XmlHandle root("Delete");
    root->newChildWithContent("Quiet", "true");
    for (const std::string& name : objectNames) {
        // A key may hold semicolons of its own.
        const size_t semicolon = name.rfind(';', name.rfind("VersionId="));
        const auto [label, version] = splitAtEquals(std::string_view(name).substr(semicolon + 1), true);
        const bool hasVersion = semicolon != name.npos && label == "VersionId" && containsChar(name, '=');
        TreeNode& object = root->newChild("Object");
        object.newChildWithContent("Key", hasVersion ? name.substr(0, semicolon) : name);
        if (hasVersion) object.newChildWithContent("VersionId", version);
    }
    return getXmlUtf8(*root);
}

std::optional<int32_t> s3ClockSkew(std::string_view errorBody, LogBase& log) {
    if (!containsSubstring(errorBody.substr(0, kErrorCodeWithin), "RequestTimeTooSkewed")) return std::nullopt;
    const std::string_view ours = getBetween(errorBody, "<RequestTime>", "</RequestTime>").value_or("");
    const std::string_view theirs = getBetween(errorBody, "<ServerTime>", "</ServerTime>").value_or("");
    if (ours.empty() || theirs.empty()) return std::nullopt;
    const auto requestTime = parseTime(ours, "RequestTime", "requestTime", log);
    const auto serverTime = requestTime ? parseTime(theirs, "ServerTime", "serverTime", log) : std::nullopt;
    if (!serverTime) return std::nullopt;

    log.LogData("requestTime2", getCompactIsoUtc(*requestTime));
    log.LogData("serverTime2", getCompactIsoUtc(*serverTime));
    const auto skew = static_cast<int32_t>(requestTime->toUnixTime64() - serverTime->toUnixTime64());
    log.LogDataLong("amzClockSkew", skew);
    return skew;
}

}  // namespace vantrel
