#include "mail/email/email_loader.h"

#include <bit>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "mail/email/attachment_rules.h"
#include "mail/email/email_attachments.h"
#include "mail/email/email_bodies.h"
#include "mime/boundary.h"
#include "mime/mime_parser.h"
#include "mime/mime_writer.h"
#include "mime/smime_unwrap.h"
#include "pki/pkcs/cades.h"
#include "text/encoding/uu.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr size_t kUuScanLength = 50000;

bool isSecurityLayer(const MimeMessage2& mime) {
    return mime.isPkcs7Mime() || mime.isSmimeMultipartSigned() || mime.isSignedData() || mime.isEnvelopedData();
}

void recordSecurityResults(EmailCommon& common, UnwrapInfo& found, LogBase& log) {
    if (!found.sawSecurityLayer) return;
    const bool wasSigned = found.numSigned != 0;
    const bool wasEncrypted = found.numEncrypted != 0;
    if (wasSigned && wasEncrypted) {
        log.LogInfo("A signed and encrypted email was received");
    } else if (wasSigned) {
        log.LogInfo("A digitally signed email was received");
    } else if (wasEncrypted) {
        log.LogInfo("An encrypted email was received");
    }
    if (!found.signaturesValid) {
        log.LogError("Not all signatures were valid");
    } else if (wasSigned) {
        log.LogInfo("All signatures are valid");
    }
    if (!found.decryptOk) {
        log.LogError("Not all data was decrypted");
    } else if (wasEncrypted) {
        log.LogInfo("All data successfully decrypted");
    }
    if (wasSigned) log.LogDataLong("num_parts_signed", found.numSigned);
    if (wasEncrypted) log.LogDataLong("num_parts_encrypted", found.numEncrypted);

    const bool first = !common.secureReceived;
    common.secureReceived = true;
    common.signaturesValid = (first || common.signaturesValid) && found.signaturesValid && wasSigned;
    common.decrypted = (first || common.decrypted) && found.decryptOk && wasEncrypted;
    common.numSigned += static_cast<int>(found.numSigned);
    common.numEncrypted += static_cast<int>(found.numEncrypted);
    for (FoundSigner& signer : found.signers) common.signers.push_back(std::move(signer));
    for (Ref<Certificate>& cert : found.decryptCerts) common.encrypterCerts.push_back(std::move(cert));
}

void unwrapSecurity(EmailCommon& common, MimeMessage2& mime, const EmailLoadOptions& options, LogBase& log) {
    if (!options.systemCerts || !isSecurityLayer(mime)) return;
    LogContextExitor context(log, "unwrapSecurity");
    if (log.verbose()) {
        log.LogData("FromHeader", mime.header().valueOf("From"));
        log.LogData("ToHeader", mime.header().valueOf("To"));
    }
    static const _clsCades kNoCades;
    UnwrapInfo found;
    SmimeUnwrapper(UnwrapOptions{}, kNoCades, *options.systemCerts, found, log).unwrapAllLayers(mime);
    recordSecurityResults(common, found, log);
}

void readAddressesAndDate(Email2& node, const MimeMessage2& mime, LogBase& log) {
    const MimeHeader& header = mime.header();
    if (!header.valueOf("From").empty()) {
        std::vector<_vnEmailAddress> from = mime.getAddressList("From", log);
        if (!from.empty()) node.setFromParsed(std::move(from.front()));
    }
    node.setRecipientsParsed(RecipientKind::to, mime.getAddressList("To", log));
    node.setRecipientsParsed(RecipientKind::cc, mime.getAddressList("Cc", log));
    node.setRecipientsParsed(RecipientKind::bcc, mime.getAddressList("Bcc", log));

    VantrelSysTime date;
    LogNull quiet;
    if (const std::string_view text = header.valueOf("Date"); !text.empty()) {
        if (parseRfc822Date(text, date, quiet)) node.setDate(date);
    } else if (const std::string_view delivery = header.valueOf("Delivery-Date"); !delivery.empty()) {
        if (parseRfc822Date(delivery, date, quiet)) node.setDate(date);
    } else if (const std::string_view received = header.valueOf("Received"); containsChar(received, ';')) {
        const std::string_view after = trimmed(received.substr(received.rfind(';') + 1));
        log.LogData("date_from_Received", after);
        if (parseRfc822Date(after, date, quiet)) node.setDate(date);
    }
}

