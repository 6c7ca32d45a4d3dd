// The canonical query of AWS Signature Version 4, which other services' signatures use too.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

/// Keeps - _ . ~ and existing escapes, whose digits become upper case.
std::string awsUriEncode(std::string_view text);
/// "name=value" items, encoded, sorted by name and then by value, and joined with '&'.
std::string canonicalizeQueryV4(std::string_view query);
/// The same for a query whose values are form-encoded, so that a '+' in them is a space.
std::string buildAwsCanonicalQueryParams(std::string_view query);

}  // namespace vantrel
