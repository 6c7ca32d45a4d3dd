#include "net/http/form_upload.h"

#include <algorithm>

#include "compress/gzip/gzip.h"
#include "core/ascii.h"
#include "core/cp1252.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "core/vantrel_rand.h"
#include "fs/io/file_source.h"
#include "fs/io/output_filters.h"
#include "mime/media_types.h"
#include "net/connection/socket2_streams.h"
#include "net/http/header_text.h"
#include "net/http/multipart_writer.h"
#include "net/http/request_header.h"
#include "net/http/response_reader.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

constexpr size_t kBoundaryHyphens = 27;
constexpr size_t kBoundaryRandomBytes = 8;
/// The total size counts the value of Content-Length as this many digits, whatever it has.
constexpr size_t kNominalLengthDigits = 6;
constexpr size_t kGzipHeaderSize = 10;

HttpRequestItem fileItem(const StringPair& reference) {
    HttpRequestItem item;
    item.name = reference.key;
    item.isFileRef = true;
    std::string announced = reference.value;
    if (const auto halves = splitAtChar(reference.value, '<')) {
        item.filename = trimmed(halves->first);
        announced = trimmed(halves->second);
        if (announced.ends_with('>')) announced.pop_back();
    } else {
        item.filename = reference.value;
        stripDirectory(announced);
    }
    if (const size_t dot = announced.rfind('.'); dot != announced.npos) {
        item.contentType = generalContentTypeForExtension(announced.substr(dot + 1));
    }
    item.announcedName = std::move(announced);
    return item;
}

std::vector<HttpRequestItem> itemsOf(const UploadForm& form) {
    std::vector<HttpRequestItem> items;
    for (const auto& [name, value] : form.params) {
        items.emplace_back().name = name;
        items.back().value.assign(asBytes(value));
    }
    for (const StringPair& reference : form.files) items.push_back(fileItem(reference));
    return items;
}

std::string requestTarget(const UploadForm& form) {
    const std::string path = fitForStartLine(utf8ToAnsi(form.path));
    if (form.proxyHost.empty()) return path.empty() ? "/" : path;
    return (form.target.tls ? "https://" : "http://") + form.target.authority() + (path.starts_with('/') ? "" : "/") +
           path;
}

void appendBasic(std::string& header, std::string_view name, const UploadCredentials& credentials) {
    if (credentials.login.empty() || credentials.password.isEmpty()) return;
    appendHeaderLine(header, name, basicCredentials(credentials.login, credentials.password, true));
}

class CountedOutput final : public OutputFilter {
public:
    CountedOutput(_vnOutput& target, std::atomic<int64_t>& count) : OutputFilter(target), count_(count) {}

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override {
        if (!target_.writeBytes(bytes, log)) return false;
        count_ += std::ssize(bytes);
        return true;
    }

    std::atomic<int64_t>& count_;
};

class UploadWriter {
public:
    UploadWriter(const UploadForm& form, _vnOutput& target, UploadProgress& state, ProgressMonitor& progress,
                 LogBase& log)
        : form_(form), state_(state), progress_(progress), log_(log), counted_(target, state.bytesSent) {}

    bool writeHeader() {
        if (!checkFiles()) return false;
        const auto length = body_.measure(log_);
        if (!length) return false;
        std::string header = headerText(*length);
        requestSize_ = header.size() + *length;
        const auto total = static_cast<int64_t>(requestSize_ + kNominalLengthDigits - std::to_string(*length).size());
        state_.totalSize = total;
        progress_.progressReset(total, log_);
        if (log_.verbose()) log_.LogData("requestHeader", maskedRequestHeaderText(header));

        const bool written = output_.writeBytes(asBytes(header), log_) && output_.flush(log_);
        if (!written) {
            log_.LogError("Failed to write HTTP header to output");
            log_.LogDataLong("headerSize", header.size());
        }
        secureClear(header);
        return written;
    }

    bool expectsContinue() const {
        return form_.expect100Continue || std::ranges::any_of(form_.customHeaders.items(), [](const auto& field) {
                   return equalsIgnoreCase(field.key, "Expect") && containsSubstringNoCase(field.value, "100-continue");
               });
    }

    bool writeBody() {
        for (const HttpRequestItem& param : std::span(items_).first(form_.params.size())) {
            if (!body_.writePart(param, output_, progress_, log_)) return log_.fail("Failed to write params to output");
        }
        log_.LogDataLong("numFilesToUpload", form_.files.size());
        for (const HttpRequestItem& file : files()) {
            state_.currentFilename.setString(*file.announcedName);
            const bool written = writeFile(file);
            state_.currentFilename.clear();
            if (!written) return false;
        }
        const std::string closingLine = body_.closingLine();
        if (output_.totalWritten() + closingLine.size() != requestSize_) {
            return log_.fail("A file changed its size while it was sent.");
        }
        if (!output_.writeBytes(asBytes(closingLine), log_) || !output_.flush(log_)) {
            return log_.fail("Failed to write to output...");
        }
        log_.LogDataLong("numBytesSent", state_.bytesSent.load());
        return true;
    }

private:
    std::span<const HttpRequestItem> files() const { return std::span(items_).subspan(form_.params.size()); }

    bool checkFiles() const {
        bool allFound = true;
        for (const HttpRequestItem& file : files()) {
            if (file.readsFile() && file.getValueSize(log_)) continue;
            log_.LogError("Failed to get local file size information");
            log_.LogData("path", file.filename);
            allFound = false;
        }
        if (!allFound) log_.LogData("currentDir", currentDirectory());
        return allFound;
    }