/// Whether the body carries uuencoded files that should become attachments.
bool hasUuencodedFiles(const Email2& node, std::string_view body, LogBase& log) {
    body = body.substr(0, kUuScanLength);
    if (!containsSubstring(body, "begin 6")) return false;
    const bool anyMode = containsSubstring(body, "begin 666") || containsSubstring(body, "begin 600") ||
                         containsSubstring(body, "begin 664") || containsSubstring(body, "begin 644");
    std::string_view reason;
    if (!node.getContentType().empty()) {
        reason = anyMode ? "UU decoding MIME body and adding as attachment..." : "";
    } else if (!equalsIgnoreCase(node.headerValue("X-MS-Has-Attach"), "yes")) {
        reason = anyMode ? "UU decoding MIME body and adding as attachment.." : "";
    } else {
        reason = containsSubstring(body, "<<") ? "UU decoding MIME body and adding as attachment." : "";
    }
    if (reason.empty()) return false;
    if (log.verbose()) log.LogInfo(reason);
    return true;
}

bool looksLikeUtf16Html(const Email2& node, LogBase& log) {
    if (node.getContentType() != "text/html" || node.getCharsetCodePage() != 0) return false;
    if (node.getDisposition() == "attachment") return false;
    const std::string name = attachmentFilename(node, log);
    if (containsSubstringNoCase(name, ".doc") || containsSubstringNoCase(name, ".pdf")) return false;
    const std::string_view body = node.body().text();
    using namespace std::string_view_literals;
    return containsSubstring(body, "<\0"sv) && containsSubstring(body, ">\0"sv);
}

void convertUtf16Html(Email2& node, LogBase& log) {
    log.LogInfo("Converting email body from utf-16 to utf-8...");
    node.setCharsetCodePage(kCodePageUtf8);
    ByteView bytes = node.body().view();
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) bytes = bytes.subspan(2);
    node.setBodyDb(DataBuffer(asBytes(utf16BytesToUtf8(bytes, std::endian::little))));
}

void takeUuencodedFiles(Email2& node, std::string_view body, std::vector<Uu::Block> files, LogBase& log) {
    for (Uu::Block& file : files) {
        if (Email2Ptr part = createAttachmentFromData(node.common(), file.filename, {}, std::move(file.data), log)) {
            attachMimePart(node, std::move(part), log);
        }
    }
    const size_t begin = body.find("begin 6");
    if (begin == std::string_view::npos) return;
    std::string type = "text/plain";
    Email2* textNode = &node;
    if (node.isMultipart() && node.getPart(0)) textNode = node.getPart(0);
    replaceBody(*textNode, DataBuffer(asBytes(body.substr(0, begin))), true, textNode->getCharsetCodePage(), type, log);
}

bool isPdfSentAsHtml(const Email2& node) {
    return node.getContentType() == "text/html" && node.getDisposition() == "attachment" &&
           endsWithIgnoreCase(node.getFilename(), ".pdf");
}

bool needsCharsetGuess(const Email2& node, const MimeMessage2& mime) {
    const std::string& type = node.getContentType();
    const std::string_view body = node.body().text();
    return !equalsIgnoreCase(node.getDisposition(), "attachment") && node.getNumParts() == 0 &&
           (type.empty() || containsSubstring(type, "text/")) && !is7bit(body) && !containsChar(body, '\0') &&
           !mime.header().getSubFieldUtf8("content-type", "charset");
}

void prepareChild(MimeMessage2& parent, size_t index, LogBase& log) {
    MimeMessage2& child = *parent.parts[index];
    if (equalsIgnoreCase(child.getContentType(), "multipart/appledouble") && child.parts.size() > 1) {
        MimePartPtr dataFork = child.removeAppleDoubleData();
        if (dataFork) {
            dataFork->setDisposition("attachment", log);
            parent.parts[index] = std::move(dataFork);
        }
    }
    if (parent.parts[index]->hasEncoding("X-UUencode")) parent.parts[index]->uudecodeBody(log);
}

