/*
 * Builds up one request description in the shared member request and renders it as text or as a
 * file. The setters change its start line, header fields, items or body, and the getters read the
 * same state back. Form parameters and upload parts go into one list, while a raw body lies in
 * request.data.body or is named by request.data.bodyFile. Where a method opens a MethodFrame, that
 * frame supplies the log and takes the outcome through finish. Order matters for AddMwsSignature,
 * which signs what is set at that moment, and for rendering, where the header's result is needed
 * to generate the body.
 */
#include "api/http/cls_http_request.h"

#include <algorithm>

#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/file_io.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "frame/method_frame.h"
#include "fs/temp_file.h"
#include "net/aws/mws_signature.h"
#include "net/http/header_text.h"
#include "net/http/request_header.h"
#include "net/http/response_body.h"
#include "text/charset/text_conversion.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr std::string_view kFormData = "multipart/form-data";

/// The value of an item may be any bytes, or a file in UTF-16.
bool deliverAsText(const std::optional<std::string>& value, std::string& text, LogBase& log) {
    // A missing value leaves text as it was and gives false. A value that is present but empty
    // still gives true, so callers can tell the two apart.
    if (!value) return false;
    setFromDbCodePage(text, kCodePageUtf8, asBytes(*value), log);
    text = repairedUtf8(std::move(text));
    return true;
}

/// As a client with the default settings would send it, to a host that is not known yet.
std::optional<RequestText> renderHeader(_vnHttpRequest& request, MethodFrame& call) {
    HttpControl defaults;
    const RequestRoute route{.target = {"DOMAIN"}};
    return RequestHeaderWriter(defaults, route, call.progress(), call.log()).generateRequestHeader(request);
}

}  // namespace

void ClsHttpRequest::put_Path(Text path) {
    MethodFrame call(*this, "Path");
    call.log().LogData("path", path);
    request.setPath(path);
}

void ClsHttpRequest::SetFromUrl(Text url) {
    MethodFrame call(*this, "SetFromUrl");
    // Masked before the field or the log sees it. loadFromUrl below still gets the url as it was
    // given.
    sourceUrl_ = maskedUrl(url);
    call.log().LogData("url", sourceUrl_);
    // Worked out before loadFromUrl changes the request. The type must match exactly, and a form
    // without items does not count: UsePost alone gives false, UsePost followed by AddParam gives
    // true.
    const bool hasForm = request.contentType == kFormUrlEncoded && !request.data.items.empty();
    request.loadFromUrl(url, hasForm, true, call.log());
}

// Drops the two header fields that describe a body, but leaves request.data alone, so items and
// body set earlier are still there if the verb changes again.
void ClsHttpRequest::useWithoutBody(Text verb) {
    request.verb = verb;
    request.removeHeaderField("Content-Type");
    request.removeHeaderField("Content-Length");
}

// Leaves forceContentType as it was, unlike put_ContentType, so a type chosen here does not count
// as one the caller insisted on.
void ClsHttpRequest::use(Text verb, Text contentType) {
    request.verb = verb;
    request.contentType = contentType;
}

void ClsHttpRequest::UsePost() {
    use("POST", kFormUrlEncoded);
}

void ClsHttpRequest::UseUpload() {
    use("POST", kFormData);
}

void ClsHttpRequest::UseUploadPut() {
    use("PUT", kFormData);
}

void ClsHttpRequest::UseXmlHttp(Text xml) {
    MethodFrame call(*this, "UseXmlHttp");
    use("POST", "text/xml");
    // The bytes go in unconverted and replace an earlier body. Text in another charset has to go
    // through LoadBodyFromString instead.
    request.data.body.assign(asBytes(xml));
}

std::string_view ClsHttpRequest::get_ContentType() const {
    return mediaTypeOf(request.contentType);
}

void ClsHttpRequest::put_ContentType(Text type) {
    request.contentType = type;
    // The flag follows the value: a type that is set is forced, an empty one lifts the force
    // again. AddHeader keeps the same pairing, so change both together.
    request.forceContentType = !type.empty();
}

std::string ClsHttpRequest::get_EntireHeader() {
    MethodFrame call(*this, "get_EntireHeader");
    return request.getRequestHeaderText(false, call.log());
}

void ClsHttpRequest::put_EntireHeader(Text text) {
    MethodFrame call(*this, "put_EntireHeader");
    // Goes straight to request.header, so a Content-Type in this text does not touch
    // forceContentType as it would through AddHeader.
    request.header.loadMimeHeaderText(text, call.log(), {.knownCodePage = kCodePageUtf8});
}

void ClsHttpRequest::AddHeader(Text name, Text value) {
    MethodFrame call(*this, "AddHeader");
    // The value is kept out of the log, since a field such as Authorization carries credentials.
    call.log().LogData("name", name);
    request.setHeaderField(name, value, true, call.log());
    // The name is trimmed and compared without regard to case, so " content-type " is recognised
    // too.
    if (equalsIgnoreCase(trimmed(name), "Content-Type")) request.forceContentType = !value.empty();
}

