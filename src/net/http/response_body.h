// What is done to a response body once it has arrived.
#pragma once

#include <string>
#include <string_view>

#include "core/data_buffer.h"

namespace vantrel {

class HttpResponseHeader;
class LogBase;
class ProgressMonitor;

/// Inflates a body that is gzip data and is labelled so. A failure leaves it as it was. A `maxSize` other than 0
/// bounds what it inflates to, as it bounds what is received.
[[nodiscard]] bool checkUngzipResponse(DataBuffer& body, const HttpResponseHeader& header, uint64_t maxSize,
                                       ProgressMonitor& progress, LogBase& log);
/// The same for a gzip-encoded body that stands in a file from `offset` on.
[[nodiscard]] bool ungzipResponseFile(std::string_view path, uint64_t offset, const HttpResponseHeader& header,
                                      LogBase& log);

/// The body as text, in the charset that the header or the body itself names. Zero bytes become spaces, and bytes
/// that are no text become U+FFFD.
std::string convertResponseBodyToUtf8(ByteView body, const HttpResponseHeader& header, LogBase& log);

/// Replaces each ill-formed sequence by U+FFFD.
std::string repairedUtf8(std::string text);

}  // namespace vantrel