Email2Ptr buildNode(const EmailCommonPtr& common, MimeMessage2& mime, bool takeBody, EmailLoadOptions options,
                    LogBase& log, int depth) {
    if (options.unwrap && mime.getContentType() == "multipart/mixed") options.unwrap = false;
    const bool isMessage = equalsIgnoreCase(mime.getContentType(), "message/rfc822");
    Email2Ptr node = Email2::createNewEmail2(common);
    if (options.unwrap && !isMessage) unwrapSecurity(*common, mime, options, log);

    readAddressesAndDate(*node, mime, log);
    {
        LogContextExitor context(log, "headerProcessing", log.verbose());
        node->rawHeader().copyFrom(mime.header());
        node->setHeaderCodePage(mime.header().headerCodePage());
    }
    node->setLoadedContentFields(mime.getDisposition(), mime.getEncoding(), mime.getContentId(), mime.getFilename());
    node->setParsedContentType(mime.contentType());
    const int partCodePage = mime.getCharsetCodePage();
    if (isStrictAttachment(*node, nullptr)) {
        node->attachmentCodePage = partCodePage;
    } else if (node->getCharsetCodePage() == 0 && partCodePage != 0) {
        node->setCharsetCodePage(partCodePage);
    }
    if (common->charset.getName() == "x-user-defined") common->charset.clear();

    // The scan for uuencoded files leaves attachments alone: their content is the file, whatever it holds.
    const std::string_view mimeBody = mime.body.text();
    std::vector<Uu::Block> uuFiles;
    if (!isMessage && !isEmailAttachment(*node, false, log) && hasUuencodedFiles(*node, mimeBody, log)) {
        uuFiles = Uu::decodeAllBlocks(mimeBody);
    }

    if (uuFiles.empty() && equalsIgnoreCase(node->headerValue("X-MS-Has-Attach"), "yes") &&
        !containsSubstringNoCase(node->getContentType(), "pkcs7-mime") && node->getDisposition() == "attachment" &&
        !node->getFilename().empty()) {
        log.LogInfo("This email has no body and is simply an attachment...");
        Email2Ptr attachment = createAttachmentFromData(common, node->getFilename(), node->getContentType(),
                                                        DataBuffer(mime.body.view()), log);
        node->removeHeaderField("content-disposition");
        node->removeHeaderField("content-transfer-encoding");
        node->setContentType("text/plain", {}, {}, {}, 0, {}, {}, log);
        mime.body.clear();
        if (attachment) attachMimePart(*node, std::move(attachment), log);
    }
    common->sendSigned = false;
    common->sendEncrypted = false;
    common->pop3MessageNumber = -1;

    if (uuFiles.empty()) {
        if (takeBody) {
            node->setBodyDb(std::move(mime.body));
            mime.body.clear();
        } else {
            node->setBodyDb(DataBuffer(mime.body.view()));
        }
        fixTextBody(*node, log);
    } else {
        const std::string bodyText(mimeBody);
        takeUuencodedFiles(*node, bodyText, std::move(uuFiles), log);
    }
    if (looksLikeUtf16Html(*node, log)) convertUtf16Html(*node, log);
    if (isPdfSentAsHtml(*node)) node->mutableContentType().contentType = "application/pdf";
    if (needsCharsetGuess(*node, mime)) detectAndSetCharset(*node, log);

    if (depth >= kMaxEmailDepth && !mime.parts.empty()) {
        log.LogError("The MIME parts nest too deeply; the deepest are kept as a body.");
        std::string rest;
        serializeBody(mime, rest, log);
        node->setBodyDb(DataBuffer(asBytes(rest)));
        return node;
    }
    for (size_t i = 0; i < mime.parts.size(); ++i) {
        prepareChild(mime, i, log);
        if (Email2Ptr child = buildNode(common, *mime.parts[i], takeBody, options, log, depth + 1)) {
            node->addPart(std::move(child));
        }
    }
    return node;
}

void collapseRecipientFields(MimeMessage2& root, LogBase& log) {
    for (const std::string_view name : {"to", "cc", "bcc"}) root.header().collapseMultiple(name, log);
}

