#include "api/mime/cls_mime.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_array.h"
#include "api/text/cls_string_builder.h"
#include "asn1/asn_xml.h"
#include "core/ascii.h"
#include "core/byte_edit.h"
#include "core/file_io.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "frame/method_frame.h"
#include "frame/object_locks.h"
#include "mime/mime_files.h"
#include "mime/mime_parser.h"
#include "mime/mime_writer.h"
#include "mime/mime_xml.h"
#include "text/encoding/quoted_printable.h"
#include "xml/xml_bytes.h"

namespace vantrel {
namespace {

bool looksLikeUtf16Le(ByteView bytes) {
    return bytes.size() > 4 && asText(bytes).starts_with(asText(byteOrderMark(kCodePageUtf16Le))) && bytes[3] == 0;
}

std::string withMultipartHeader(std::string_view body, std::string_view boundary) {
    std::string text = "Content-Type: multipart/mixed;\r\n\tboundary=\"" + std::string(boundary) + "\"\r\n";
    if (!body.starts_with('\r')) text += body.starts_with('\n') ? "\r" : "\r\n";
    return text.append(body);
}

}  // namespace

bool ClsMime::parseIntoNewDocument(Text text, bool textMode) {
    std::string completed;
    if (const auto boundary = detectHeaderlessMultipart(text)) {
        log().LogInfo(textMode ? "MIME has no header.  Auto-detecting boundary string (1)"
                               : "MIME has no header.  Auto-detecting boundary string (2)");
        log().LogData("boundary", *boundary);
        completed = withMultipartHeader(text, *boundary);
        text = completed;
    }
    return loadMimeComplete(startNewDocument(), text, {.textMode = textMode, .isUtf8 = textMode && !is7bit(text)},
                            log());
}

bool ClsMime::loadMimeX(Text text) {
    return parseIntoNewDocument(text, true);
}

bool ClsMime::loadMimeBinary(ByteView bytes) {
    DataBuffer evenBytes;
    if (containsSubstring(get_UncommonOptions(), "DropUtf16NullBytes")) {
        evenBytes.assign(bytes);
        keepEvenBytes(evenBytes);
        bytes = evenBytes;
    }
    if (!looksLikeUtf16Le(bytes)) return parseIntoNewDocument(asText(bytes), false);
    log().LogInfo("Converting from unicode...");
    return parseIntoNewDocument(withoutUtf8Bom(utf16BytesToUtf8(bytes, std::endian::little)), false);
}

bool ClsMime::LoadMime(Text text) {
    MethodFrame call(*this, "LoadMime");
    return call.finish(loadMimeX(text));
}

bool ClsMime::LoadMimeSb(ClsStringBuilder& sb) {
    MethodFrame call(*this, "LoadMimeSb");
    return call.finish(loadMimeX(sb.text));
}

bool ClsMime::LoadMimeBytes(ByteView bytes) {
    MethodFrame call(*this, "LoadMimeBytes");
    return call.finish(loadMimeBinary(bytes));
}

bool ClsMime::LoadMimeBd(ClsBinData& bd) {
    MethodFrame call(*this, "LoadMimeBd");
    return call.finish(loadMimeBinary(bd.data));
}

bool ClsMime::LoadMimeFile(Text path) {
    MethodFrame call(*this, "LoadMimeFile");
    call.log().LogData("path", path);
    DataBuffer bytes;
    if (!loadFileUtf8(path, bytes, call.log())) return call.finish(false);
    call.log().LogDataLong("numMimeBytes", bytes.size());
    return call.finish(loadMimeBinary(bytes));
}

bool ClsMime::loadXmlIntoPart(const XmlHandle& document) {
    MimeMessage2& part = findMyPart();
    const MimePartPtr loaded = document ? loadXml(*document, part.addPreamble, log()) : nullptr;
    if (!loaded) return log().fail("Failed to create MIME from XML");
    part.takeContentsFrom(*loaded);
    return true;
}

bool ClsMime::LoadXml(Text xml) {
    MethodFrame call(*this, "LoadXml");
    return call.finish(loadXmlIntoPart(parseXmlSb(xml)));
}

bool ClsMime::LoadXmlFile(Text path) {
    MethodFrame call(*this, "LoadXmlFile");
    call.log().LogData("path", path);
    return call.finish(loadXmlIntoPart(parseXmlFile(path, call.log())));
}

std::string ClsMime::mimeAsText(bool bodyOnly, LogBase& log) {
    MimeMessage2& part = findMyPart();
    const BinaryAsBase64 asBase64(part, log);
    std::string bytes;
    if (bodyOnly) {
        serializeBody(part, bytes, log);
    } else {
        bytes = getMimeText(part, log);
    }
    return mimeBytesToText(std::move(bytes), part, log);
}

bool ClsMime::toText(std::string& out) {
    const ObjectLocks locks({this});
    LogNull quiet;
    out = mimeAsText(false, quiet);
    return true;
}

std::string ClsMime::GetMime() {
    MethodFrame call(*this, "GetMime");
    std::string text = mimeAsText(false, call.log());
    call.finish(true);
    return text;
}

bool ClsMime::GetMimeSb(ClsStringBuilder& sb) {
    MethodFrame call(*this, "GetMimeSb");
    sb.text.appendUtf8(mimeAsText(false, call.log()));
    return call.finish(true);
}

std::string ClsMime::GetEntireBody() {
    MethodFrame call(*this, "GetEntireBody");
    std::string text = mimeAsText(true, call.log());
    call.finish(true);
    return text;
}

std::string ClsMime::GetEntireHead() {
    MethodFrame call(*this, "GetEntireHead");
    std::string text;
    getMimeHeaderText(findMyPart(), text, call.log());
    call.finish(true);
    return text;
}

DataBuffer ClsMime::GetMimeBytes() {
    MethodFrame call(*this, "GetMimeBytes");
    DataBuffer bytes(asBytes(getMimeText(findMyPart(), call.log())));
    call.finish(true);
    return bytes;
}

bool ClsMime::GetMimeBd(ClsBinData& bd) {
    MethodFrame call(*this, "GetMimeBd");
    bd.data.append(getMimeText(findMyPart(), call.log()));
    return call.finish(true);
}

bool ClsMime::SaveMime(Text path) {
    MethodFrame call(*this, "SaveMime");
    call.log().LogData("path", path);
    return call.finish(writeFileUtf8(path, asBytes(getMimeText(findMyPart(), call.log())), call.log()));
}

std::string ClsMime::GetXml() {
    MethodFrame call(*this, "GetXml");
    std::string xml = getMimeXmlText(findMyPart(), call.log());
    call.finish(true);
    return xml;
}

bool ClsMime::SaveXml(Text path) {
    MethodFrame call(*this, "SaveXml");
    call.log().LogData("path", path);
    return call.finish(writeFileUtf8(path, asBytes(getMimeXmlText(findMyPart(), call.log())), call.log()));
}

bool ClsMime::SaveBody(Text path) {
    MethodFrame call(*this, "SaveBody");
    LogDataQP(call.log(), "destPathUtf8_QP", asBytes(path));
    return call.finish(writeFileUtf8(path, findMyPart().getBodyInCharset(), call.log()));
}

std::string ClsMime::GetStructure(Text format) {
    MethodFrame call(*this, "GetStructure");
    std::string listing = getStructure(findMyPart(), containsSubstringNoCase(format, "xml"));
    call.finish(true);
    return listing;
}

bool ClsMime::AsnBodyToXml(std::string& xml) {
    MethodFrame call(*this, "AsnBodyToXml");
    if (der_to_xml(findMyPart().body, {.failOnBadHeader = true}, xml, call.log())) return call.finish(true);
    xml.clear();
    call.log().LogError("Failed to convert MIME body from ASN.1 to XML");
    call.log().LogInfo("Make sure body is actually ASN.1 data.");
    return call.finish(false);
}

Ref<ClsStringArray> ClsMime::ExtractPartsToFiles(Text directory) {
    MethodFrame call(*this, "ExtractPartsToFiles");
    call.log().LogData("dirPath", directory);
    auto paths = makeRef<ClsStringArray>();
    paths->Unique = true;
    for (const std::string& path : saveBodiesToDir(findMyPart(), directory, call.log())) paths->appendUtf8(path);
    return call.finish(std::move(paths));
}

}  // namespace vantrel
