// The content codings of a response body that are decoded (RFC 9110, section 8.4.1): gzip, and deflate, which is
// zlib data (RFC 1950).
#pragma once

#include <memory>

#include "core/output.h"

namespace vantrel {

class HttpResponseHeader;
class StreamCodec;

enum class ContentCoding { none, gzip, zlib };

/// The coding that the header's Content-Encoding names, where it is one of those decoded here.
ContentCoding contentCodingOf(const HttpResponseHeader& header);

/// Decodes a whole body in place, as its header's Content-Encoding says; no limit is put on what it inflates to. A
/// coding that is not decoded here leaves the body as it came, and is logged. False when the data does not decode.
[[nodiscard]] bool decodeContentCoding(DataBuffer& body, const HttpResponseHeader& header, LogBase& log);

/// Decodes what is written to it on its way to another output. Each write passes on at most a few hundred KiB, however
/// far the data inflates, so that a small body cannot fill the memory.
class ContentDecoder final : public _vnOutput {
public:
    ContentDecoder(_vnOutput& next, ContentCoding coding);
    ~ContentDecoder() override;

    /// Ends the data; fails if it was cut short or did not check. A body with no bytes at all is empty, not cut
    /// short, as it is when decoded whole.
    [[nodiscard]] bool finish(LogBase& log);

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override;

    _vnOutput& next_;
    std::unique_ptr<StreamCodec> codec_;
    bool received_ = false;
};

}  // namespace vantrel