    std::string headerText(uint64_t bodyLength) const {
        std::string header;
        appendOnOneLine(header, "POST " + requestTarget(form_) + " HTTP/1.1");
        header += kCrlf;
        appendHeaderLine(header, "Host", form_.target.host);
        appendHeaderLine(header, "Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
        appendHeaderLine(header, "Connection", "keep-alive");
        if (form_.expect100Continue) appendHeaderLine(header, "Expect", "100-continue");
        appendBasic(header, "Authorization", form_.credentials);
        if (!form_.proxyHost.empty()) appendBasic(header, "Proxy-Authorization", form_.proxyCredentials);
        for (const auto& [name, value] : form_.customHeaders.items()) {
            const bool isWritten = form_.expect100Continue && equalsIgnoreCase(name, "Expect");
            if (!value.empty() && !isWritten) appendHeaderLine(header, name, value);
        }
        appendHeaderLine(header, "Content-Type", "multipart/form-data; boundary=" + boundary_);
        appendHeaderLine(header, "Content-Length", std::to_string(bodyLength));
        return header.append(kCrlf);
    }

    bool writeFile(const HttpRequestItem& file) {
        progress_.progressInfo("uploadingFile", *file.announcedName);
        log_.LogData("sourceFile", file.filename);
        if (body_.writePart(file, output_, progress_, log_)) return true;
        if (progress_.isAborted(log_)) return log_.fail("Aborted by application");
        LogNull quiet;
        if (_vnFileDataSource().openDataSourceFile(file.filename, quiet)) return log_.fail("Failed to send file data.");
        log_.LogError("Failed to open file for upload.");
        log_.LogData("path", file.filename);
        return false;
    }

    const UploadForm& form_;
    UploadProgress& state_;
    ProgressMonitor& progress_;
    LogBase& log_;
    CountedOutput counted_;
    BufferedOutput output_{counted_};
    const std::string boundary_ =
        std::string(kBoundaryHyphens, '-') + toHex(VantrelRand::randomBytes(kBoundaryRandomBytes));
    const std::vector<HttpRequestItem> items_ = itemsOf(form_);
    const MultipartWriter body_{items_, "utf-8", boundary_};
    uint64_t requestSize_ = 0;
};

bool awaitContinue(HttpResponseReader& reader, LogBase& log) {
    log.LogInfo("Fetching the 100 Continue response...");
    HttpResponseHeader interim;
    if (!reader.readResponseHeader(interim)) return log.fail("Failed to fetch 100 Continue response.");
    const bool mayGoOn = interim.statusCode == httpStatus::kContinue;
    if (!mayGoOn) log.LogError("Server responded with a failed status for the Continue response.");
    if (!mayGoOn || log.verbose()) {
        log.LogData("continueResponse", maskedHeaderText(interim.getHeaderWithStatusLine(0, log)));
    }
    return mayGoOn;
}

bool readAnswerHeader(HttpResponseReader& reader, const SocketParams& params, HttpResponseHeader& header,
                      LogBase& log) {
    const bool first = reader.readResponseHeader(header);
    const bool isInterim = first && header.isInterim();
    if (isInterim) log.LogInfo("Processing 100 CONTINUE response..");
    const bool received = isInterim ? reader.readFinalHeader(header) : first;
    if (received && header.statusCode != 0) return true;
    if (received || !params.hasAnyError()) return log.fail("Received unexpected HTTP response");
    return log.fail(isInterim ? "Failed to receive after 100 Continue" : "Failed to receive until double-CRLF");
}

bool readAnswerBody(HttpResponseReader& reader, UploadAnswer& answer, LogBase& log) {
    const HttpResponseHeader& header = answer.header;
    if (header.isChunked()) {
        log.LogInfo("Reading chunked response...");
    } else if (header.contentLength.value_or(0) != 0) {
        log.LogDataLong("contentLength", *header.contentLength);
    }
    if (!reader.readResponseBody(header, answer.body, {.awaitsErrorBody = true})) {
        log.LogError(header.isChunked() ? "Failed to get chunked response data" : "Failed to read response data.");
        return log.fail("Failed to fetch response data.");
    }
    DataBuffer inflated;
    const bool looksCompressed = answer.body.size() > kGzipHeaderSize && answer.body.text().starts_with("\x1F\x8B");
    if (looksCompressed && Gzip::unGzipDb(answer.body, inflated, log)) answer.body = std::move(inflated);
    return true;
}

}  // namespace

bool renderUpload(const UploadForm& form, DataBuffer& out, UploadProgress& state, LogBase& log) {
    OutputDataBuffer memory(out);
    ProgressMonitor noProgress;
    UploadWriter writer(form, memory, state, noProgress, log);
    return writer.writeHeader() && writer.writeBody();
}

bool sendUpload(const UploadForm& form, Socket2& connection, UploadProgress& state, UploadAnswer& answer,
                ProgressMonitor& progress, LogBase& log) {
    SocketParams params(progress);
    Socket2Output wire(connection, params);
    HttpResponseReader reader(connection, connection.idleTimeoutMs, params, log);
    UploadWriter writer(form, wire, state, progress, log);
    if (!writer.writeHeader() || (writer.expectsContinue() && !awaitContinue(reader, log)) || !writer.writeBody()) {
        return false;
    }

    log.LogInfo("Upload sent, fetching HTTP response...");
    if (!readAnswerHeader(reader, params, answer.header, log)) return false;
    const int status = answer.header.statusCode;
    log.LogDataLong("responseStatusCode", status);
    if (!readAnswerBody(reader, answer, log)) return false;
    if (status == httpStatus::kOk) return true;
    log.LogError("Failed because response status code is not 200");
    log.LogDataLong("responseStatusCode", status);
    return false;
}

}  // namespace vantrel
