#include "api/mime/cls_mime.h"

#include "api/http/client_fetcher.h"
#include "core/ascii.h"
#include "frame/method_frame.h"
#include "mime/mime_files.h"
#include "mime/mime_parser.h"
#include "mime/mime_writer.h"
#include "text/charset/header_words.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

// The copy is what a reader of the written part would see. Null when that cannot be parsed.
MimePartPtr copyThroughText(const MimeMessage2& part, LogBase& log) {
    auto copy = std::make_shared<MimeMessage2>();
    return loadMimeComplete(*copy, getMimeText(part, log), {}, log) ? copy : nullptr;
}

}  // namespace

ClsMime::ClsMime() {
    tsaHttp = makeHttpFetcher();
    startNewDocument();
}

MimeMessage2& ClsMime::findMyPart() {
    if (const MimePartPtr part = part_.lock()) return *part;
    log().LogError("Internal MIME part no longer exists within the MIME document.");
    return startNewDocument();
}

MimeMessage2& ClsMime::startNewDocument() {
    document_ = std::make_shared<SharedMime>();
    part_ = document_->root;
    results_ = {};
    encryptCerts_.clear();
    return *document_->root;
}

void ClsMime::setAttribute(std::string _vnContentType::*attribute, Text value) {
    findMyPart().setContentTypeAttribute(attribute, value, log());
}

std::string ClsMime::get_Charset() {
    return lowerAscii(findMyPart().getCharsetName());
}

std::string ClsMime::get_Encoding() {
    return lowerAscii(findMyPart().getEncoding());
}

std::string ClsMime::get_Protocol() {
    return lowerAscii(findMyPart().contentType().protocol);
}

int ClsMime::get_NumParts() {
    const size_t count = findMyPart().parts.size();
    if (log().verbose()) log().LogDataLong("NumParts", count);
    return static_cast<int>(count);
}

std::string ClsMime::get_CurrentDateTime() const {
    return generateCurrentDateRFC822();
}

Ref<ClsMime> ClsMime::GetPart(int index) {
    MethodFrame call(*this, "GetPart");
    const MimeMessage2& parent = findMyPart();
    if (!parent.getPart(static_cast<size_t>(index))) {
        call.log().LogError("Failed to get MIME message part");
        call.log().LogDataLong("num_parts", parent.parts.size());
        call.log().LogDataLong("requested_part_index", index);
        return call.finish(Ref<ClsMime>());
    }
    auto view = makeRef<ClsMime>();
    view->document_ = document_;
    view->part_ = parent.parts[static_cast<size_t>(index)];
    view->UseXPkcs7 = UseXPkcs7;
    return call.finish(std::move(view));
}

void ClsMime::wrapInMultipartMixed() {
    const MimePartPtr former = copyThroughText(findMyPart(), log());
    MimeMessage2& root = startNewDocument();
    root.newMultipart("multipart/mixed", log());
    if (former) root.parts.push_back(former);
}

bool ClsMime::AppendPart(ClsMime* other) {
    MethodFrame call(*this, "AppendPart");
    if (!other) return call.fail("MIME part is null.");
    if (!findMyPart().isMultipart()) {
        call.log().LogData("content-type", get_ContentType());
        call.log().LogInfo("Not already multipart, therefore changing to multipart/mixed...");
        wrapInMultipartMixed();
    }
    const MimePartPtr copy = copyThroughText(other->findMyPart(), call.log());
    if (copy) findMyPart().addPart(copy, call.log());
    return call.finish(copy != nullptr);
}

bool ClsMime::AppendPartFromFile(Text path) {
    MethodFrame call(*this, "AppendPartFromFile");
    call.log().LogData("path", path);
    if (!findMyPart().isMultipart()) wrapInMultipartMixed();
    const auto part = std::make_shared<MimeMessage2>();
    if (!loadPartFromFile(*part, path, true, call.log())) return call.finish(false);
    findMyPart().addPart(part, call.log());
    return call.finish(true);
}

bool ClsMime::RemovePart(int index) {
    MethodFrame call(*this, "RemovePart");
    findMyPart().removePart(static_cast<size_t>(index));
    return call.finish(true);
}

bool ClsMime::newMultipart(Text method, Text type) {
    MethodFrame call(*this, method);
    findMyPart().newMultipart(type, call.log());
    return call.finish(true);
}

