// Rest: the tree of parts of a multipart body, sent from memory, with a computed length, or in chunks.
#include "api/fs/cls_stream.h"
#include "api/rest/cls_rest.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_split.h"
#include "frame/method_frame.h"
#include "text/charset/code_pages.h"

namespace vantrel {
namespace {

constexpr int kMostParts = 1001;
constexpr std::string_view kNoSelection =
    "Must first set the PartSelector property to a value such as \"1\", \"1.2\", etc.";

RestRequestPart* partAt(std::vector<std::unique_ptr<RestRequestPart>>& parts, int index) {
    if (index < 0 || index >= kMostParts) return nullptr;
    const auto at = static_cast<size_t>(index);
    if (parts.size() <= at) parts.resize(at + 1);
    if (!parts[at]) parts[at] = std::make_unique<RestRequestPart>();
    return parts[at].get();
}

}  // namespace

RestRequestPart::RestRequestPart() : header(MimeControl{.raw = true}) {}
RestRequestPart::~RestRequestPart() = default;

bool RestRequestPart::isMultipart() const {
    return beginsWithIgnoreCase(header.valueOf("Content-Type"), "multipart");
}

void ClsRest::put_PartSelector(Text selector) {
    const std::string_view value = trimmed(selector);
    if (value.empty()) {
        partSelector_.reset();
    } else {
        partSelector_ = std::string(value);
    }
}

RestRequestPart* ClsRest::selectedPart(LogBase& log) {
    if (!partSelector_) return nullptr;
    if (log.verbose()) log.LogData("partSelector", *partSelector_);
    std::vector<std::unique_ptr<RestRequestPart>>* level = &parts_;
    RestRequestPart* part = nullptr;
    for (const std::string_view number : split(*partSelector_, '.')) {
        part = partAt(*level, intValue(trimmed(number)) - 1);
        if (!part) return nullptr;
        level = &part->parts;
    }
    return part;
}

MimeHeader& ClsRest::selectedHeader() {
    RestRequestPart* part = selectedPart(log());
    return part ? part->header : requestHeader_;
}

bool ClsRest::setPartBody(std::string_view method, const std::function<void(RestRequestPart&)>& set) {
    MethodFrame call(*this, method);
    RestRequestPart* part = selectedPart(call.log());
    if (!part) return call.fail(kNoSelection);
    set(*part);
    return call.finish(true);
}

bool ClsRest::SetMultipartBodyString(Text body) {
    return setPartBody("SetMultipartBodyString", [&](RestRequestPart& part) {
        part.text = body;
        part.source = RestRequestPart::Source::text;
    });
}

bool ClsRest::SetMultipartBodySb(ClsStringBuilder& body) {
    return setPartBody("SetMultipartBodySb", [&](RestRequestPart& part) {
        part.text = body.text;
        part.source = RestRequestPart::Source::text;
    });
}

bool ClsRest::SetMultipartBodyBinary(ByteView body) {
    return setPartBody("SetMultipartBodyBinary", [&](RestRequestPart& part) {
        part.bytes = DataBuffer(body);
        part.source = RestRequestPart::Source::bytes;
    });
}

bool ClsRest::SetMultipartBodyBd(ClsBinData& body) {
    return setPartBody("SetMultipartBodyBd", [&](RestRequestPart& part) {
        part.bytes = body.data;
        part.source = RestRequestPart::Source::bytes;
    });
}

bool ClsRest::SetMultipartBodyStream(ClsStream& stream) {
    return setPartBody("SetMultipartBodyStream", [&](RestRequestPart& part) {
        part.stream = Ref<ClsStream>(&stream);
        part.source = RestRequestPart::Source::stream;
    });
}

bool ClsRest::ClearAllParts() {
    MethodFrame call(*this, "ClearAllParts");
    parts_.clear();
    partSelector_.reset();
    return call.finish(true);
}

std::string ClsRest::partHeaderText(RestRequestPart& part, LogBase& log) const {
    part.header.allowFieldFolding = AllowHeaderFolding;
    std::string text;
    for (const MimeField& field : part.header.fields()) {
        if (field.nameEquals("Content-Length") || field.nameEquals("Expect") || field.nameEquals("Transfer-Encoding")) {
            continue;
        }
        if (field.nameEquals("Content-Disposition") && field.value().empty()) continue;
        part.header.emitField(field, text, kCodePageUtf8, log);
    }
    return text + "\r\n";
}

bool ClsRest::renderParts(std::vector<std::unique_ptr<RestRequestPart>>& parts, const std::string& boundary,
                          const std::function<bool(ByteView)>& write, const std::function<bool(RestRequestPart&)>& leaf,
                          LogBase& log) {
    const std::string open = "--" + boundary + "\r\n";
    for (size_t index = 0; index < parts.size(); ++index) {
        RestRequestPart* part = parts[index].get();
        if (!part) continue;
        if (!write(asBytes(open)) || !write(asBytes(partHeaderText(*part, log)))) return false;
        bool written = true;
        if (part->isMultipart()) {
            const auto inner = part->header.getAddBoundary(log);
            if (!inner) return log.fail("Failed to add boundary.");
            // The header was written before its boundary was known, so it is written here with it.
            written = renderParts(part->parts, *inner, write, leaf, log);
        } else {
            written = leaf(*part);
        }
        if (!written || !write(asBytes(std::string_view("\r\n")))) {
            log.LogError("Failed to render part.");
            log.LogDataLong("partNum", index + 1);
            return false;
        }
    }
    return write(asBytes("--" + boundary + "--\r\n"));
}

bool ClsRest::sendReqMultipart(std::string_view verb, std::string_view path, SocketParams& params, LogBase& log) {
    if (!beginsWithIgnoreCase(requestHeader_.valueOf("Content-Type"), "multipart") || parts_.empty()) {
        requestHeader_.replaceOrAddField("Content-Type", "multipart/form-data", log);
    }
    // Nested parts get their boundaries before anything is measured or written.
    const std::function<void(std::vector<std::unique_ptr<RestRequestPart>>&)> addBoundaries = [&](auto& parts) {
        for (auto& part : parts) {
            if (part && part->isMultipart()) {
                (void)part->header.getAddBoundary(log);
                addBoundaries(part->parts);
            }
        }
    };
    addBoundaries(parts_);
    if (parts_.empty()) return log.fail("No request sub-parts exist.");
    const auto boundary = requestHeader_.getAddBoundary(log);
    if (!boundary) return log.fail("No boundary.");
    if (log.verbose()) log.LogData("boundary", *boundary);
    if (!partTreeHasStream()) return sendMultipartInMemory(verb, path, *boundary, params, log);
    const bool unsized = anyPart([](const RestRequestPart& part) {
        return part.source == RestRequestPart::Source::stream && (!part.stream || part.stream->get_Length() < 0);
    });
    return unsized ? sendMultipartChunked(verb, path, *boundary, params, log)
                   : sendMultipartSized(verb, path, *boundary, params, log);
}

std::optional<DataBuffer> ClsRest::partBodyBytes(RestRequestPart& part, LogBase& log) {
    if (part.source == RestRequestPart::Source::text) {
        auto bytes = textBodyToBinary(part.header, part.text, log);
        return bytes ? encodedBody(part.header, std::move(*bytes), log) : std::nullopt;
    }
    return encodedBody(part.header, part.bytes, log);
}

bool ClsRest::sendPartBody(RestRequestPart& part, const std::function<bool(ByteView)>& sendBytes,
                           const std::function<bool(ClsStream&)>& sendStream, LogBase& log) {
    if (part.source != RestRequestPart::Source::stream) {
        auto bytes = partBodyBytes(part, log);
        return bytes && sendBytes(ByteView(*bytes));
    }
    if (!part.stream) return log.fail("Body stream is null.");
    return sendStream(*part.stream);
}

bool ClsRest::sendMultipartInMemory(std::string_view verb, std::string_view path, const std::string& boundary,
                                    SocketParams& params, LogBase& log) {
    DataBuffer body;
    const auto append = [&](ByteView bytes) {
        body.append(bytes);
        return true;
    };
    const auto appendPart = [&](RestRequestPart& part) {
        auto bytes = partBodyBytes(part, log);
        if (bytes) body.append(*bytes);
        return bytes.has_value();
    };
    if (!renderParts(parts_, boundary, append, appendPart, log)) return log.fail("Failed to render multipart body.");
    if (log.verbose()) log.LogDataLong("szMultipartBody", body.size());
    return sendReqBody(verb, path, true, false, std::move(body), params, log);
}

bool ClsRest::sendMultipartSized(std::string_view verb, std::string_view path, const std::string& boundary,
                                 SocketParams& params, LogBase& log) {
    uint64_t size = 0;
    const auto count = [&](ByteView bytes) {
        size += bytes.size();
        return true;
    };
    const auto countStream = [&](ClsStream& stream) {
        size += static_cast<uint64_t>(stream.get_Length());
        return true;
    };
    const auto countPart = [&](RestRequestPart& part) { return sendPartBody(part, count, countStream, log); };
    if (!renderParts(parts_, boundary, count, countPart, log))
        return log.fail("Unable to compute the size of the multipart body.");
    log.LogDataLong("totalMultipartBodySize", size);
    requestHeader_.replaceOrAddField("Content-Length", std::to_string(size), log);
    Sending how;
    how.omit = {.transferEncoding = true, .contentEncoding = true, .contentTransferEncoding = true};
    how.bodySize = size;
    how.headerRetry = "retryWithNewConnection30";
    how.expectRetry = "retryWithNewConnection31";
    how.deadRetry = "retryWithNewConnection32";
    how.writeBody = [&](SocketParams& sendParams, LogBase& sendLog) {
        // The transcript holds the boundaries and the part headers, and only the size of each body.
        const auto send = [&](ByteView bytes) {
            transcript_ += asText(bytes);
            return writeRequestBytes(bytes, sendParams, sendLog);
        };
        const auto sendBody = [&](ByteView bytes) {
            transcript_ += "{" + std::to_string(bytes.size()) + " bytes}";
            return writeRequestBytes(bytes, sendParams, sendLog);
        };
        const auto sendStream = [&](ClsStream& stream) {
            const auto length = static_cast<uint64_t>(stream.get_Length());
            transcript_ += "{" + std::to_string(length) + " bytes}";
            return streamBodyNonChunked(stream, length, sendParams, sendLog);
        };
        const auto sendPart = [&](RestRequestPart& part) { return sendPartBody(part, sendBody, sendStream, log); };
        return renderParts(parts_, boundary, send, sendPart, sendLog) ||
               sendLog.fail("Unable to send the multipart body.");
    };
    return sendRequest(verb, path, how, params, log);
}

bool ClsRest::sendMultipartChunked(std::string_view verb, std::string_view path, const std::string& boundary,
                                   SocketParams& params, LogBase& log) {
    const auto earlier = requestHeader_.getField("Transfer-Encoding");
    const std::string before = earlier ? std::string(*earlier) : std::string();
    if (!equalsIgnoreCase(before, "chunked")) requestHeader_.replaceOrAddField("Transfer-Encoding", "chunked", log);
    requestHeader_.removeField("Content-Length");
    Sending how;
    how.omit = {.contentLength = true};
    how.headerRetry = "retryWithNewConnection20";
    how.expectRetry = "retryWithNewConnection21";
    how.deadRetry = "retryWithNewConnection22";
    how.writeBody = [&](SocketParams& sendParams, LogBase& sendLog) {
        const ChunkedBodyWriter chunks = chunkedBodyWriter(sendParams, sendLog);
        const auto send = [&](ByteView bytes) { return chunks.writeChunk(bytes); };
        const auto sendPart = [&](RestRequestPart& part) {
            const auto sendStream = [&](ClsStream& stream) {
                return streamBodyChunked(stream, lowerAscii(trimmed(part.header.valueOf("Content-Encoding"))), chunks,
                                         sendLog);
            };
            return sendPartBody(part, send, sendStream, log);
        };
        return renderParts(parts_, boundary, send, sendPart, sendLog) && chunks.finish();
    };
    const bool sent = sendRequest(verb, path, how, params, log);
    if (!earlier) {
        requestHeader_.removeField("Transfer-Encoding");
    } else if (!equalsIgnoreCase(before, "chunked")) {
        requestHeader_.replaceOrAddField("Transfer-Encoding", before, log);
    }
    return sent;
}

bool ClsRest::anyPart(const std::function<bool(const RestRequestPart&)>& test) const {
    const std::function<bool(const std::vector<std::unique_ptr<RestRequestPart>>&)> has = [&](const auto& parts) {
        for (const auto& part : parts) {
            if (part && (test(*part) || has(part->parts))) return true;
        }
        return false;
    };
    return has(parts_);
}

bool ClsRest::partTreeHasStream() const {
    return anyPart([](const RestRequestPart& part) { return part.source == RestRequestPart::Source::stream; });
}

bool ClsRest::SendReqMultipart(Text verb, Text path) {
    MethodFrame call(*this, "SendReqMultipart");
    startCall();
    SocketParams params(call.progress());
    return call.finish(sendReqMultipart(verb, preparePath(path), params, call.log()));
}

}  // namespace vantrel
