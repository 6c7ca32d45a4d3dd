#include "mail/email/html_unpack.h"

#include <atomic>
#include <map>

#include "core/ascii.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "fs/dir_auto_create.h"
#include "fs/paths.h"
#include "fs/untrusted_name.h"
#include "mail/email/attachment_rules.h"
#include "mail/email/email_bodies.h"
#include "text/html/html_charset.h"

namespace vantrel {
namespace {

std::atomic<uint32_t> contentCounter{1};

bool isCurrent(std::string_view dir) {
    return dir.empty() || dir == ".";
}

std::string lastSegment(std::string_view location) {
    std::string out(location.substr(0, location.find_first_of("#?")));
    const size_t slash = out.find_last_of("/\\");
    return slash == std::string::npos ? out : out.substr(slash + 1);
}

/// The file name of a related part, unique within this run and inside the parts folder.
class PartNames {
public:
    std::string nameFor(const Email2& part) {
        std::string name = part.getName();
        if (name.empty()) name = lastSegment(part.headerValue("Content-Location"));
        if (name.empty()) name = part.getFilename();
        replaceAnyOf(name, "*?", '_');
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name.erase(0, slash + 1);
        if (name.empty() || name == "." || name == "..") name = generated(part);
        const int used = ++used_[name];
        if (used > 1) {
            const std::string suffix = "_" + std::to_string(used - 1);
            const size_t dot = name.find('.');
            name = dot == std::string::npos ? name + suffix : name.substr(0, dot) + suffix + name.substr(dot);
        }
        return name;
    }

private:
    static std::string generated(const Email2& part) {
        const std::string& type = part.getContentType();
        const size_t slash = type.find('/');
        const std::string subtype = slash == std::string::npos ? std::string("dat") : type.substr(slash + 1);
        return "vnContent_" + std::to_string(contentCounter.fetch_add(1)) + "." + (type.empty() ? "dat" : subtype);
    }

    std::map<std::string, int> used_;
};

void replaceReference(std::string& html, std::string_view from, const std::string& to) {
    if (from.empty()) return;
    const std::string target = containsChar(to, ' ') ? "\"" + to + "\"" : to;
    for (const char quote : {'"', '\''}) {
        replaceAllOccurances(html, std::string(1, quote) + std::string(from) + quote,
                             std::string(1, quote) + to + quote);
    }
    replaceAllOccurances(html, "=" + std::string(from), "=" + target);
}

std::string bodyContent(const std::string& html) {
    const size_t body = indexOfNoCase(html, "<body");
    if (body == std::string::npos) return html;
    const size_t start = html.find('>', body);
    if (start == std::string::npos) return html;
    const size_t end = indexOfNoCase(html, "</body", start);
    return html.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

std::string_view contentIdOf(const Email2& part) {
    std::string_view id = trimmed(part.headerValue("Content-ID"));
    if (id.starts_with('<')) id.remove_prefix(1);
    if (id.ends_with('>')) id.remove_suffix(1);
    return id;
}

/// Strict attachments that the HTML does not refer to by Content-ID go; the MHT keeps what the page shows.
void dropStrictAttachments(Email2& node, std::string_view html, LogBase& log) {
    for (size_t i = node.getNumParts(); i-- > 0;) {
        const Email2& child = *node.getPart(i);
        if (!isStrictAttachment(child, nullptr)) continue;
        const std::string_view id = contentIdOf(child);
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
        node.removePartAt(i);
    }
    for (const Email2Ptr& child : node.parts()) {
        if (child->isMultipartRelated() || child->isMultipartMixedLike()) dropStrictAttachments(*child, html, log);
    }
}

}  // namespace

std::string entityEncodedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

bool unpackHtmlEmail(Email2& root, const HtmlUnpackSettings& settings, DataBuffer* htmlOut, LogBase& log) {
    LogContextExitor context(log, "unpackMime");
    const std::string unpackDir = settings.unpackDir.empty() ? std::string(".") : settings.unpackDir;
    if (!DirAutoCreate::ensureDir(unpackDir, log)) {
        log.LogError("Unpack directory does not exist.");
        return false;
    }
    const std::string partsFolder = isCurrent(settings.partsDir) ? unpackDir : joinPath(unpackDir, settings.partsDir);
    if (!isCurrent(settings.partsDir) && !DirAutoCreate::ensureDir(partsFolder, log)) return false;

    Email2* related = root.findMultipart(MultipartKind::related, 0);
    if (!related) {
        log.LogInfo("Assuming multipart/related part is topmost MIME part.");
        related = &root;
    }
    Email2* htmlPart = nullptr;
    for (const Email2Ptr& child : related->parts()) {
        if (equalsIgnoreCase(child->getContentType(), "text/html")) {
            htmlPart = child.get();
            break;
        }
    }
    if (!htmlPart && related->getNumParts() != 0) {
        log.LogInfo("Assuming HTML is the 1st part...");
        htmlPart = related->getPart(0);
    }
    if (!htmlPart && equalsIgnoreCase(related->getContentType(), "text/html")) htmlPart = related;
    if (!htmlPart) {
        log.LogError("Unable to find multipart/related MIME enclosure.");
        log.LogError("Unable to find HTML MIME body.");
        return false;
    }

    std::string html(htmlPart->body().text());
    const std::string htmlLocation(htmlPart->headerValue("Content-Location"));
    bool success = true;
    PartNames names;
    for (const Email2Ptr& child : related->parts()) {
        Email2& part = *child;
        if (&part == htmlPart) continue;
        const std::string fileName = settings.namePrefix + names.nameFor(part);
        const auto path = joinUntrustedName(partsFolder, fileName, log);
        if (!path || !writeFileUtf8(*path, part.body().view(), log)) {
            log.LogError("Failed to write part file.");
            success = false;
            continue;
        }
        std::string reference = settings.partsUrlPath.empty() ? fileName : settings.partsUrlPath + "/" + fileName;
        if (!settings.relativeUrlPaths && !FileSys::isAbsolutePath(reference) &&
            !beginsWithIgnoreCase(reference, "http://") && !beginsWithIgnoreCase(reference, "https://")) {
            reference = getFullPathname(joinPath(unpackDir, reference));
        }
        std::string_view id = trimmed(part.getContentId());
        if (id.starts_with('<')) id.remove_prefix(1);
        if (id.ends_with('>')) id.remove_suffix(1);
        if (!id.empty()) {
            replaceReference(html, "cid:" + std::string(id), reference);
            replaceReference(html, "CID:" + std::string(id), reference);
        }
        const std::string location(trimmed(part.headerValue("Content-Location")));
        replaceReference(html, location, reference);
        if (!location.empty() && !htmlLocation.empty()) {
            const std::string base = htmlLocation.substr(0, htmlLocation.find_last_of('/') + 1);
            if (location.starts_with(base)) replaceReference(html, location.substr(base.size()), reference);
        }
    }
    toCRLF(html);
    if (!settings.keepWholeHtml) html = bodyContent(html);
    if (settings.writeHtmlFile) {
        const auto path = joinUntrustedName(unpackDir, settings.htmlFilename, log);
        if (!path || !writeFileUtf8(*path, asBytes(html), log)) {
            log.LogError("Failed to write HTML output file.");
            return false;
        }
    }
    if (htmlOut) htmlOut->append(html);
    log.LogDataBool("success", success);
    return success;
}

Email2Ptr cloneToMht2(const Email2& root, std::string_view html, LogBase& log) {
    LogContextExitor context(log, "cloneToMht2");
    Email2Ptr copy = root.clone_v3(log);
    if (!copy) return nullptr;
    dropStrictAttachments(*copy, html, log);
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
