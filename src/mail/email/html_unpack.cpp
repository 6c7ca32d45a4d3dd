/*
 * Prepares an HTML e-mail for use outside a mail program, either as files or as a copy for an MHT.
 * Unpacking writes the tree out as MIME text and gives that text to the MHTML unpacker, which
 * parses it afresh, so e-mails take the same path as MHT files. The MHT copy is a clone, so the
 * caller's tree stays as it was: attachments are dropped from the clone first, and then a
 * plain-text body is wrapped in an HTML page where no HTML exists.
 */
#include "mail/email/html_unpack.h"

#include "core/ascii.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/xml_escape.h"
#include "fs/dir_auto_create.h"
#include "fs/paths.h"
#include "fs/untrusted_name.h"
#include "mail/email/attachment_rules.h"
#include "mail/email/email_bodies.h"
#include "mail/email/email_writer.h"
#include "mail/email/mhtml_unpack.h"
#include "text/html/html_charset.h"

namespace vantrel {
namespace {

/// Strict attachments that the HTML does not refer to by Content-ID go; the MHT keeps what the page shows.
void dropStrictAttachments(Email2& node, std::string_view html, LogBase& log) {
    // Counts down so that a removal does not shift the parts still to be looked at.
    for (size_t i = node.getNumParts(); i-- > 0;) {
        const Email2& child = *node.getPart(i);
        if (!isStrictAttachment(child, nullptr)) continue;
        const std::string_view id = child.bareContentId();
        // The test for an empty identifier is needed because a search for an empty string succeeds
        // at once, which would keep every attachment that has no Content-ID.
        if (!id.empty() && html.find(id) != std::string_view::npos) {
            log.LogInfo("Not removing attachment because Content-ID is found in HTML body.");
            log.LogData("contentId", id);
            continue;
        }
        LogContextExitor context(log, "removingStrictAttachment");
        for (const auto& [tag, field] : {std::pair{"contentType", "Content-Type"},
                                         {"contentDisposition", "Content-Disposition"},
                                         {"contentId", "Content-ID"},
                                         {"contentLocation", "Content-Location"}}) {
            log.LogData(tag, child.headerValue(field));
        }
        // `child` refers to the part removed here, so its headers are logged before this and it
        // must not be used after.
        node.removePartAt(i);
    }
    // Goes down into related and mixed containers alone; the parts of other containers are left
    // untouched.
    for (const Email2Ptr& child : node.parts()) {
        if (child->isMultipartRelated() || child->isMultipartMixedLike()) dropStrictAttachments(*child, html, log);
    }
}

}  // namespace

std::string entityEncodedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendXmlEscaped(out, text);
    return out;
}

bool unpackHtmlEmail(Email2& root, const HtmlUnpackSettings& settings, DataBuffer* htmlOut, LogBase& log) {
    std::string mime;
    if (!assembleMimeBody(root, mime, {}, log)) return false;
    MhtmlUnpack unpack;
    unpack.filenamePrefix = settings.namePrefix;
    unpack.partsSubdir = settings.partsDir;
    unpack.partsUrlPath = settings.partsUrlPath;
    unpack.htmlFilename = settings.htmlFilename;
    unpack.unpackDir = settings.unpackDir.empty() ? std::string(".") : settings.unpackDir;
    unpack.writeHtmlFile = settings.writeHtmlFile;
    unpack.keepFullHtml = settings.keepWholeHtml;
    unpack.relPartUrlPaths = settings.relativeUrlPaths;
    return unpack.unpackMime(mime, htmlOut, log);
}

Email2Ptr cloneToMht2(const Email2& root, std::string_view html, LogBase& log) {
    LogContextExitor context(log, "cloneToMht2");
    Email2Ptr copy = root.clone_v3(log);
    if (!copy) return nullptr;
    dropStrictAttachments(*copy, html, log);
    // Line ends become CRLF and markup is escaped before the text goes inside the pre element,
    // which keeps its line breaks: "a & b" is written as "a &amp; b".
    const auto wrapped = [](std::string_view text) {
        std::string body(text);
        toCRLF(body);
        return "<html><head/><body><pre>" + entityEncodedText(body) + "</pre></body></html>";
    };
    std::string type = "text/html";
    if (copy->isMultipartAlternative()) {
        LogContextExitor inner(log, "MultipartAlternative");
        const int htmlIndex = indexOfAlternative(*copy, "text/html");
        log.LogDataLong("htmlAltIndex", htmlIndex);
        // A text/html alternative is kept as it is; with neither HTML nor plain text the copy goes
        // back without a new body.
        if (htmlIndex < 0) {
            const int plainIndex = indexOfAlternative(*copy, "text/plain");
            log.LogDataLong("plainTextAltIndex", plainIndex);
            if (plainIndex >= 0) {
                const std::string page = wrapped(getAlternative(*copy, static_cast<size_t>(plainIndex))->body().text());
                setBody(*copy, DataBuffer(asBytes(page)), true, type, nullptr, log);
            }
        }
    } else {
        LogContextExitor inner(log, "NotMultipartAlternative");
        log.LogData("contentType", copy->getContentType());
        if (equalsIgnoreCase(copy->getContentType(), "text/plain")) {
            DataBuffer body;
            getBodyData(*copy, body);
            std::string page = wrapped(body.text());
            (void)_vnHtmlHelp::addCharsetMetaTag(page, "utf-8", log);
            setBody(*copy, DataBuffer(asBytes(page)), true, type, nullptr, log);
        }
    }
    return copy;
}

}  // namespace vantrel
