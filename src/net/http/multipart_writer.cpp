#include "net/http/multipart_writer.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "fs/io/file_source.h"
#include "fs/io/source_reading.h"
#include "mime/http_header.h"
#include "mime/media_types.h"
#include "net/http/header_text.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

std::string_view partContentType(const HttpRequestItem& item) {
    if (!item.contentType.empty() || item.filename.empty() || item.announcedName) return item.contentType;
    const size_t dot = item.filename.rfind('.');
    if (dot == std::string::npos) return kOctetStream;
    return generalContentTypeForExtension(std::string_view(item.filename).substr(dot + 1));
}

bool sendDataToOutput(const HttpRequestItem& item, uint64_t size, _vnOutput& output, LogBase& log) {
    if (!item.readsFile()) {
        return output.writeBytes(item.value, log) || log.fail("Failed to write in-memory data to output.");
    }
    LogContextExitor context(log, "sendDataToOutput");
    _vnFileDataSource file;
    if (!file.openDataSourceFile(item.filename, log)) {
        log.LogError("Failed to open source file");
        log.LogData("filename", item.filename);
        return false;
    }
    if (!copyNToOutput(file, output, size, log)) return log.fail("Failed to copy file data to output.");
    if (log.verbose()) log.LogDataLong("numFileBytesSent", size);
    return true;
}

}  // namespace

std::string quotedFormName(std::string_view name) {
    std::string quoted(name);
    replaceAllOccurances(quoted, "\r", "%0D");
    replaceAllOccurances(quoted, "\n", "%0A");
    replaceAllOccurances(quoted, "\"", "%22");
    return '"' + quoted + '"';
}

MultipartWriter::MultipartWriter(std::span<const HttpRequestItem> items, std::string_view charset,
                                 std::string_view boundary)
    : items_(items),
      charset_(lowerAscii(trimmed(charset))),
      upsSpelling_(std::ranges::count(items, "application/x-ups-binary", &HttpRequestItem::contentType) != 0) {
    appendOnOneLine(boundary_, boundary);
}

std::optional<uint64_t> MultipartWriter::measure(LogBase& log) const {
    uint64_t total = closingLine().size();
    for (const HttpRequestItem& item : items_) {
        const auto part = prepare(item, log);
        if (!part) return std::nullopt;
        total += part->header.size() + part->size + kCrlf.size();
    }
    return total;
}

bool MultipartWriter::write(_vnOutput& output, ProgressMonitor& progress, LogBase& log) const {
    LogContextExitor context(log, "genMultipartFormData");
    for (const HttpRequestItem& item : items_) {
        if (!writePart(item, output, progress, log)) return false;
    }
    return output.writeBytes(asBytes(closingLine()), log) ||
           log.fail("Failed to send final boundary string to output.");
}

bool MultipartWriter::writePart(const HttpRequestItem& item, _vnOutput& output, ProgressMonitor& progress,
                                LogBase& log) const {
    LogContextExitor context(log, "requestParam");
    const auto part = prepare(item, log);
    if (!part) return false;
    if (!item.filename.empty()) {
        progress.progressInfo("UploadFilename", item.filename);
        log.LogData("filename", item.filename);
    }
    progress.progressInfo("SubPartHeader", part->header);
    if (!output.writeBytes(asBytes(part->header), log)) return log.fail("Failed to send HTTP sub-header to output.");
    if (part->text) {
        if (!output.writeBytes(*part->text, log)) return log.fail("Failed to send HTTP item text body to output.");
    } else if (!sendDataToOutput(item, part->size, output, log)) {
        return false;
    }
    return output.writeBytes(asBytes(kCrlf), log);
}

std::optional<MultipartWriter::Part> MultipartWriter::prepare(const HttpRequestItem& item, LogBase& log) const {
    Part part;
    if (item.isText) {
        const auto value = item.loadValue(log);
        if (!value) return std::nullopt;
        part.text = textToCharset(value->text(), charset_.empty() ? "ansi" : charset_);
        part.size = part.text->size();
    } else if (const auto size = item.getValueSize(log)) {
        part.size = *size;
    } else {
        log.LogError("Failed to open source file");
        log.LogData("filename", item.filename);
        return std::nullopt;
    }
    part.header = partHeader(item, part.size, log);
    return part;
}

std::string MultipartWriter::partHeader(const HttpRequestItem& item, uint64_t size, LogBase& log) const {
    std::string header = "--" + boundary_ + "\r\n";
    if (!item.headers.hasField("Content-Disposition")) {
        header += "Content-Disposition: form-data";
        if (!item.name.empty()) header += "; name=" + quotedFormName(nameInCharset(item.name));
        if (!item.filename.empty()) {
            std::string filename = item.filename;
            stripDirectory(filename);
            header += "; filename=" + quotedFormName(nameInCharset(item.announcedName.value_or(filename)));
        }
        header += kCrlf;
    }
    const std::string_view type = partContentType(item);
    if (!type.empty() && !item.headers.hasField("Content-Type")) appendHeaderLine(header, "Content-Type", type);
    getMimeHeaderHttp2(item.headers, {.contentLength = true}, kCodePageUtf8, header, log);
    if (item.headers.hasField("Content-Length")) appendHeaderLine(header, "Content-Length", std::to_string(size));
    if (upsSpelling_) {
        replaceFirstOccurance(header, "Content-Length", "Content-length");
        replaceFirstOccurance(header, "Content-Type", "Content-type");
    }
    return header.append(kCrlf);
}

std::string MultipartWriter::nameInCharset(std::string_view name) const {
    const int codePage = charset_.empty() ? kCodePageUtf8 : charsetNameToCodePage(charset_);
    const bool staysUtf8 = codePage == kCodePageUtf8 || codePage == kCodePageAscii || isUtf16(codePage) ||
                           isUtf32(codePage) || is7bit(name);
    DataBuffer converted;
    return std::string(!staysUtf8 && getConvertedCp(name, codePage, converted) ? converted.text() : name);
}

}  // namespace vantrel
