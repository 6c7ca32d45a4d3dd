// The header of a part, and the content attributes that follow it.
#include "mime/mime_message.h"

#include "core/name_list.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "text/charset/header_words.h"

namespace vantrel {
namespace {

constexpr std::string_view kTypeField = "Content-Type";
constexpr std::string_view kDispositionField = "Content-Disposition";
constexpr std::string_view kEncodingField = "Content-Transfer-Encoding";
constexpr std::string_view kIdField = "Content-ID";

std::string_view beforeAttributes(std::string_view value) {
    return trimmed(value.substr(0, value.find(';')));
}

bool canHaveSmimeAttributes(std::string_view type) {
    return !type.starts_with("image/") && !type.starts_with("text/") &&
           !equalsAnyIgnoreCase(type, {"application/octet-stream", "multipart/mixed", "multipart/alternative",
                                       "multipart/related", "message/rfc822"});
}

}  // namespace

bool MimeMessage2::isSmimeMultipartSigned() const {
    return getContentType() == "multipart/signed" && contentType_.protocol != "application/pgp-signature";
}

bool MimeMessage2::isPkcs7Signature() const {
    return equalsAnyIgnoreCase(getContentType(), {"application/pkcs7-signature", "application/x-pkcs7-signature"});
}

bool MimeMessage2::isPkcs7Mime() const {
    return equalsAnyIgnoreCase(getContentType(), {"application/pkcs7-mime", "application/x-pkcs7-mime"});
}

bool MimeMessage2::isFromGroupWise() const {
    return containsSubstring(header_.valueOf("X-Mailer"), "GroupWise");
}

// GroupWise labels signed data as enveloped.
bool MimeMessage2::isGroupWiseSignedData() const {
    return body.size() >= 4 && body[2] == '2' && isFromGroupWise();
}

bool MimeMessage2::isSignedData() const {
    return isPkcs7Mime() && !isEnvelopedNotSignature();
}

bool MimeMessage2::isEnvelopedData() const {
    return isPkcs7Mime() && contentType_.smimeType != "signed-data" && !isGroupWiseSignedData();
}

bool MimeMessage2::isEnvelopedNotSignature() const {
    return isEnvelopedData() && !containsSubstring(contentType_.protocol, "signature");
}

bool MimeMessage2::isTextualContentType(std::string_view type) {
    return beginsWithIgnoreCase(type, "text/") ||
           equalsAnyIgnoreCase(type, {"application/xml", "application/json", "application/x-javascript"});
}

std::optional<std::string> MimeMessage2::getHeaderField(std::string_view name, LogBase& log) const {
    const auto stored = header_.getField(name);
    if (!stored) return std::nullopt;
    std::string value(*stored);
    decodeEncodedWords(value, log);
    return value;
}

void MimeMessage2::setHeaderField(std::string_view name, std::string_view value, LogBase& log) {
    header_.replaceOrAddField(name, value, log);
    reparseField(trimmed(name), log);
}

void MimeMessage2::addHeaderField(std::string_view name, std::string_view value, LogBase& log) {
    header_.appendNewField(name, value, log);
    reparseField(trimmed(name), log);
}

std::vector<_vnEmailAddress> MimeMessage2::getAddressList(std::string_view fieldName, LogBase& log) const {
    std::vector<_vnEmailAddress> list;
    _vnEmailAddress::parseEmailAddressList(header_.valueOf(fieldName), list, log);
    for (_vnEmailAddress& item : list) decodeEncodedWords(item.name, log);
    return list;
}

void MimeMessage2::applyHeader(LogBase& log) {
    for (const std::string_view name : {kTypeField, kIdField, kDispositionField, kEncodingField}) {
        reparseField(name, log);
    }
}

void MimeMessage2::reparseField(std::string_view name, LogBase& log) {
    if (equalsIgnoreCase(name, kTypeField)) {
        contentType_.parseContentType(header_.valueOf(name), charset_, log);
    } else if (equalsIgnoreCase(name, kDispositionField)) {
        disposition_ = ContentDisposition::parse(header_.valueOf(name), log);
    } else if (equalsIgnoreCase(name, kEncodingField)) {
        encoding_ = beforeAttributes(header_.valueOf(name));
    } else if (equalsIgnoreCase(name, kIdField)) {
        contentId_ = beforeAttributes(header_.valueOf(name));
    }
}

bool MimeMessage2::hasEncoding(std::string_view name) const {
    return equalsIgnoreCase(encoding_, name);
}

std::string_view MimeMessage2::getCharsetIfText() const {
    return getContentType().starts_with("text") || getContentType().starts_with("message") ? getCharsetName() : "";
}

void MimeMessage2::rebuildContentTypeHeader(LogBase& log) {
    header_.replaceOrAddField(kTypeField, contentType_.emitContentType(charset_), log);
}

void MimeMessage2::setContentType(std::string_view type, LogBase& log) {
    if (equalsIgnoreCase(type, getContentType())) return;
    contentType_.contentType = lowerAscii(trimmed(type));
    if (!canHaveSmimeAttributes(getContentType())) {
        contentType_.protocol.clear();
        contentType_.micalg.clear();
        contentType_.smimeType.clear();
    }
    rebuildContentTypeHeader(log);
}

void MimeMessage2::setContentTypeAttribute(std::string _vnContentType::*attribute, std::string_view value,
                                           LogBase& log) {
    if (equalsIgnoreCase(contentType_.*attribute, trimmed(value))) return;
    contentType_.*attribute = trimmed(value);
    removeLineBreaks(contentType_.*attribute);  // as in the field: a boundary is written outside it too
    rebuildContentTypeHeader(log);
}

void MimeMessage2::setContentTypeAll(_vnContentType type, LogBase& log) {
    contentType_ = std::move(type);
    rebuildContentTypeHeader(log);
}

void MimeMessage2::setCharset(int codePage, LogBase& log) {
    if (codePage == getCharsetCodePage()) return;
    charset_.setByCodePage(codePage);
    rebuildContentTypeHeader(log);
}

bool MimeMessage2::setCharsetByName(std::string_view name, LogBase& log) {
    _vnCharset charset;
    if (!charset.setByName(name) || isBinaryEncoding(charset.getCodePage())) return false;
    setCharset(charset.getCodePage(), log);
    return true;
}

void MimeMessage2::setContentTransferEncoding(std::string_view encoding, LogBase& log) {
    setHeaderField(kEncodingField, encoding, log);
}

void MimeMessage2::setDispositionAndFilename(std::string_view disposition, std::string_view filename, LogBase& log) {
    setHeaderField(kDispositionField, ContentDisposition{std::string(disposition), std::string(filename)}.emit(), log);
}

void MimeMessage2::setDisposition(std::string_view disposition, LogBase& log) {
    setDispositionAndFilename(disposition, disposition.empty() ? std::string_view() : getFilename(), log);
}

void MimeMessage2::setFilename(std::string_view filename, LogBase& log) {
    const bool needsDisposition = getDisposition().empty() && !filename.empty();
    setDispositionAndFilename(needsDisposition ? "attachment" : std::string_view(getDisposition()), filename, log);
}

}  // namespace vantrel
