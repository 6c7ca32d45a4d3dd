// E-mails, as the mail protocols hand them over, and the address lists of their header fields.
#include "api/mail/cls_email.h"
#include "entry.h"
#include "mime/email_address.h"

namespace vantrel::fuzz {

namespace {

void email(ByteView input, LogBase&) {
    const auto mail = makeRef<ClsEmail>();
    if (asText(input).starts_with('<') ? !mail->LoadXmlString(asText(input)) : !mail->SetFromMimeBytes(input)) return;
    std::string text;
    ignore(mail->get_Body(), mail->get_From(), mail->GetHeaderField("Subject", text), mail->get_Language());
    for (int index = 0; index < mail->get_NumAttachments() && index < 8; ++index) {
        DataBuffer data;
        ignore(mail->GetAttachmentFilename(index, text), mail->GetAttachmentData(index, data));
    }
    for (int index = 0; index < mail->get_NumAttachedMessages() && index < 4; ++index) {
        if (const Ref<ClsEmail> inner = mail->GetAttachedMessage(index)) ignore(inner->get_Body());
    }
    ignore(mail->GetDeliveryStatusInfo("Action", text), mail->get_NumRelatedItems(), mail->GetXml(text));
    ignore(mail->GetMimeBinary());
    if (const Ref<ClsEmail> reply = mail->CreateReply()) ignore(reply->GetMimeBinary());
}

void emailAddresses(ByteView input, LogBase& log) {
    std::vector<_vnEmailAddress> list;
    _vnEmailAddress::parseEmailAddressList(asText(input), list, log);
    std::string out;
    _vnEmailAddress::emitAsMimeField(list, {}, out, log);
}

}  // namespace

Entries mailEntries() {
    return {{"email", email}, {"email_addresses", emailAddresses}};
}

}  // namespace vantrel::fuzz