bool ClsMime::NewMessageRfc822(ClsMime& other) {
    MethodFrame call(*this, "NewMessageRfc822");
    const std::string message = other.mimeAsText(false, call.log());
    findMyPart().setMessageRfc822(message, call.log());
    return call.finish(true);
}

bool ClsMime::convertToMultipart(Text method, Text type) {
    MethodFrame call(*this, method);
    MimeMessage2& part = findMyPart();
    std::vector<MimeField> outerFields = part.header().removeNonContentFields();
    const MimePartPtr content = copyThroughText(part, call.log());
    part.newMultipart(type, call.log());
    for (MimeField& field : outerFields) part.header().appendMimeField(std::move(field));
    part.header().moveFieldToEnd("Content-Type");
    if (content) part.parts.push_back(content);
    return call.finish(content != nullptr);
}

bool ClsMime::IsMultipart() {
    MethodFrame call(*this, "IsMultipart");
    const bool isMultipart = findMyPart().isMultipart();
    if (call.log().verbose()) call.log().LogDataBool("isMultipart", isMultipart);
    return isMultipart;
}

bool ClsMime::IsAttachment() {
    MethodFrame call(*this, "IsAttachment");
    return findMyPart().isAttachment();
}

bool ClsMime::IsSigned() {
    MethodFrame call(*this, "IsSigned");
    const MimeMessage2& part = findMyPart();
    return part.isSmimeMultipartSigned() || part.isSignedData();
}

bool ClsMime::IsEncrypted() {
    MethodFrame call(*this, "IsEncrypted");
    return findMyPart().isEnvelopedNotSignature();
}

bool ClsMime::ContainsSignedParts() {
    MethodFrame call(*this, "ContainsSignedParts");
    return findMyPart().containsSignedPart();
}

bool ClsMime::ContainsEncryptedParts() {
    MethodFrame call(*this, "ContainsEncryptedParts");
    return findMyPart().containsEncryptedPart();
}

bool ClsMime::GetHeaderField(Text name, std::string& value) {
    MethodFrame call(*this, "GetHeaderField");
    call.log().LogData("fieldName", name);
    std::optional<std::string> found = findMyPart().getHeaderField(name, call.log());
    if (!found) return call.finish(false);
    value = std::move(*found);
    call.log().LogData("fieldValue", value);
    return call.finish(true);
}

std::string ClsMime::GetHeaderFieldName(int index) {
    MethodFrame call(*this, "GetHeaderFieldName");
    const MimeField* field = findMyPart().header().getFieldAt(static_cast<size_t>(index));
    call.finish(true);
    return field ? field->name() : std::string();
}

std::string ClsMime::GetHeaderFieldValue(int index) {
    MethodFrame call(*this, "GetHeaderFieldValue");
    const MimeField* field = findMyPart().header().getFieldAt(static_cast<size_t>(index));
    std::string value = field ? field->value() : std::string();
    decodeEncodedWords(value, call.log());
    call.finish(true);
    return value;
}

bool ClsMime::GetHeaderFieldAttribute(Text name, Text attribute, std::string& value) {
    MethodFrame call(*this, "GetHeaderFieldAttribute");
    const auto found = findMyPart().header().getSubFieldUtf8(name, attribute);
    value = found.value_or("");
    return call.finish(found.has_value());
}

bool ClsMime::SetHeaderField(Text name, Text value) {
    MethodFrame call(*this, "SetHeaderField");
    findMyPart().setHeaderField(name, value, call.log());
    return call.finish(true);
}

bool ClsMime::AddHeaderField(Text name, Text value) {
    MethodFrame call(*this, "AddHeaderField");
    findMyPart().addHeaderField(name, value, call.log());
    return call.finish(true);
}

void ClsMime::RemoveHeaderField(Text name, bool all) {
    MethodFrame call(*this, "RemoveHeaderField");
    call.log().LogData("fieldName", name);
    call.log().LogDataBool("allOccurances", all);
    findMyPart().header().removeField(name, all);
}

void ClsMime::AddContentLength() {
    MethodFrame call(*this, "AddContentLength");
    MimeMessage2& part = findMyPart();
    std::string body;
    getMimeBodyWithPreamble(part, body, call.log());
    part.header().removeField("Content-Length");
    part.addHeaderField("Content-Length", std::to_string(body.size()), call.log());
}

}  // namespace vantrel
