// The texts of the S3 protocol that need more than concatenation.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class LogBase;

/// The path of an object in its bucket's URL. Escapes that the name has already are kept.
std::string s3ObjectPath(std::string_view objectName);

/// The body of a request that deletes several objects. A name may end in ";VersionId=" and a version.
std::string s3BuildMultiDeleteXml(const std::deque<std::string>& objectNames);

/// The seconds by which a request's time was ahead of the service's, if the error document complains of that.
std::optional<int32_t> s3ClockSkew(std::string_view errorBody, LogBase& log);

}  // namespace vantrel
