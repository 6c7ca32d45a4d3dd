// Writes the header of a request: start line, Host, the caller's fields, cookies and authorization.
#pragma once

#include "net/http/http_control.h"
#include "net/http/request.h"
#include "net/http/request_route.h"

namespace vantrel {

struct SignedRequest;

struct RequestText {
    /// From the start line to the empty line.
    std::string text;
    /// The path and the query, as they stand in the start line.
    std::string target;
    BodyPlan body;

    /// Without the start line.
    std::string_view header() const { return std::string_view(text).substr(text.find('\n') + 1); }
};

/// A request that is given as a verb and a URL, and takes the client's default fields.
struct QuickRequestLine {
    std::string_view verb;
    std::string_view path;
    std::string_view query;
    /// Whole lines, such as Range, that follow the default fields.
    std::string_view extraLines = {};
};

/// Made for one header. It fails only when a signature cannot be made or a file of the body cannot be read.
class RequestHeaderWriter {
public:
    RequestHeaderWriter(HttpControl& control, const RequestRoute& route, ProgressMonitor& progress, LogBase& log)
        : control_(control), route_(route), progress_(progress), log_(log) {}

    std::optional<RequestText> buildQuickRequest(const QuickRequestLine& line);
    /// With authOnly the request is a leg of a logon, and goes without its body.
    std::optional<RequestText> generateRequestHeader(_vnHttpRequest& request, bool authOnly = false);

private:
    void genStartLine(std::string_view verb, std::string_view version, std::string_view path, std::string_view params);
    void prepareFields(MimeHeader& fields, std::string_view host);
    const MimeHeader& fieldsToSend(const MimeHeader& fields);
    std::string cookieLine(std::string_view path);
    bool addAuthorization(const SignedRequest& request);
    bool addServiceSpecificAuth(const SignedRequest& request);
    bool addSignature(const std::optional<std::string>& value);
    std::optional<std::string> oauth1Value(const SignedRequest& request);
    void addBasicAuthHeader(std::string_view password, bool unasked);
    void addBasicProxyAuthHeader();
    RequestText finish();

    HttpControl& control_;
    const RequestRoute& route_;
    ProgressMonitor& progress_;
    LogBase& log_;
    RequestText out_;
    MimeHeader filteredFields_;
};

/// "Basic " and the encoded pair.
std::string basicCredentials(std::string_view login, std::string_view password, bool inAnsi);

}  // namespace vantrel