void splitAttachmentOnlyMessage(MimeMessage2& root, LogBase& log) {
    const std::string type = lowerAscii(root.getContentType());
    if (root.getDisposition() != "attachment" || type.starts_with("multipart") ||
        containsSubstringNoCase(type, "pkcs7") || containsSubstringNoCase(type, "edifact")) {
        return;
    }
    auto text = std::make_shared<MimeMessage2>();
    text->setBodyFromText("text/plain", "", log);
    auto attachment = std::make_shared<MimeMessage2>();
    _vnContentType attachmentType = root.contentType();
    attachmentType.boundary.clear();
    attachment->setContentTypeAll(std::move(attachmentType), log);
    if (root.getCharsetCodePage() != 0) attachment->setCharset(root.getCharsetCodePage(), log);
    attachment->setDispositionAndFilename("attachment", root.getFilename(), log);
    attachment->setContentTransferEncoding(root.getEncoding(), log);
    attachment->setBinaryBody(std::move(root.body),
                              {.isText = type.starts_with("text/"), .codePage = root.getCharsetCodePage()});
    root.body.clear();
    root.rawBytes.clear();
    // Only what described the content changes: the other fields (Subject, From, To, Date ...) stay on the root.
    root.header().removeField("content-transfer-encoding");
    root.header().removeField("content-disposition");
    root.applyHeader(log);
    root.setCharset(0, log);
    root.setContentTypeAll({.contentType = "multipart/mixed", .boundary = generateMimeBoundary()}, log);
    root.parts.push_back(std::move(text));
    root.parts.push_back(std::move(attachment));
}

void pairPlainAndHtml(MimeMessage2& root, LogBase& log) {
    if (root.getContentType() != "multipart/mixed") return;
    size_t plain = root.parts.size();
    size_t html = root.parts.size();
    for (size_t i = 0; i < root.parts.size(); ++i) {
        const MimeMessage2& part = *root.parts[i];
        if (part.isMultipart() || part.getDisposition() == "attachment" || !part.getFilename().empty()) continue;
        if (part.getContentType() == "text/plain" && plain == root.parts.size()) plain = i;
        if (part.getContentType() == "text/html" && html == root.parts.size()) html = i;
    }
    if (plain == root.parts.size() || html == root.parts.size()) return;
    if (root.parts.size() == 2) {
        root.setContentType("multipart/alternative", log);
        return;
    }
    auto alternative = std::make_shared<MimeMessage2>();
    alternative->newMultipart("multipart/alternative", log);
    alternative->parts.push_back(root.parts[std::min(plain, html)]);
    alternative->parts.push_back(root.parts[std::max(plain, html)]);
    root.parts.erase(root.parts.begin() + static_cast<std::ptrdiff_t>(std::max(plain, html)));
    root.parts.erase(root.parts.begin() + static_cast<std::ptrdiff_t>(std::min(plain, html)));
    root.parts.insert(root.parts.begin(), std::move(alternative));
}

void mergeSiblingRelated(Email2& root) {
    if (root.isMultipartRelated()) return;
    ParentLink link;
    Email2* first = nullptr;
    for (const Email2Ptr& part : root.parts()) {
        if (part->isMultipartRelated()) {
            first = part.get();
            link = {&root, root.indexOfPart(first), 1};
            break;
        }
    }
    for (size_t i = 0; !first && i < root.getNumParts(); ++i) {
        Email2& part = *root.getPart(i);
        if (part.getNumParts() != 0) first = part.findMultipartWithParent(MultipartKind::related, 1, link);
        if (first && !link.parent) link = {&root, i, 1};
    }
    if (!first || !link.parent) return;
    Email2& parent = *link.parent;
    for (size_t i = parent.getNumParts(); i-- > link.index + 1;) {
        if (!parent.getPart(i)->isMultipartRelated()) continue;
        Email2Ptr sibling = parent.removePartAt(i);
        // Keep the order of the merged children: those of an earlier sibling come first.
        const size_t at = first->getNumParts();
        while (sibling->getNumParts() != 0) {
            first->insertPart(sibling->removePartAt(sibling->getNumParts() - 1), static_cast<int>(at));
        }
    }
}

bool parseMime(MimeMessage2& mime, std::string_view text, const EmailLoadOptions& options, LogBase& log) {
    return loadMimeComplete(mime, text, {.isUtf8 = options.textIsUtf8}, log);
}

}  // namespace

void loadFromMimeTextProcessing(MimeMessage2& root, LogBase& log) {
    LogContextExitor context(log, "loadFromMimeTextProcessing", log.verbose());
    collapseRecipientFields(root, log);
    splitAttachmentOnlyMessage(root, log);
    pairPlainAndHtml(root, log);
}

Email2Ptr createFromMimeObject(const EmailCommonPtr& common, MimeMessage2& mime, bool takeBody,
                               const EmailLoadOptions& options, LogBase& log) {
    LogContextExitor context(log, "createFromMimeObject", log.verbose());
    return buildNode(common, mime, takeBody, options, log, 0);
}

