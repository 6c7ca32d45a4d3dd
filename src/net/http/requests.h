// The three kinds of request. Each follows redirects and logons as the client's options say, and succeeds when there
// is a whole response in `result`, of whatever status.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;
class ProgressMonitor;
class _clsHttp;
class _vnHttpRequest;
struct HttpResult;
struct HttpTarget;

struct HttpCall {
    _clsHttp& http;
    HttpResult& result;
    ProgressMonitor& progress;
    LogBase& log;
};

/// A request without a body, with the client's default fields. A GET may be served from the cache.
/// A resume point asks for the bytes from there on.
[[nodiscard]] bool a_quickReq(const HttpCall& call, std::string_view verb, std::string_view url, DataBuffer& body,
                              uint64_t resumePoint = 0);
/// The text that such a request would send.
std::optional<std::string> renderQuickRequest(const HttpCall& call, std::string_view verb, std::string_view url);

/// A composed request, without the client's default fields. A 407 is a failure.
[[nodiscard]] bool a_synchronousRequest(const HttpCall& call, const HttpTarget& target, _vnHttpRequest& request,
                                        DataBuffer& body);

enum class DownloadMode { replace, append, resume };

/// A GET into a file, which only a 2xx response touches. The body of another goes to `errorBody`, if it is small.
[[nodiscard]] bool a_httpDownload(const HttpCall& call, std::string_view url, std::string_view localPath,
                                  DownloadMode mode, DataBuffer& errorBody);

}  // namespace vantrel
