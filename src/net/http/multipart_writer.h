// Writes form parameters and files as a multipart body (RFC 7578), whose length it can tell beforehand.
#pragma once

#include <span>

#include "net/http/request_data.h"

namespace vantrel {

/// A name or file name as it may stand between double quotes: CR, LF and the quote are percent-encoded.
std::string quotedFormName(std::string_view name);

class MultipartWriter {
public:
    /// The charset is that of names and of text values. The items must outlive the writer.
    MultipartWriter(std::span<const HttpRequestItem> items, std::string_view charset, std::string_view boundary);

    /// The number of bytes that write() gives, as long as no file changes. Nothing when a file is missing.
    std::optional<uint64_t> measure(LogBase& log) const;
    [[nodiscard]] bool write(_vnOutput& output, ProgressMonitor& progress, LogBase& log) const;

    // The pieces of write(), for a caller that has something to do between the parts.
    [[nodiscard]] bool writePart(const HttpRequestItem& item, _vnOutput& output, ProgressMonitor& progress,
                                 LogBase& log) const;
    std::string closingLine() const { return "--" + boundary_ + "--\r\n"; }

private:
    struct Part {
        std::string header;
        std::optional<DataBuffer> text;  ///< a text value, converted
        uint64_t size = 0;
    };

    std::optional<Part> prepare(const HttpRequestItem& item, LogBase& log) const;
    std::string partHeader(const HttpRequestItem& item, uint64_t size, LogBase& log) const;
    std::string nameInCharset(std::string_view name) const;

    std::span<const HttpRequestItem> items_;
    std::string charset_;
    std::string boundary_;
    /// One carrier's service wants "Content-type" and "Content-length" spelled so.
    bool upsSpelling_;
};

}  // namespace vantrel
