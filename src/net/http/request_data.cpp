#include "net/http/request_data.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/param_set.h"
#include "core/progress_monitor.h"
#include "core/string_replace.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"
#include "fs/io/source_reading.h"
#include "net/http/multipart_writer.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/url_coding.h"

namespace vantrel {
namespace {

constexpr size_t kMaxItemIndex = 1000;

std::string inCharset(std::string_view text, std::string_view charset) {
    if (charset.empty() || equalsIgnoreCase(charset, "utf-8") || !charsetNameIsKnown(charset)) return std::string(text);
    return std::string(textToCharset(text, charset).text());
}

}  // namespace

std::optional<uint64_t> HttpRequestItem::getValueSize(LogBase& log) const {
    return readsFile() ? FileSys::getFileSize64(filename, log) : value.size();
}

std::optional<DataBuffer> HttpRequestItem::loadValue(LogBase& log) const {
    if (!readsFile()) return value;
    DataBuffer content;
    if (!loadFileUtf8(filename, content, log)) return log.fail("Failed to load HTTP item data from file.");
    return content;
}

void HttpRequestItem::logItem(LogBase& log) const {
    LogContextExitor context(log, "requestItem");
    log.LogData("name", name);
    if (!contentType.empty()) log.LogData("contentType", contentType);
    if (!filename.empty()) log.LogData("fileOnDisk", filename);
    log.LogDataLong("numValueBytes", value.size());
}

void HttpRequestData::addParamItem(std::string_view name, std::string_view value, bool allowDuplicate, bool noEquals) {
    const auto found = allowDuplicate ? items.end() : std::ranges::find(items, name, &HttpRequestItem::name);
    HttpRequestItem& item = found != items.end() ? *found : items.emplace_back();
    item.name = name;
    item.value.assign(asBytes(value));
    item.isFileRef = false;
    item.isText = true;
    item.noEquals = noEquals;
}

void HttpRequestData::removeParamByName(std::string_view name) {
    const auto found = std::ranges::find(items, name, &HttpRequestItem::name);
    if (found != items.end()) items.erase(found);
}

std::optional<std::string> HttpRequestData::getParamName(size_t index) const {
    if (index >= items.size() || items[index].name.empty()) return std::nullopt;
    return items[index].name;
}

std::optional<std::string> HttpRequestData::getParamValue(size_t index, LogBase& log) const {
    if (index >= items.size()) return std::nullopt;
    const auto value = items[index].loadValue(log);
    if (!value) return std::nullopt;
    return std::string(value->text());
}

std::optional<std::string> HttpRequestData::getParamValueByName(std::string_view name, LogBase& log) const {
    const auto found = std::ranges::find_if(items, [&](auto& item) { return equalsIgnoreCase(item.name, name); });
    return getParamValue(static_cast<size_t>(found - items.begin()), log);
}

bool HttpRequestData::setItemHeader(size_t index, std::string_view name, std::string_view value, bool allowEmpty,
                                    LogBase& log) {
    if (index > kMaxItemIndex) return false;
    if (index >= items.size()) return log.fail("No HTTP request part at the specified index.");
    items[index].headers.replaceOrAddFieldTrim(name, value, false, allowEmpty, log);
    return true;
}

void HttpRequestData::copyToParamSet(_vnParamSet& params) const {
    params.clearParams();
    for (const HttpRequestItem& item : items) params.addParam(item.name, item.value.text(), true);
}

void HttpRequestData::logParams(LogBase& log) const {
    LogContextExitor context(log, "requestParams");
    for (const HttpRequestItem& item : items) item.logItem(log);
}

std::string HttpRequestData::genUrlEncodedParams(std::string_view charset) const {
    std::string out;
    for (const HttpRequestItem& item : items) {
        if (item.name.empty()) continue;
        if (&item != &items.front()) out += '&';
        std::string name = inCharset(item.name, charset);
        replaceChar(name, ' ', '+');
        out += name;
        if (!item.value.empty() || !item.noEquals) out += '=';
        out += urlEncodeRfc3986Sb(inCharset(item.value.text(), charset));
    }
    return out;
}

std::string HttpRequestData::genNameValueParams(std::string_view charset) const {
    std::string out;
    for (const HttpRequestItem& item : items) {
        if (item.name.empty()) continue;
        if (&item != &items.front()) out += '&';
        out.append(inCharset(item.name, charset)).append("=").append(inCharset(item.value.text(), charset));
    }
    return out;
}

std::optional<uint64_t> HttpRequestData::bodyFileSize(LogBase& log) const {
    const auto size = FileSys::getFileSize64(bodyFile, log);
    if (!size) return std::nullopt;
    const uint64_t available = *size - std::min(*size, fileOffset);
    return fileChunkSize != 0 ? std::min(fileChunkSize, available) : available;
}

bool HttpRequestData::genRequestBodyOut(const BodyPlan& plan, _vnOutput& output, ProgressMonitor& progress,
                                        LogBase& log) const {
    const uint64_t start = output.totalWritten();
    if (!writePlanned(plan, output, progress, log)) return false;
    if (output.totalWritten() - start != plan.length) return log.fail("A file changed its size while it was sent.");
    return true;
}

bool HttpRequestData::genRequestBody(const BodyPlan& plan, DataBuffer& out, LogBase& log) const {
    LogContextExitor context(log, "genRequestBody");
    OutputDataBuffer output(out);
    ProgressMonitor noProgress;
    return genRequestBodyOut(plan, output, noProgress, log);
}

bool HttpRequestData::writePlanned(const BodyPlan& plan, _vnOutput& output, ProgressMonitor& progress,
                                   LogBase& log) const {
    switch (plan.kind) {
        case BodyKind::none: return true;
        case BodyKind::formData:
        case BodyKind::otherMultipart:
            return MultipartWriter(items, plan.charset, plan.boundary).write(output, progress, log);
        case BodyKind::params: return output.writeBytes(asBytes(plan.encodedParams), log);
        case BodyKind::memory: return output.writeBytes(body, log);
        case BodyKind::file: break;
    }
    log.LogData("filePath", bodyFile);
    _vnFileDataSource file;
    return file.openDataSourceFile(bodyFile, log) && (fileOffset == 0 || file.seekAbsolute(fileOffset, log)) &&
           copyNToOutput(file, output, plan.length, log);
}

}  // namespace vantrel
