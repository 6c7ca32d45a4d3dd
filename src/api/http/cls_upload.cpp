#include "api/http/cls_upload.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/name_list.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "frame/method_frame.h"
#include "net/http/response_body.h"
#include "platform/thread.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr int kLeastChunkSize = 300;
constexpr int kLargestChunkSize = 3000000;
constexpr uint32_t kCloseWaitMs = 10;

}  // namespace

void ClsUpload::put_Hostname(Text name) {
    std::string& host = form.target.host;
    host = lowerAscii(name);
    replaceFirstOccurance(host, "http://", "");
    replaceFirstOccurance(host, "https://", "");
    chopAtFirstChar(host, '/');
}

void ClsUpload::put_ChunkSize(int size) {
    chunkSize_ = size <= 0 ? kDefaultChunkSize : std::clamp(size, kLeastChunkSize, kLargestChunkSize);
}

void ClsUpload::put_BandwidthThrottleUp(int limit) {
    const std::lock_guard lock(connectionMutex_);
    uploadLimit_ = limit;
    if (connection_) connection_->getUnderlyingSocket().uploadThrottle.setLimit(limit);
}

void ClsUpload::setConnection(Ref<Socket2> connection) {
    const std::lock_guard lock(connectionMutex_);
    connection_ = std::move(connection);
    if (connection_) connection_->getUnderlyingSocket().uploadThrottle.setLimit(uploadLimit_);
}

void ClsUpload::AddParam(Text name, Text value) {
    MethodFrame call(*this, "AddParam");
    call.log().LogData("name", name);
    form.params.push_back({std::string(name), std::string(value)});
}

void ClsUpload::AddFileReference(Text name, Text path) {
    MethodFrame call(*this, "AddFileReference");
    call.log().LogData("name", name);
    call.log().LogData("path", path);
    form.files.push_back({std::string(name), std::string(path)});
}

void ClsUpload::AddCustomHeader(Text name, Text value) {
    if (equalsAnyIgnoreCase(name, {"Content-Length", "Authorization", "User-Agent"})) return;
    form.customHeaders.hashInsertString(name, value);
}

UploadForm ClsUpload::currentForm() const {
    UploadForm copy = form;
    copy.target.port = Port;
    copy.target.tls = Ssl;
    copy.expect100Continue = Expect100Continue;
    return copy;
}

void ClsUpload::forgetAnswer() {
    answer_ = {};
    ResponseStatus = 0;
}

void ClsUpload::forgetLastUpload() {
    forgetAnswer();
    progress.totalSize = 0;
    progress.bytesSent = 0;
    UploadSuccess = false;
}

Ref<Socket2> ClsUpload::connect(ProgressMonitor& monitor, LogBase& log) {
    if (form.target.host.empty()) return log.fail("Hostname is empty");
    const bool tls = Ssl;
    const bool direct = form.proxyHost.empty();
    const std::string& host = direct ? form.target.host : form.proxyHost;
    const int port = direct ? Port : ProxyPort;
    log.LogDataBool("usingTls", tls);
    log.LogInfo(direct ? "Connecting directly to HTTP server" : "Connecting to HTTP proxy server");
    log.LogData(direct ? "domain" : "proxyDomain", host);
    log.LogDataLong(direct ? "port" : "proxyPort", port);

    ConnectTimeoutMs = static_cast<uint32_t>(IdleTimeoutMs);
    Ref<Socket2> connection = makeRef<Socket2>();
    SocketParams params(monitor);
    if (!connection->socket2Connect(host, port, tls, *this, ConnectTimeoutMs, params, log)) return nullptr;
    // Small pieces are gathered before they are sent, so the kernel need not hold the last one back.
    connection->getUnderlyingSocket().setTcpNoDelay(true, log);
    return connection;
}

bool ClsUpload::upload(const UploadForm& request, const Ref<Socket2>& connection, ProgressMonitor& monitor,
                       LogBase& log) {
    forgetLastUpload();
    setConnection(connection);
    const bool success = sendUpload(request, *connection, progress, answer_, monitor, log);
    setConnection(nullptr);
    connection->sockCloseQuick(true, kCloseWaitMs, monitor);
    ResponseStatus = answer_.header.statusCode;
    UploadSuccess = success;
    return success;
}

bool ClsUpload::BlockingUpload() {
    MethodFrame call(*this, "BlockingUpload");
    forgetLastUpload();
    blocking_ = true;
    const Ref<Socket2> connection = connect(call.progress(), call.log());
    const bool success = connection && upload(currentForm(), connection, call.progress(), call.log());
    blocking_ = false;
    return call.finish(success);
}

bool ClsUpload::BeginUpload() {
    MethodFrame call(*this, "BeginUpload");
    forgetLastUpload();
    if (inBackground_ == 0) backgroundLog_.setAbortRequested(false);
    blocking_ = true;
    const Ref<Socket2> connection = connect(call.progress(), call.log());
    const bool started = connection && startDetachedThread([self = Ref(this), request = currentForm(), connection] {
                             self->uploadInBackground(request, connection);
                         });
    // The thread waits for this method's lock.
    if (started) ++inBackground_;
    blocking_ = false;
    return call.finish(started);
}

void ClsUpload::uploadInBackground(const UploadForm& request, const Ref<Socket2>& connection) {
    const CritSecExitor lock(objectLock());
    backgroundLog_.Clear();
    backgroundLog_.setVerbose(log().verbose());
    backgroundLog_.setDebugLogFilePath(get_DebugLogFilePath());
    try {
        LogContextExitor context(backgroundLog_, "AsyncUpload");
        backgroundLog_.logMethodHeader();
        ProgressMonitor noEvents;
        backgroundLog_.LogInfo(upload(request, connection, noEvents, backgroundLog_) ? "Success." : "Failed.");
    } catch (const std::bad_alloc&) {
        // Whoever polls must still see the end.
        setConnection(nullptr);
    }
    --inBackground_;
}

void ClsUpload::AbortUpload() {
    if (get_UploadInProgress()) backgroundLog_.setAbortRequested(true);
    if (blocking_) put_AbortCurrent(true);
}

bool ClsUpload::UploadToMemory(DataBuffer& request) {
    MethodFrame call(*this, "UploadToMemory");
    forgetAnswer();
    const bool rendered = renderUpload(currentForm(), request, progress, call.log());
    if (!rendered) request.clear();
    return call.finish(rendered);
}

uint32_t ClsUpload::get_PercentUploaded() const {
    constexpr int64_t kAll = 100;
    const int64_t total = progress.totalSize;
    return total == 0 ? 0 : static_cast<uint32_t>(kAll * progress.bytesSent / total);
}

std::string ClsUpload::get_ResponseHeader() const {
    if (answer_.header.statusCode == 0) return {};
    LogNull quiet;
    return std::string(trimmedRight(answer_.header.getHeaderWithStatusLine(kCodePageUtf8, quiet))) + "\r\n\r\n";
}

std::string ClsUpload::get_ResponseBodyStr() const {
    return repairedUtf8(textFromCharset(answer_.body, answer_.header.getCharset()));
}

}  // namespace vantrel
