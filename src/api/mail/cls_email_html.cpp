// Email: the HTML body and its related items as files, MHT files, and images embedded as data URLs made into related
// items.
#include "api/mail/cls_email.h"
#include "core/ascii.h"
#include "core/file_io.h"
#include "core/hex.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/vantrel_rand.h"
#include "frame/method_frame.h"
#include "fs/file_deletion.h"
#include "fs/paths.h"
#include "fs/temp_file.h"
#include "mail/email/email_bodies.h"
#include "mail/email/email_writer.h"
#include "mail/email/html_unpack.h"
#include "text/charset/cls_encode.h"

namespace vantrel {
namespace {

constexpr size_t kLongestImageField = 50;

std::string withoutQuotes(std::string_view text) {
    std::string out(trimmed(text));
    std::erase(out, '"');
    return std::string(trimmed(out));
}

}  // namespace

bool ClsEmail::UnpackHtml(Text unpackDir, Text htmlFilename, Text partsDir) {
    MethodFrame call(*this, "UnpackHtml");
    LogBase& log = call.log();
    HtmlUnpackSettings settings;
    settings.unpackDir = withoutQuotes(unpackDir);
    settings.htmlFilename = trimmed(htmlFilename);
    settings.partsDir = withoutQuotes(partsDir);
    log.LogData("unpackDir", settings.unpackDir);
    log.LogData("htmlFilename", settings.htmlFilename);
    log.LogData("partsDir", settings.partsDir);
    log.LogDataLong("useRelativePaths", unpackUseRelPaths_ ? 1 : 0);
    if (!root_ || indexOfAlternative(*root_, "text/html") < 0) {
        log.LogError("This email does not have an HTML body!");
        return call.finish(false);
    }
    if (settings.htmlFilename.empty()) {
        log.LogError("HTML filename argument is empty.");
        return call.finish(false);
    }
    if (settings.unpackDir.empty()) settings.unpackDir = ".";
    if (settings.partsDir.empty()) settings.partsDir = "html_parts";
    settings.partsUrlPath = settings.partsDir;
    settings.relativeUrlPaths = unpackUseRelPaths_;
    prepareTransferEncodings(*root_, log);
    return call.finish(unpackHtmlEmail(*root_, settings, nullptr, log));
}

bool ClsEmail::aspUnpack(Text prefix, Text saveDir, Text urlPath, bool cleanFiles, DataBuffer* html, LogBase& log) {
    if (!checkTree(log)) return false;
    log.LogData("prefix", prefix);
    log.LogData("saveDir", saveDir);
    log.LogData("urlPath", urlPath);
    log.LogDataBool("cleanFiles", cleanFiles);
    HtmlUnpackSettings settings;
    settings.namePrefix = trimmed(prefix);
    settings.unpackDir = trimmed(saveDir);
    settings.partsUrlPath = trimmed(urlPath);
    settings.partsDir = ".";
    settings.htmlFilename = settings.namePrefix + "Email.html";
    settings.writeHtmlFile = html == nullptr;
    settings.keepWholeHtml = html == nullptr;
    settings.relativeUrlPaths = false;
    if (settings.unpackDir.empty()) {
        log.LogError("No save directory");
        return false;
    }
    if (cleanFiles) {
        std::string pattern = settings.unpackDir;
        if (!pattern.ends_with('/')) pattern += '/';
        pattern += settings.namePrefix + "*.*";
        log.LogData("deletePattern", pattern);
        FileSys::deleteMatchingFiles(pattern, false, log);
    }
    if (indexOfAlternative(*root_, "text/html") >= 0) {
        if (!unpackHtmlEmail(*root_, settings, html, log)) {
            log.LogError("Unpack failed.");
            return false;
        }
        return true;
    }
    DataBuffer plain;
    std::string text;
    if (getPlainTextBodyInCharset("utf-8", plain, log)) {
        text.assign(plain.text());
    } else {
        getHtmlOrMainBody(text, log);
    }
    text = entityEncodedText(text);
    if (html) {
        html->append("<pre>" + text + "</pre>");
        return true;
    }
    const std::string page =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" /></head><body><pre>" +
        text + "</pre></body></html>";
    return writeFileUtf8(joinPath(settings.unpackDir, settings.htmlFilename), asBytes(page), log);
}

bool ClsEmail::AspUnpack(Text prefix, Text saveDir, Text urlPath, bool cleanFiles) {
    MethodFrame call(*this, "AspUnpack");
    return aspUnpack(prefix, saveDir, urlPath, cleanFiles, nullptr, call.log());
}

bool ClsEmail::AspUnpack2(Text prefix, Text saveDir, Text urlPath, bool cleanFiles, DataBuffer& out) {
    MethodFrame call(*this, "AspUnpack2");
    DataBuffer html;
    if (!aspUnpack(prefix, saveDir, urlPath, cleanFiles, &html, call.log())) return false;
    out = std::move(html);
    return call.finish(true);
}

bool ClsEmail::CreateTempMht(Text path, std::string& out) {
    MethodFrame call(*this, "CreateTempMht");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    log.LogData("inPath", path);
    std::string target(trimmed(path));
    if (target.empty()) {
        const auto temporary = FileSys::getTempFilename(getTempDirectory(), "tmpMht.mht", log);
        if (!temporary) {
            log.LogError("Failed to get temp path for MHT");
            return call.finish(false);
        }
        target = *temporary;
    }
    std::string html;
    getHtmlBodyText(html, log);
    Email2Ptr copy = cloneToMht2(*root_, html, log);
    if (!copy) return call.finish(false);
    std::string mime;
    prepareTransferEncodings(*copy, log);
    assembleMimeBody(*copy, mime, {}, log);
    log.LogData("outPath", target);
    if (!writeFileUtf8(target, asBytes(mime), log)) return call.finish(false);
    out = std::move(target);
    return call.finish(true);
}

bool ClsEmail::ConvertInlineImages() {
    MethodFrame call(*this, "ConvertInlineImages");
    LogBase& log = call.log();
    std::string html;
    if (!getHtmlBodyText(html, log)) {
        log.LogError("No HTML body found.");
        return call.finish(false);
    }
    int moved = 0;
    bool completed = true;
    while (true) {
        size_t at = std::string::npos;
        for (const std::string_view pattern :
             {"src=\"data:image", "src=\"data:jpeg", "src=\"data:png", "src=\"data:jpg"}) {
            if ((at = html.find(pattern)) != std::string::npos) break;
        }
        if (at == std::string::npos) break;
        const size_t dataStart = at + 5;
        const size_t colon = html.find(':', dataStart);
        const size_t semicolon = html.find(';', colon);
        if (semicolon == std::string::npos) {
            log.LogError("Did not find semicolon terminating the image content-type");
            completed = false;
            break;
        }
        std::string type = html.substr(colon + 1, semicolon - colon - 1);
        if (type.size() > kLongestImageField) {
            log.LogError("Invalid image content-type (too large)");
            completed = false;
            break;
        }
        replaceFirstOccurance(type, "jpg", "jpeg");
        if (!beginsWithIgnoreCase(type, "image/")) type = "image/" + type;
        const size_t comma = html.find(',', semicolon);
        if (comma == std::string::npos) {
            log.LogError("Did not find comma terminating the image encoding name");
            completed = false;
            break;
        }
        const std::string encoding = html.substr(semicolon + 1, comma - semicolon - 1);
        if (encoding.size() > kLongestImageField) {
            log.LogError("Invalid image encoding name (too large)");
            completed = false;
            break;
        }
        const size_t quote = html.find('"', comma);
        if (quote == std::string::npos) {
            log.LogError("Did not find end quote terminating the image data");
            completed = false;
            break;
        }
        DataBuffer bytes;
        _clsEncode(encoding).decodeToBinary(std::string_view(html).substr(comma + 1, quote - comma - 1), bytes, false,
                                            log);
        const std::string random = toHex(VantrelRand::randomBytes(6).view());
        const size_t slash = type.find('/');
        const std::string extension = slash + 1 < type.size() ? type.substr(slash + 1) : std::string("jpeg");
        std::string contentId;
        if (!addRelatedData("image_" + random + "." + extension, std::move(bytes), contentId, log)) {
            completed = false;
            break;
        }
        const std::string dataUrl = html.substr(dataStart, quote - dataStart);
        if (replaceAllOccurances(html, dataUrl, "cid:" + contentId) == 0) {
            log.LogError("Failed to replace image data with CID.");
            completed = false;
            break;
        }
        ++moved;
    }
    if (moved != 0) setHtmlBodyUtf8(html, log);
    log.LogDataLong("numImagesMoved", moved);
    return call.finish(completed);
}

}  // namespace vantrel
