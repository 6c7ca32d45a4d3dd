// GET requests whose response goes to a file.
#include "core/ascii.h"
#include "core/log_base.h"
#include "fs/file_sys.h"
#include "fs/io/output_file.h"
#include "net/http/response_body.h"
#include "net/http/url_request.h"

namespace vantrel {
namespace {

constexpr size_t kMaxErrorBodySize = 8191;

/// Keeps a small body, and nothing of a large one.
class ErrorBodyOutput final : public _vnOutput {
public:
    explicit ErrorBodyOutput(DataBuffer& body) : body_(body) {}

private:
    bool _writeBytes(ByteView bytes, LogBase&) override {
        size_ += bytes.size();
        if (size_ <= kMaxErrorBodySize) {
            body_.append(bytes);
        } else {
            body_.clear();
        }
        return true;
    }

    DataBuffer& body_;
    uint64_t size_ = 0;
};

struct LocalFile {
    std::string_view path;
    DownloadMode mode;
    uint64_t initialSize = 0;
};

class Download final : public UrlRequest {
public:
    Download(const HttpCall& call, const UrlObject& url, const LocalFile& file, DataBuffer& errorBody)
        : UrlRequest({.context = "a_httpDownload",
                      .retryContext = "retryAfterLostConnectionDiscovered1",
                      .answersBasicChallenge = false,
                      .forgetsCredentials = false,
                      .logonFailure = "computeAuthorization failed (1)."},
                     call, "GET", url, file.mode == DownloadMode::resume ? file.initialSize : 0),
          file_(file),
          errorBody_(errorBody) {}

private:
    bool exchange() override {
        LogContextExitor context(log_, "httpDownloadFile");
        errorBody_.clear();
        if (isBlankPage()) return true;
        if (checkUrlLength() && ask({}) && (response().isSuccess() ? receiveFile() : receiveErrorBody())) return true;
        return log_.fail("httpDownloadFile failed.");
    }

    bool appends() const {
        return file_.mode == DownloadMode::resume ? response().continuesDownload() : file_.mode == DownloadMode::append;
    }

    bool receiveFile() {
        // The file is written in place, so that what a broken download leaves can be resumed.
        OutputFile output;
        const uint64_t kept = appends() ? file_.initialSize : 0;
        if (kept > 0) log_.LogInfo("opening for append.");
        if (!(appends() ? output.openForAppend(file_.path, log_) : output.createFile(file_.path, log_))) return false;
        if (!receiveBody(output, std::min(kept, resumePoint_)) || !output.closeOutputFile(log_)) return false;

        const uint64_t written = output.totalWritten();
        log_.LogDataLong("outputLocalFileSize", kept + written);
        log_.LogDataLong("numOutputBytesWritten", written);
        if (kept > 0) log_.LogDataLong("outputLocalFileSizeIncrease", written);
        return written == 0 || ungzipDownloadedFile(kept);
    }

    bool ungzipDownloadedFile(uint64_t offset) {
        if (!response().isGzipEncoded()) return true;
        if (endsWithIgnoreCase(file_.path, ".gz") || endsWithIgnoreCase(file_.path, ".tgz")) {
            log_.LogInfo("Skipped ungzip because the file downloaded is a .gz/.tgz");
            return true;
        }
        LogContextExitor context(log_, "ungzipDownloadedFile");
        return ungzipResponseFile(file_.path, offset, response(), log_);
    }

    bool receiveErrorBody() {
        ErrorBodyOutput output(errorBody_);
        if (!receiveBody(output)) return false;
        if (output.totalWritten() > 0) log_.LogDataLong("errResponseBodySize", output.totalWritten());
        (void)checkUngzipResponse(errorBody_, response(), kMaxErrorBodySize, progress_, log_);
        if (!errorBody_.empty()) {
            log_.LogDataMax("errResponseBody2", repairedUtf8(std::string(errorBody_.text())), kMaxErrorBodySize);
        }
        return true;
    }

    const LocalFile file_;
    DataBuffer& errorBody_;
};

}  // namespace

bool a_httpDownload(const HttpCall& call, std::string_view url, std::string_view localPath, DownloadMode mode,
                    DataBuffer& errorBody) {
    LogBase& log = call.log;
    UrlObject parsed;
    if (!parsed.urlObject_loadUrl(url, log)) return false;
    LocalFile file{localPath, mode};
    const bool exists = FileSys::fileExists(localPath);
    log.LogData("localFilePath", localPath);
    log.LogDataBool("localFileAlreadyExists", exists);
    if (exists && mode != DownloadMode::replace) {
        const auto size = FileSys::getFileSize64(localPath, log);
        if (!size && mode == DownloadMode::resume) {
            return log.fail("Cannot resume because unable to get size of existing local file.");
        }
        file.initialSize = size.value_or(0);
        log.LogDataLong("initialLocalFileSize", file.initialSize);
        if (mode == DownloadMode::resume) log.LogDataLong("resumePoint", file.initialSize);
    }
    if (Download(call, parsed, file, errorBody).run()) return true;
    // What a failed download leaves serves a resume, and so stays only where the caller asked for one.
    if (!exists && mode != DownloadMode::resume && FileSys::fileExists(localPath)) {
        log.LogInfo("Removing the part of the file that was downloaded.");
        (void)FileSys::deleteFile(localPath, log);
    }
    return log.fail("a_httpDownload failed.");
}

}  // namespace vantrel
