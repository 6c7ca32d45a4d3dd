#include "mime/smime_wrap.h"

#include "mime/boundary.h"
#include "mime/mime_parser.h"

namespace vantrel {
namespace {

std::string pkcs7Type(std::string_view kind, bool useXPkcs7) {
    return (useXPkcs7 ? "application/x-pkcs7-" : "application/pkcs7-") + std::string(kind);
}

}  // namespace

void setPkcs7MimeContent(MimeMessage2& part, DataBuffer der, std::string_view smimeType, bool useXPkcs7, LogBase& log) {
    const std::string name = "smime.p7m";
    part.setDispositionAndFilename("attachment", name, log);
    part.setContentTransferEncoding("base64", log);
    part.treatBodyAsBytes();
    part.setContentTypeAll(
        {.contentType = pkcs7Type("mime", useXPkcs7), .name = name, .smimeType = std::string(smimeType)}, log);
    part.body = std::move(der);
    part.parts.clear();
}

void buildMultipartSigned(MimeMessage2& part, const DetachedSignature& signature, bool useXPkcs7, LogBase& log) {
    const std::string type = pkcs7Type("signature", useXPkcs7);
    const std::string name = "smime.p7s";

    // The signed parts inside share the copy of the whole text.
    const SharedBytes signedText(asBytes(signature.signedText));
    const auto content = std::make_shared<MimeMessage2>();
    loadMimeComplete(*content, signedText, {}, log);
    content->rawBytes = signedText;

    const auto carrier = std::make_shared<MimeMessage2>();
    carrier->setContentTransferEncoding("base64", log);
    carrier->setContentTypeAll({.contentType = type, .name = name}, log);
    carrier->setFilename(name, log);
    carrier->body.assign(signature.der);

    part.clearPart();
    part.setContentTypeAll({.contentType = "multipart/signed",
                            .protocol = type,
                            .micalg = std::string(signature.micalg),
                            .boundary = generateNextPartBoundary()},
                           log);
    part.parts = {content, carrier};
}

}  // namespace vantrel
