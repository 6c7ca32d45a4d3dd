// E-mails, as the mail protocols hand them over, the address lists of their header fields, and web archives with
// the passes that make them.
#include "api/mail/cls_email.h"
#include "core/data_buffer.h"
#include "entry.h"
#include "mail/email/mhtml_unpack.h"
#include "mime/email_address.h"
#include "web/mht/mhtml_cleanup.h"
#include "web/mht/mhtml_parts.h"
#include "web/mht/mhtml_text.h"

namespace vantrel::fuzz {

namespace {

// Reads mail and web archives and writes them out again. An e-mail that starts with '<' is loaded
// as XML and any other as MIME; its parts are then read, and it is written back along with a reply
// made from it. The address and archive entries work below that class, on the parser, the unpacker
// and the clean-up passes themselves.
void email(ByteView input, LogBase&) {
    const auto mail = makeRef<ClsEmail>();
    if (asText(input).starts_with('<') ? !mail->LoadXmlString(asText(input)) : !mail->SetFromMimeBytes(input)) return;
    std::string text;
    ignore(mail->get_Body(), mail->get_From(), mail->GetHeaderField("Subject", text), mail->get_Language());
    // The message sets the count, so the cap of 8 bounds the work; attached messages below stop at
    // 4.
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
    // Runs for an empty list too, so the writer also meets input without a single address.
    _vnEmailAddress::emitAsMimeField(list, {}, out, log);
}

void mhtUnpack(ByteView input, LogBase& log) {
    // The two rounds use opposite settings: first references are rewritten and part paths are not
    // relative, then the reverse.
    for (const bool direct : {false, true}) {
        MhtmlUnpack unpack;
        unpack.unpackDir = "unpacked";
        // Both fields get the same name, so the paths written into the page match the folder that
        // holds the parts.
        unpack.partsSubdir = unpack.partsUrlPath = "parts";
        unpack.htmlFilename = "page.html";
        unpack.rewriteReferences = !direct;
        unpack.relPartUrlPaths = direct;
        // Copied anew in each round, so the second does not depend on what the first did to its
        // text.
        std::string text(asText(input));
        DataBuffer html;
        ignore(unpack.unpackMime(text, &html, log));
    }
}

void mhtPasses(ByteView input, LogBase& log) {
    std::string html(asText(input));
    // The passes edit one string in place, so each sees what the previous ones left, and changing
    // their order changes the input of the later ones.
    normaliseTagSpellings(html);
    removeComments(html);
    removeEventAttributes(html);
    removeNoscriptTags(html);
    ensureDoctype(html);
    // The space in "<a " keeps tags such as <abbr> from matching.
    for (const std::string_view marker : {"<img", "<a ", "<link"}) {
        ignore(rewriteTags(html, marker, TagQuotes::valuesInShortTag, [](std::string_view tag) {
            // The tag arrives as a read-only view, so the edit needs a copy. A replacement is
            // returned for each tag, even when it has no src to change.
            std::string copy(tag);
            replaceAttrValue(copy, "src", "x");
            return std::optional<std::string>(copy);
        }));
    }
    // Cut from the original input and not from the edited html; input shorter than 2000 bytes is
    // used whole.
    const std::string_view text = asText(input).substr(0, 2000);
    ignore(baseUrlsOf(text).base, looksLikePage(text), generateMimeNameAttr("image/jpeg", text),
           examineContentData(input, text, false, log).contentType, isXmlWithoutDoctype(html));
    // Comes last because it cuts html down, and the check above still needs the start of the page.
    MhtmlUnpack::keepBodyOnly(html);
}

}  // namespace

Entries mailEntries() {
    return {
        {"email", email}, {"email_addresses", emailAddresses}, {"mht_passes", mhtPasses}, {"mht_unpack", mhtUnpack}};
}

}  // namespace vantrel::fuzz