bool ClsHttpRequest::RemoveHeader(Text name) {
    MethodFrame call(*this, "RemoveHeader");
    call.log().LogData("name", name);
    request.removeHeaderField(name);
    return true;
}

bool ClsHttpRequest::GetHeaderField(Text name, std::string& value) {
    MethodFrame call(*this, "GetHeaderField");
    // A missing field and an empty one look alike here: both empty value and give false.
    // GetHeaderValue does tell them apart, as it goes by whether the field exists.
    value = request.getHeaderField(name).value_or("");
    return !value.empty();
}

bool ClsHttpRequest::GetHeaderName(int index, std::string& name) const {
    // A negative index turns into a huge size_t, -1 into the largest one, and so is treated like
    // an index past the end. With no field there, name keeps its old content.
    const MimeField* field = request.header.getFieldAt(static_cast<size_t>(index));
    if (field) name = field->name();
    return field != nullptr;
}

bool ClsHttpRequest::GetHeaderValue(int index, std::string& value) const {
    const MimeField* field = request.header.getFieldAt(static_cast<size_t>(index));
    if (field) value = field->value();
    return field != nullptr;
}

// The index counts parameters and upload parts, not the request's own header fields.
bool ClsHttpRequest::AddSubHeader(int index, Text name, Text value) {
    MethodFrame call(*this, "AddSubHeader");
    call.log().LogDataLong("index", index);
    call.log().LogData("name", name);
    return call.finish(request.data.setItemHeader(static_cast<size_t>(index), name, value, true, call.log()));
}

void ClsHttpRequest::AddParam(Text name, Text value) {
    MethodFrame call(*this, "AddParam");
    call.log().LogData("name", name);
    request.addParam(name, value);
}

void ClsHttpRequest::RemoveAllParams() {
    MethodFrame call(*this, "RemoveAllParams");
    request.clearParams();
}

bool ClsHttpRequest::GetParam(Text name, std::string& value) {
    MethodFrame call(*this, "GetParam");
    return deliverAsText(request.data.getParamValueByName(name, call.log()), value, call.log());
}

bool ClsHttpRequest::GetParamName(int index, std::string& name) const {
    // Judged by the text and not by presence: an item with an empty name gives false, just like an
    // index past the end, and name is emptied in both cases.
    name = repairedUtf8(request.data.getParamName(static_cast<size_t>(index)).value_or(""));
    return !name.empty();
}

bool ClsHttpRequest::GetParamValue(int index, std::string& value) {
    MethodFrame call(*this, "GetParamValue");
    return deliverAsText(request.data.getParamValue(static_cast<size_t>(index), call.log()), value, call.log());
}

std::string ClsHttpRequest::GetUrlEncodedParams() {
    MethodFrame call(*this, "GetUrlEncodedParams");
    return repairedUtf8(request.getUrlEncodedParams());
}

bool ClsHttpRequest::AddMwsSignature(Text domain, Text secretKey) {
    MethodFrame call(*this, "AddMwsSignature");
    // Both go first, so that signing a second time neither covers the old signature nor leaves two
    // timestamps.
    request.removeParam("Signature");
    request.removeParam("Timestamp");
    const std::string timestamp = formatIso8601Utc(VantrelSysTime::getCurrentGmt());
    call.log().LogData("timestamp", timestamp);
    // Has to be added before the parameters are copied, because the timestamp is part of what is
    // signed.
    request.addParam("Timestamp", timestamp);
    // Verb, domain and path are signed along with the parameters. If one of them changes
    // afterwards, the signature no longer fits and this method must be called again.
    MwsRequest toSign{request.getRequestVerb(), domain, request.path};
    request.data.copyToParamSet(toSign.params);
    // Added last, as a signature cannot cover itself.
    request.addParam("Signature", mwsSignature(std::move(toSign), secretKey, call.log()));
    return call.finish(true);
}

// The public methods pass their own name as method, so the log shows the call the user made. The
// result is true whatever path names.
bool ClsHttpRequest::addFile(Text method, Text name, Text path, Text type) {
    MethodFrame call(*this, method);
    request.addFilePart(name, path, type, call.log());
    return call.finish(true);
}

bool ClsHttpRequest::addBytes(Text method, Text name, Text filename, ByteView bytes, Text type) {
    MethodFrame call(*this, method);
    request.addBytesPart(name, filename, bytes, type);
    return call.finish(true);
}

bool ClsHttpRequest::AddStringForUpload(Text name, Text filename, Text text, Text charset) {
    // The conversion runs while the arguments are built, before addBytes opens the frame, so
    // nothing about it stands under this method in the log.
    return addBytes("AddStringForUpload", name, filename, textToCharset(text, charset), "");
}

