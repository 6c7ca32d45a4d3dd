#include "net/http/content_coding.h"

#include "compress/deflate/inflate_state.h"
#include "compress/deflate/vantrel_deflate.h"
#include "compress/gzip/gzip.h"
#include "compress/gzip/gzip_decoder.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "mime/http_response_header.h"

namespace vantrel {
namespace {

std::unique_ptr<StreamCodec> decoderFor(ContentCoding coding) {
    switch (coding) {
        case ContentCoding::gzip: return std::make_unique<GzipDecoder>();
        case ContentCoding::zlib: return std::make_unique<InflateState>(DeflateFormat::Zlib);
        case ContentCoding::none: break;
    }
    return nullptr;
}

}  // namespace

ContentCoding contentCodingOf(const HttpResponseHeader& header) {
    const std::string coding = lowerAscii(trimmed(header.fields.valueOf("Content-Encoding")));
    if (coding == "gzip") return ContentCoding::gzip;
    if (coding == "deflate") return ContentCoding::zlib;
    return ContentCoding::none;
}

bool decodeContentCoding(DataBuffer& body, const HttpResponseHeader& header, LogBase& log) {
    const auto field = header.fields.getField("Content-Encoding");
    if (!field || body.empty()) return true;
    DataBuffer decoded;
    switch (contentCodingOf(header)) {
        case ContentCoding::gzip:
            if (!Gzip::unGzipDb(body, decoded, log)) return false;
            break;
        case ContentCoding::zlib:
            if (!VantrelDeflate::inflateDb(DeflateFormat::Zlib, body, decoded, log)) return false;
            break;
        case ContentCoding::none:
            if (const std::string coding = lowerAscii(trimmed(*field)); !coding.empty() && coding != "identity") {
                log.LogInfo("Unsupported content encoding");
                log.LogData("contentEncoding", *field);
            }
            return true;
    }
    body = std::move(decoded);
    return true;
}

ContentDecoder::ContentDecoder(_vnOutput& next, ContentCoding coding) : next_(next), codec_(decoderFor(coding)) {}

ContentDecoder::~ContentDecoder() = default;

// The decoders write straight to the next output, as they decode: the inflater in pieces of its window, never more.
bool ContentDecoder::_writeBytes(ByteView bytes, LogBase& log) {
    if (!codec_) return next_.writeBytes(bytes, log);
    received_ = received_ || !bytes.empty();
    return codec_->write(bytes, next_, log) || log.fail("Failed to read response body chunk.");
}

bool ContentDecoder::finish(LogBase& log) {
    return !codec_ || !received_ || codec_->finish(next_, log);
}

}  // namespace vantrel
