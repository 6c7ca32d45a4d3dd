// The message as the DKIM and DomainKeys workers see it: one CRLF more at its end, so that the body ends with a
// line break and a message of header fields alone gets its separator.
#pragma once

#include <string_view>

#include "core/data_buffer.h"
#include "mail/dkim/header_fields.h"

namespace vantrel {

class WithFinalCrlf {
public:
    explicit WithFinalCrlf(DataBuffer& message) : message_(message), size_(message.size()) { message_.append("\r\n"); }
    WithFinalCrlf(const WithFinalCrlf&) = delete;
    ~WithFinalCrlf() { message_.truncate(size_); }

    /// All of it, NUL bytes included.
    std::string_view whole() const { return message_.text(); }
    /// Up to the first NUL, as the field scanners read it.
    std::string_view scanned() const { return scannedText(message_.view()); }

private:
    DataBuffer& message_;
    size_t size_;
};

}  // namespace vantrel