bool ClsHttpRequest::AddStringForUpload2(Text name, Text filename, Text text, Text charset, Text type) {
    return addBytes("AddStringForUpload2", name, filename, textToCharset(text, charset), type);
}

bool ClsHttpRequest::AddBytesForUpload(Text name, Text filename, ByteView bytes) {
    return addBytes("AddBytesForUpload", name, filename, bytes, "");
}

bool ClsHttpRequest::AddBytesForUpload2(Text name, Text filename, ByteView bytes, Text type) {
    return addBytes("AddBytesForUpload2", name, filename, bytes, type);
}

bool ClsHttpRequest::AddBdForUpload(Text name, Text filename, ClsBinData& bd, Text type) {
    return addBytes("AddBdForUpload", name, filename, bd.data, type);
}

bool ClsHttpRequest::LoadBodyFromBytes(ByteView bytes) {
    MethodFrame call(*this, "LoadBodyFromBytes");
    request.data.body.assign(bytes);
    return call.finish(true);
}

bool ClsHttpRequest::LoadBodyFromBd(ClsBinData& bd) {
    MethodFrame call(*this, "LoadBodyFromBd");
    request.data.body.assign(bd.data);
    return call.finish(true);
}

bool ClsHttpRequest::LoadBodyFromFile(Text path) {
    MethodFrame call(*this, "LoadBodyFromFile");
    // Loaded into a local buffer first, so a file that cannot be read leaves the earlier body in
    // place.
    DataBuffer content;
    if (!loadFileUtf8(path, content, call.log())) return call.finish(false);
    request.data.body = std::move(content);
    return call.finish(true);
}

bool ClsHttpRequest::LoadBodyFromString(Text text, Text charset) {
    MethodFrame call(*this, "LoadBodyFromString");
    return call.finish(request.setBodyFromText(text, charset, call.log()));
}

bool ClsHttpRequest::LoadBodyFromSb(ClsStringBuilder& sb, Text charset) {
    MethodFrame call(*this, "LoadBodyFromSb");
    return call.finish(request.setBodyFromText(sb.text, charset, call.log()));
}

bool ClsHttpRequest::StreamBodyFromFile(Text path) {
    MethodFrame call(*this, "StreamBodyFromFile");
    call.log().LogData("path", path);
    request.data.bodyFile = path;
    // Both are reset so that a range from an earlier StreamChunkFromFile does not apply to the
    // whole file. The file itself is not opened here.
    request.data.fileOffset = 0;
    request.data.fileChunkSize = 0;
    return call.finish(true);
}

bool ClsHttpRequest::StreamChunkFromFile(Text path, Text offset, Text numBytes) {
    MethodFrame call(*this, "StreamChunkFromFile");
    call.log().LogData("path", path);
    call.log().LogData("offset", offset);
    call.log().LogData("numBytes", numBytes);
    request.data.bodyFile = path;
    request.data.fileOffset = static_cast<uint64_t>(int64Value(offset));
    request.data.fileChunkSize = static_cast<uint64_t>(int64Value(numBytes));
    // The limit is 4294967295 bytes; 4294967296 is refused. A negative count is caught as well,
    // since "-1" becomes 18446744073709551615 in the cast.
    if (request.data.fileChunkSize > UINT32_MAX) return call.fail("Max number of bytes is 4GB.");
    return call.finish(true);
}

bool ClsHttpRequest::GenerateRequestText(std::string& text) {
    MethodFrame call(*this, "GenerateRequestText");
    const auto header = renderHeader(request, call);
    DataBuffer body;
    // The body is generated from header->body, so a failed header has to stop here before it is
    // read.
    if (!header || !request.data.genRequestBody(header->body, body, call.log())) return call.finish(false);
    // Text cannot usefully carry zero bytes, so they become spaces and the length stays the same.
    // A binary body therefore differs from the one GenerateRequestFile writes.
    std::replace(body.data(), body.data() + body.size(), uint8_t{0}, uint8_t{' '});
    // The body is decoded from the request's charset before it joins the header, so that the whole
    // result is in one encoding.
    text = repairedUtf8(header->text + textFromCharset(body, request.charset));
    return call.finish(true);
}

bool ClsHttpRequest::GenerateRequestFile(Text path) {
    MethodFrame call(*this, "GenerateRequestFile");
    LogBase& log = call.log();
    const auto header = renderHeader(request, call);
    ReplacementFile file;
    // The chain stops at the first step that fails, so commit is reached only after header and
    // body have both been written. The body goes directly into the file and is not gathered in a
    // buffer here.
    return call.finish(header && file.open(path, log) && file.writeBytes(asBytes(header->text), log) &&
                       request.data.genRequestBodyOut(header->body, file, call.progress(), log) && file.commit(log));
}

}  // namespace vantrel
