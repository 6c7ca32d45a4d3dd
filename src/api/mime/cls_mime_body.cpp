#include "api/mime/cls_mime.h"
#include "api/text/cls_bin_data.h"
#include "core/ascii.h"
#include "core/name_list.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "frame/method_frame.h"
#include "mime/media_types.h"
#include "mime/mime_files.h"
#include "mime/mime_writer.h"

namespace vantrel {

void ClsMime::SetBody(Text text) {
    MethodFrame call(*this, "SetBody");
    findMyPart().body.assign(asBytes(text));
}

bool ClsMime::setBodyFromText(Text method, Text type, Text text) {
    MethodFrame call(*this, method);
    if (type == "text/html") call.log().LogDataBool("is7bit", is7bit(text));
    findMyPart().setBodyFromText(type, text, call.log());
    return call.finish(true);
}

bool ClsMime::SetBodyFromBinary(ByteView bytes) {
    MethodFrame call(*this, "SetBodyFromBinary");
    MimeMessage2& part = findMyPart();
    part.body.assign(bytes);
    part.setContentTransferEncoding("base64", call.log());
    return call.finish(true);
}

bool ClsMime::SetBodyFromEncoded(Text encoding, Text text) {
    MethodFrame call(*this, "SetBodyFromEncoded");
    MimeMessage2& part = findMyPart();
    part.setContentTransferEncoding(encoding, call.log());
    if (equalsAnyIgnoreCase(encoding, {"base64", "quoted-printable"})) {
        if (part.setMimeBodyByEncoding(encoding, text, {part.isText(), part.getCharsetCodePage()}, false, call.log())) {
            part.setCharset(kCodePageAnsi, call.log());
        }
    } else {
        part.body.assign(asBytes(text));
    }
    if (part.getContentType().empty()) {
        part.setContentType(part.hasEncoding("base64") ? kOctetStream : "text/plain", call.log());
    }
    return call.finish(true);
}

bool ClsMime::SetBodyFromFile(Text path) {
    MethodFrame call(*this, "SetBodyFromFile");
    return call.finish(loadPartFromFile(findMyPart(), path, false, call.log()));
}

void ClsMime::UrlEncodeBody(Text charset) {
    MethodFrame call(*this, "UrlEncodeBody");
    call.log().LogData("charset", charset);
    findMyPart().setBodyUrlEncoded(charset);
}

void ClsMime::Convert8Bit() {
    MethodFrame call(*this, "Convert8Bit");
    chooseTransferEncodings(findMyPart(), call.log());
}

DataBuffer ClsMime::GetBodyBinary() {
    MethodFrame call(*this, "GetBodyBinary");
    DataBuffer body = findMyPart().body;
    call.finish(true);
    return body;
}

bool ClsMime::GetBodyBd(ClsBinData& bd) {
    MethodFrame call(*this, "GetBodyBd");
    bd.data.append(findMyPart().body);
    return call.finish(true);
}

std::string ClsMime::GetBodyDecoded() {
    MethodFrame call(*this, "GetBodyDecoded");
    const MimeMessage2& part = findMyPart();
    call.log().LogData("contentType", part.getContentType());
    std::string text(part.body.text());
    if (part.isText()) {
        replaceChar(text, '\0', ' ');
    } else {
        chopAtFirstChar(text, '\0');
    }
    call.finish(true);
    return text;
}

std::string ClsMime::GetBodyEncoded() {
    MethodFrame call(*this, "GetBodyEncoded");
    const MimeMessage2& part = findMyPart();
    if (const int codePage = part.findCodePageOf8bitText(); codePage != 0 && codePage != kCodePageUtf8) {
        call.log().LogData("charset", codePageToCharsetName(codePage));
    }
    std::string bytes;
    getMimeBodyEncoded2(part, bytes);
    std::string text = mimeBytesToText(std::move(bytes), part, call.log());
    call.finish(true);
    return text;
}

}  // namespace vantrel
