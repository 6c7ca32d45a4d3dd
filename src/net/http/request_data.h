// What follows the header of a request: form parameters and upload parts, or a body in memory or in a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_buffer.h"
#include "mime/mime_header.h"

namespace vantrel {

class LogBase;
class ProgressMonitor;
class _vnOutput;
class _vnParamSet;

/// One form parameter or upload part.
struct HttpRequestItem {
    std::string name;
    DataBuffer value;
    std::string contentType;
    /// Sent without its directory. With isFileRef it is also the path of the value.
    std::string filename;
    /// Sent as it is in place of the filename, which then does not imply a content type either.
    std::optional<std::string> announcedName;
    /// Further fields of the part's header. A Content-Length among them is given the real length.
    MimeHeader headers{MimeControl{.raw = true}};
    bool isFileRef = false;
    /// The value is UTF-8, to be sent in the request's charset.
    bool isText = false;
    /// With an empty value, the URL-encoded form has the name alone.
    bool noEquals = false;

    bool readsFile() const { return isFileRef && !filename.empty(); }
    std::optional<uint64_t> getValueSize(LogBase& log) const;
    /// The value, or the content of its file.
    std::optional<DataBuffer> loadValue(LogBase& log) const;
    /// Values may be secrets, so only their size is logged.
    void logItem(LogBase& log) const;
};

enum class BodyKind { none = 0, formData = 1, params = 2, file = 3, memory = 4, otherMultipart = 5 };

/// What a request header has promised about the body.
struct BodyPlan {
    BodyKind kind = BodyKind::none;
    uint64_t length = 0;
    std::string charset;
    std::string boundary;
    std::string encodedParams;
};

class HttpRequestData {
public:
    DataBuffer body;
    std::string bodyFile;
    uint64_t fileOffset = 0;
    /// 0 means all that follows the offset.
    uint64_t fileChunkSize = 0;
    std::vector<HttpRequestItem> items;

    /// Without allowDuplicate, the first item of exactly that name takes the value.
    void addParamItem(std::string_view name, std::string_view value, bool allowDuplicate, bool noEquals = false);
    /// Removes the first item of exactly that name.
    void removeParamByName(std::string_view name);
    std::optional<std::string> getParamName(size_t index) const;
    std::optional<std::string> getParamValue(size_t index, LogBase& log) const;
    /// The name may be in any case.
    std::optional<std::string> getParamValueByName(std::string_view name, LogBase& log) const;
    bool setItemHeader(size_t index, std::string_view name, std::string_view value, bool allowEmpty, LogBase& log);
    void copyToParamSet(_vnParamSet& params) const;
    void logParams(LogBase& log) const;

    /// "a=1&b=x%20y". An empty or unknown charset means UTF-8.
    std::string genUrlEncodedParams(std::string_view charset) const;
    /// "a=1&b=x y"
    std::string genNameValueParams(std::string_view charset) const;
    /// The number of bytes of bodyFile that form the body.
    std::optional<uint64_t> bodyFileSize(LogBase& log) const;
    /// Writes the body. Fails when its length is no longer the planned one, because a file has changed.
    [[nodiscard]] bool genRequestBodyOut(const BodyPlan& plan, _vnOutput& output, ProgressMonitor& progress,
                                         LogBase& log) const;
    /// Appends the same to a buffer.
    [[nodiscard]] bool genRequestBody(const BodyPlan& plan, DataBuffer& out, LogBase& log) const;

private:
    bool writePlanned(const BodyPlan& plan, _vnOutput& output, ProgressMonitor& progress, LogBase& log) const;
};

}  // namespace vantrel