Email2Ptr createFromMimeText(const EmailCommonPtr& common, std::string& text, bool clearSource,
                             const EmailLoadOptions& options, LogBase& log) {
    LogContextExitor context(log, "createFromMimeText", log.verbose());
    MimeMessage2 mime;
    if (!parseMime(mime, text, options, log)) return nullptr;
    if (clearSource) std::string().swap(text);
    loadFromMimeTextProcessing(mime, log);
    return buildNode(common, mime, true, options, log, 0);
}

Email2Ptr createFromMimeDb(const EmailCommonPtr& common, DataBuffer& bytes, bool clearSource,
                           const EmailLoadOptions& options, LogBase& log) {
    LogContextExitor context(log, "createFromMimeDb", log.verbose());
    MimeMessage2 mime;
    if (!parseMime(mime, bytes.text(), options, log)) return nullptr;
    if (clearSource) bytes = DataBuffer();
    loadFromMimeTextProcessing(mime, log);
    Email2Ptr root = buildNode(common, mime, true, options, log, 0);
    if (root) mergeSiblingRelated(*root);
    return root;
}

Email2Ptr createFromPop3(const EmailCommonPtr& common, ByteView received, const EmailLoadOptions& options,
                         LogBase& log) {
    LogContextExitor context(log, "createFromPop3", log.verbose());
    std::string_view text = asText(received);
    if (text.ends_with("\r\n.\r\n")) text.remove_suffix(3);
    std::string unstuffed;
    unstuffed.reserve(text.size());
    // RFC 1939 section 3: a line that begins with "." was sent with another "." in front, the first line too.
    for (size_t i = text.starts_with("..") ? 1 : 0; i < text.size(); ++i) {
        unstuffed += text[i];
        if (text[i] == '\n' && text.substr(i + 1, 2) == "..") ++i;
    }
    MimeMessage2 mime;
    if (!parseMime(mime, unstuffed, options, log)) return nullptr;
    mime.stripPathsFromNames(log);
    return buildNode(common, mime, true, options, log, 0);
}

namespace {

/// Both repairs: `inner` of the given kind sits directly in a multipart/related.
void fixNestingInRelated(Email2& root, MultipartKind innerKind, bool relatedFirst, std::string_view depthTag,
                         LogBase& log) {
    ParentLink innerLink;
    ParentLink relatedLink;
    Email2* inner = root.findMultipartWithParent(innerKind, 0, innerLink);
    Email2* related = root.findMultipartWithParent(MultipartKind::related, 0, relatedLink);
    if (!inner || !related) return;
    log.LogDataLong(depthTag, innerLink.depth);
    log.LogDataLong("relDepth", relatedLink.depth);
    if (innerLink.depth != relatedLink.depth + 1 || innerLink.parent != related ||
        related->getPart(innerLink.index) != inner) {
        return;
    }
    Email2Ptr detached = related->removePartAt(innerLink.index);
    for (size_t i = 0; i < detached->getNumParts(); ++i) {
        if (equalsIgnoreCase(detached->getPart(i)->getContentType(), "text/html")) {
            related->insertPart(detached->removePartAt(i), 0);
            break;
        }
    }
    if (related != &root) {
        Email2& parent = *relatedLink.parent;
        if (parent.getPart(relatedLink.index) != related) {
            log.LogError("Expected the related part at the specified index..");
            return;
        }
        Email2* moved = detached.get();
        Email2Ptr relatedOwned = parent.replacePartAt(relatedLink.index, std::move(detached));
        moved->insertPart(std::move(relatedOwned), relatedFirst ? 0 : -1);
        return;
    }
    detached->swapParts(root);
    detached->swapContentTypes(root);
    detached->rewriteContentTypeHeader(log);
    root.rewriteContentTypeHeader(log);
    root.insertPart(std::move(detached), relatedFirst ? 0 : -1);
}

}  // namespace

void checkFixAltRelatedNesting(Email2& root, LogBase& log) {
    LogContextExitor context(log, "checkFixAltRelatedNesting", log.verbose());
    fixNestingInRelated(root, MultipartKind::alternative, false, "altDepth", log);
}

void checkFixRelMixNesting(Email2& root, LogBase& log) {
    LogContextExitor context(log, "checkFixRelMixNesting", log.verbose());
    fixNestingInRelated(root, MultipartKind::mixed, true, "mixDepth", log);
}

}  // namespace vantrel
