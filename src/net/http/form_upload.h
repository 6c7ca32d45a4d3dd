// One multipart/form-data POST over a connection of its own, without redirects, cookies or logon rounds.
#pragma once

#include <atomic>

#include "core/data_buffer.h"
#include "core/hash_map.h"
#include "core/locked_string.h"
#include "core/param_set.h"
#include "net/http/request_route.h"
#include "net/http/response_header.h"

namespace vantrel {

class ProgressMonitor;
class Socket2;

struct UploadCredentials {
    std::string login;
    XBurnAfterUsing password;
};

struct UploadForm {
    HttpTarget target;
    std::string path;
    UploadCredentials credentials;
    /// A proxy that is given the whole URL; empty for none.
    std::string proxyHost;
    UploadCredentials proxyCredentials;
    bool expect100Continue = true;
    _vnHashMap customHeaders;
    std::vector<StringPair> params;
    /// Each value is a local path, which "<name>" may follow to announce the file under that name.
    std::vector<StringPair> files;
};

/// Any thread may read this while the upload runs.
struct UploadProgress {
    std::atomic<int64_t> totalSize = 0;
    std::atomic<int64_t> bytesSent = 0;
    _tsStringBuffer currentFilename;
};

struct UploadAnswer {
    HttpResponseHeader header;
    DataBuffer body;
};

/// Appends the bytes that sendUpload would send.
[[nodiscard]] bool renderUpload(const UploadForm& form, DataBuffer& out, UploadProgress& state, LogBase& log);

/// Succeeds for the status 200 alone. `answer` gets what was read of the response, whatever the outcome.
[[nodiscard]] bool sendUpload(const UploadForm& form, Socket2& connection, UploadProgress& state, UploadAnswer& answer,
                              ProgressMonitor& progress, LogBase& log);

}  // namespace vantrel
