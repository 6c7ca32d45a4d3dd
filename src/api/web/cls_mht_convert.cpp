// The conversion methods: a page by URL, by path or as HTML text, delivered as text, as a file or as a ZIP entry.
#include "api/web/cls_mht.h"
#include "archive/zip/basic_zip.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "fs/file_sys.h"
#include "fs/temp_file.h"
#include "text/charset/text_conversion.h"
#include "text/html/html_charset.h"
#include "web/mht/mhtml_text.h"

namespace vantrel {
namespace {

constexpr std::string_view kQuestionMark = "Windows does not allow filenames containing a question mark.";

/// Without a leading "file://" in either spelling: a path from the root keeps its slash.
std::string_view withoutFileUrl(std::string_view url) {
    if (url.starts_with("file:///") || url.starts_with("FILE:///")) url.remove_prefix(7);
    return url;
}

/// Within each META tag, a declared UTF-16 becomes UTF-8: the text is handed on as UTF-8.
void metaUtf16ToUtf8(std::string& html) {
    for (const std::string_view open : {"<META", "<meta"}) {
        for (size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
            const size_t close = html.find('>', at);
            const size_t end = close == std::string::npos ? html.size() : close;
            std::string tag = html.substr(at, end - at);
            if (replaceAllOccurances(tag, "utf-16", "utf-8") != 0) html.replace(at, end - at, tag);
        }
    }
}

/// A failed write leaves the file that was there.
bool saveDocument(std::string_view path, std::string_view document, LogBase& log) {
    ReplacementFile file;
    return file.open(path, log) && file.writeBytes(asBytes(document), log) && file.commit(log);
}

bool isUtf8Like(std::string_view charset) {
    for (const std::string_view name : {"utf-8", "us-ascii", "ascii", "unicode"}) {
        if (equalsIgnoreCase(charset, name)) return true;
    }
    return false;
}

}  // namespace

/// The engine set for one conversion into a form; PreferMHTScripts is the caller's again when it ends.
class ClsMht::FormScope {
public:
    FormScope(ClsMht& owner, Form form) : engine_(owner.engine), preferScripts_(owner.engine.PreferMHTScripts) {
        owner.passListsToEngine();
        const bool forMht = form == Form::mht;
        engine_.mhtMode = forMht;
        if (!forMht) engine_.PreferMHTScripts = false;
        if (form == Form::emlUnsent) engine_.unsent = true;
    }
    FormScope(const FormScope&) = delete;
    FormScope& operator=(const FormScope&) = delete;
    ~FormScope() { engine_.PreferMHTScripts = preferScripts_; }

private:
    Mhtml& engine_;
    const bool preferScripts_;
};

bool ClsMht::convertUrl(Text url, Form form, bool trim, std::string& out, ProgressMonitor& progress, LogBase& log) {
    std::string_view target = withoutFileUrl(url);
    if (trim) target = trimmed(target);
    const FormScope scope(*this, form);
    const bool forMht = form == Form::mht;
    return isHttpUrl(target) ? engine.convertHttpGetUtf8(target, out, forMht, progress, log)
                             : engine.convertFileUtf8(target, baseUrl_, forMht, out, progress, log);
}

bool ClsMht::convertHtmlText(Text html, Form form, std::string& out, bool logCharset, ProgressMonitor& progress,
                             LogBase& log) {
    std::string text(html);
    if (containsSubstring(text, "utf-16")) metaUtf16ToUtf8(text);
    if (indexOfNoCase(text, "charset") == std::string::npos) {
        if (logCharset) log.LogInfo("No charset specified in HTML.");
        _vnHtmlHelp::removeCharsetMetaTags(text);
        (void)_vnHtmlHelp::addCharsetMetaTag(text, "utf-8", log);
    } else {
        const std::string charset = _vnHtmlHelp::getCharset(text);
        if (logCharset) log.LogData("HtmlCharset", charset);
        if (!charset.empty() && !isUtf8Like(charset)) {
            DataBuffer converted;
            LogNull quiet(log);
            if (convertInputToCodePageName(charset, text, converted, quiet) && !converted.empty()) {
                text = std::string(converted.text());
            }
        }
    }
    const FormScope scope(*this, form);
    return engine.convertHtml(baseUrl_, text, form == Form::mht, out, progress, log);
}

bool ClsMht::GetMHT(Text url, std::string& mht) {
    MethodFrame call(*this, "GetMHT");
    propSettings(call.log());
    return call.finish(convertUrl(url, Form::mht, true, mht, call.progress(), call.log()));
}

bool ClsMht::GetEML(Text url, std::string& eml) {
    MethodFrame call(*this, "GetEML");
    propSettings(call.log());
    return call.finish(convertUrl(url, Form::emlUnsent, true, eml, call.progress(), call.log()));
}

bool ClsMht::getAndSave(std::string_view method, Text url, Text filename, Form form, bool trim) {
    MethodFrame call(*this, method);
    LogBase& log = call.log();
    propSettings(log);
    logUrl(log, "url", url);
    log.LogData("filename", filename);
    if (containsChar(filename, '?')) return call.fail(kQuestionMark);
    std::string document;
    if (!convertUrl(url, form, trim, document, call.progress(), log)) return call.finish(false);
    return call.finish(saveDocument(filename, document, log));
}

bool ClsMht::GetAndSaveMHT(Text url, Text filename) {
    return getAndSave("GetAndSaveMHT", url, filename, Form::mht, true);
}

bool ClsMht::GetAndSaveEML(Text url, Text filename) {
    return getAndSave("GetAndSaveEML", url, filename, Form::emlUnsent, false);
}

bool ClsMht::getAndZip(std::string_view method, Text url, Text entryName, Text zipFilename, Form form) {
    MethodFrame call(*this, method);
    LogBase& log = call.log();
    propSettings(log);
    if (containsChar(zipFilename, '?')) return call.fail(kQuestionMark);
    logUrl(log, "url", url);
    log.LogData("zipEntryFilename", entryName);
    log.LogData("zipFilename", zipFilename);

    BasicZip zip;
    LogNull quiet(log);
    if (!zip.openZip(zipFilename, quiet)) {
        // Only a missing or empty file becomes a new archive; anything else is somebody's data.
        const std::optional<uint64_t> size =
            FileSys::fileExists(zipFilename) ? FileSys::getFileSize64(zipFilename, quiet) : std::optional<uint64_t>(0);
        if (!size || *size != 0) {
            log.LogError("Failed to open or create Zip file");
            log.LogError("The file exists and is not a ZIP archive.");
            log.LogData("zip_filename", zipFilename);
            return call.finish(false);
        }
        zip.newZip(zipFilename);
    }
    std::string document;
    if (!convertUrl(url, form, true, document, call.progress(), log)) return call.finish(false);
    if (!zip.appendData(entryName, asBytes(document), log)) {
        log.LogError("Failed to append data to Zip");
        return call.finish(false);
    }
    return call.finish(zip.writeZip(call.progress(), log));
}

bool ClsMht::GetAndZipMHT(Text url, Text zipEntryFilename, Text zipFilename) {
    return getAndZip("GetAndZipMHT", url, zipEntryFilename, zipFilename, Form::mht);
}

bool ClsMht::GetAndZipEML(Text url, Text zipEntryFilename, Text zipFilename) {
    return getAndZip("GetAndZipEML", url, zipEntryFilename, zipFilename, Form::eml);
}

bool ClsMht::HtmlToMHT(Text html, std::string& mht) {
    MethodFrame call(*this, "HtmlToMHT");
    return call.finish(convertHtmlText(html, Form::mht, mht, true, call.progress(), call.log()));
}

bool ClsMht::HtmlToEML(Text html, std::string& eml) {
    MethodFrame call(*this, "HtmlToEML");
    propSettings(call.log());
    return call.finish(convertHtmlText(html, Form::emlUnsent, eml, false, call.progress(), call.log()));
}

bool ClsMht::htmlToFile(std::string_view method, Text html, Text filename, Form form) {
    MethodFrame call(*this, method);
    propSettings(call.log());
    std::string document;
    if (!convertHtmlText(html, form, document, false, call.progress(), call.log())) return call.finish(false);
    return call.finish(saveDocument(filename, document, call.log()));
}

bool ClsMht::HtmlToMHTFile(Text html, Text filename) {
    return htmlToFile("HtmlToMHTFile", html, filename, Form::mht);
}

bool ClsMht::HtmlToEMLFile(Text html, Text filename) {
    return htmlToFile("HtmlToEMLFile", html, filename, Form::emlUnsent);
}

}  // namespace vantrel
