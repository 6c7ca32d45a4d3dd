// The pieces of a REST request that come from the caller's text: the target with its query, a form body, and the
// checks that keep that text from starting a new line of the request.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

class _vnParamSet;

/// Writes blanks and control bytes of a request target as escapes, so that they cannot end the start line.
std::string safeRequestTarget(std::string_view target);

/// Appends "name=value" items after a '?' or '&'; the values are encoded by RFC 3986, the names left as they are.
void appendQueryParams(std::string& path, const _vnParamSet& params);

enum class FormValueRule {
    /// Keeps letters, digits and $ ! ? @ ' < > ( ) : / - _ . ~ and existing escapes; a space is '+'.
    Form,
    /// Keeps letters, digits and - _ . ~ only, as Amazon MWS signs them.
    Rfc3986,
};

/// "a=1&b=x+y". The values are taken from UTF-8 into the code page first, unless it is 0.
std::string formUrlEncodedBody(const _vnParamSet& params, FormValueRule rule, int codePage);

/// The path of a request to an AWS service other than S3: the part before '?' encoded, the query as it is.
std::string awsServicePath(std::string_view path);

/// The pairs of a query string split at '&' (not inside double quotes or after a backslash). A value is
/// percent-decoded; a piece without '=' is a name with an empty value.
void addQueryString(_vnParamSet& params, std::string_view query, bool allowDuplicates);

}  // namespace vantrel
