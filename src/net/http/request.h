// A request as its caller composes it. net/http/request_header.h turns it into the text that is sent.
#pragma once

#include "net/http/request_data.h"

namespace vantrel {

struct UrlObject;

/// How a body is to be sent.
struct BodyOptions {
    std::string_view contentType;
    bool addMd5 = false;  ///< Content-MD5, of the body before any compression
    bool gzip = false;
};

/// A value: copy it freely.
class _vnHttpRequest {
public:
    std::string verb = "GET";
    std::string httpVersion = "1.1";
    /// May hold a query.
    std::string path = "/";
    /// Empty means a new one for each request.
    std::string boundary;
    std::string charset = "windows-1252";
    /// Adds the charset to a Content-Type that is not multipart.
    bool sendCharset = false;
    /// Sends Content-Type even without a body.
    bool forceContentType = false;
    // These two fields are kept apart from the others.
    std::string contentType;
    std::string host;
    MimeHeader header{MimeControl{.raw = true}};
    HttpRequestData data;

    void setRequestVerb(std::string_view text);
    std::string_view getRequestVerb() const;
    void setPath(std::string_view text);
    /// With viaUrlObject the query stays in the path; otherwise its pieces become parameters.
    void loadFromUrl(std::string_view url, bool viaUrlObject, bool clearParams, LogBase& log);

    /// Content-Length is ignored. Without allowEmpty, a blank value removes the field.
    void setHeaderField(std::string_view name, std::string_view value, bool allowEmpty, LogBase& log);
    std::optional<std::string_view> getHeaderField(std::string_view name) const;
    bool hasHeaderField(std::string_view name) const { return getHeaderField(name).has_value(); }
    void removeHeaderField(std::string_view name) { header.removeField(name); }
    /// A Digest answer is good for one request only.
    void removeDigestAuthorization();
    /// The Content-Type line and the header fields, in the order in which they are sent.
    std::string getRequestHeaderText(bool authOnly, LogBase& log) const;

    // Whitespace is removed from parameter names.
    void addParam(std::string_view name, std::string_view value);
    void removeParam(std::string_view name);
    void clearParams() { data.items.clear(); }
    std::string getUrlEncodedParams() const { return data.genUrlEncodedParams(charset); }
    void addBytesPart(std::string_view name, std::string_view filename, ByteView bytes, std::string_view partType);
    void addFilePart(std::string_view name, std::string_view localPath, std::string_view partType, LogBase& log);

    [[nodiscard]] bool setBodyFromText(std::string_view text, std::string_view textCharset, LogBase& log);
    // These set the verb, the path and the body together.
    [[nodiscard]] bool buildTextRequest(std::string_view method, const UrlObject& url, std::string_view text,
                                        std::string_view textCharset, const BodyOptions& options, LogBase& log);
    /// With a file path the file is the body, as it is; otherwise the bytes are.
    [[nodiscard]] bool buildBinaryRequest(std::string_view method, const UrlObject& url, std::string_view filePath,
                                          DataBuffer bytes, const BodyOptions& options, LogBase& log);

    bool hasMimeBody(LogBase& log) const;
    bool isMultipart() const;
    /// Settles the form, length and boundary of the body. Nothing when a file cannot be read.
    std::optional<BodyPlan> planBody(LogBase& log) const;
    /// The value to send, empty for none.
    std::string contentTypeValue(bool withBody, std::string_view usedBoundary, const LogBase& log) const;
    void logRequest(LogBase& log) const;

private:
    bool encodeBody(const BodyOptions& options, LogBase& log);
    std::string chooseBoundary() const;
    std::string paramsAsBody(const LogBase& log) const;
};

/// The option that moves the parameters of a request from its body to its query.
bool sendsParamsInPath(const LogBase& log);

}  // namespace vantrel
