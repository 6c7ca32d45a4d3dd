/*
 * Decides which MIME type a fetched resource gets and which file name goes with it. The type comes
 * from the leading bytes where they are telling, and otherwise from the ending of the URL, so an
 * image served under a script's address is still recognised. The name is built from the last
 * segment of the URL and then made to agree with a given image type. Both functions work only from
 * their arguments and share no state.
 */
#include "web/mht/mhtml_parts.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "mime/media_types.h"
#include "web/mht/mhtml_text.h"

namespace vantrel {
namespace {

struct Signature {
    std::string_view magic;
    std::string_view type;
};

// "GIF8" covers both GIF87a and GIF89a. No entry is a prefix of another, so at most one matches.
constexpr Signature kImageSignatures[] = {
    {"GIF8", "image/gif"},
    {"\xFF\xD8\xFF", "image/jpeg"},
    {"\x89PNG", "image/png"},
};

bool isScriptType(std::string_view type) {
    return type == "application/x-javascript" || type == "application/javascript" || type == "text/javascript";
}

}  // namespace

ContentData examineContentData(ByteView data, std::string_view url, bool scriptsKept, LogBase& log) {
    LogContextExitor context(log, "examineContentData", log.verbose());
    ContentData content;
    const std::string_view bytes = asText(data);
    // Bodies of four bytes or fewer are not judged by content and fall through to the URL.
    if (bytes.size() > 4) {
        for (const Signature& signature : kImageSignatures) {
            if (bytes.starts_with(signature.magic)) content.contentType = signature.type;
        }
        // Two letters are weak evidence: text that starts with "BMW" would match too. A zero byte
        // somewhere in the data is required as well.
        if (bytes.starts_with("BM") && bytes.find('\0') != std::string_view::npos) content.contentType = "image/bmp";
        content.isImage = !content.contentType.empty();
        if (content.isImage) return content;
    }
    if (bytes.size() >= 6 && bytes.starts_with("%PDF-")) {
        content.contentType = "application/pdf";
        content.isPdf = true;
        return content;
    }
    const size_t dot = url.rfind('.');
    if (dot == std::string_view::npos) {
        content.contentType = kOctetStream;
        return content;
    }
    const std::string extension = lowerAscii(url.substr(dot + 1));
    if (extension.ends_with('/')) {
        content.contentType = "text/html";
        return content;
    }
    const std::string_view known = contentTypeForExtension(extension);
    if (isScriptType(known)) {
        // A script gets the neutral type either way. The flag is set only when scripts are being
        // left out.
        content.contentType = kOctetStream;
        if (!scriptsKept) {
            log.LogInfo("Not including because this is a script.");
            content.isScript = true;
        }
    } else if (!known.empty()) {
        content.contentType = known;
    } else {
        // An address without a known extension is most likely a page when it came over HTTP, but
        // says nothing for a local file.
        content.contentType = beginsWithIgnoreCase(url, "http") ? "text/html" : kOctetStream;
    }
    return content;
}

std::string generateMimeNameAttr(std::string_view contentType, std::string_view url) {
    std::string name;
    if (beginsWithIgnoreCase(url, "file:") || beginsWithIgnoreCase(url, "C:") || beginsWithIgnoreCase(url, "D:")) {
        const size_t slash = url.find_last_of("/\\");
        name = url.substr(slash == std::string_view::npos ? 0 : slash + 1);
    } else {
        const size_t slash = url.rfind('/');
        name = url.substr(slash == std::string_view::npos ? 0 : slash + 1);
        const size_t question = name.rfind('?');
        if (question != std::string::npos) name.erase(question);
    }
    // Both characters separate parameters in a MIME header and would break the name attribute.
    std::erase_if(name, [](char c) { return c == ';' || c == '='; });

    constexpr std::pair<std::string_view, std::pair<std::string_view, std::string_view>> kImageExtensions[] = {
        {"image/gif", {".gif", ".gif"}},
        {"image/jpeg", {".jpg", ".jpeg"}},
        {"image/png", {".png", ".png"}},
        {"image/bmp", {".bmp", ".bmp"}},
    };
    for (const auto& [type, extensions] : kImageExtensions) {
        if (contentType != type) continue;
        // Everything from the first dot is replaced, so "a.b.png" becomes "a.png". A JPEG named
        // "photo" takes the second form and becomes "photo.jpeg".
        const size_t dot = name.find('.');
        if (dot != std::string::npos) {
            name.erase(dot);
            name += extensions.first;
        } else {
            name += extensions.second;
        }
    }
    return name;
}

}  // namespace vantrel
