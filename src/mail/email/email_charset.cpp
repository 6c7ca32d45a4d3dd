// The e-mail's charset, chosen when a text body is set and guessed when one is loaded without it.
#include <bit>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/utf.h"
#include "mail/email/email_bodies.h"
#include "text/charset/text_conversion.h"
#include "text/charset/unicode_info.h"
#include "text/html/html_charset.h"
#include "text/html/html_tags.h"

namespace vantrel {
namespace {

bool convertsTo(std::string_view utf8, int codePage) {
    DataBuffer trial;
    return getConvertedCp(utf8, codePage, trial);
}

bool isLatinOrUnicodePage(int codePage) {
    return codePage == kCodePageUtf8 || (codePage >= 1250 && codePage <= 1257) ||
           (codePage >= 28591 && codePage <= 28605);
}

void chooseForFirstText(EmailCommon& common, int headerCodePage, std::string_view utf8, LogBase& log) {
    if (utf8.empty()) return;
    if (is7bit(utf8)) {
        if (log.verbose()) log.LogInfo("Choosing us-ascii because body is 7bit");
        common.charset.setByCodePage(kCodePageAscii);
        return;
    }
    LogContextExitor context(log, "chooseCharsetIfNecessary", log.verbose());
    if (headerCodePage != 0) {
        if (log.verbose()) log.LogDataLong("cpDetectedInHeader", headerCodePage);
        if (convertsTo(utf8, headerCodePage)) {
            if (log.verbose()) log.LogInfo("Setting charset to what was detected in the MIME header.");
            common.charset.setByCodePage(headerCodePage);
            return;
        }
        if (log.verbose()) log.LogInfo("Charset detected in header not sufficient for this text body...");
    }
    if (!common.preferredCharset.empty() && log.verbose()) log.LogData("preferredCharset", common.preferredCharset);
    const _vnCharset suggested = UnicodeInfo(utf8).suggestCharset(common.preferredCharset, log);
    if (suggested.getCodePage() != 0) {
        if (log.verbose()) log.LogData("examineUnicodeChosenCharset", suggested.getName());
        common.charset = suggested;
        return;
    }
    static constexpr struct {
        int codePage;
        std::string_view reason;
    } kFallbacks[] = {
        {kCodePageLatin1, "Choosing iso-8859-1 because conversion was success."},
        {28592, "Choosing iso-8859-2 because conversion was success."},
    };
    for (const auto& fallback : kFallbacks) {
        if (convertsTo(utf8, fallback.codePage)) {
            if (log.verbose()) log.LogInfo(fallback.reason);
            common.charset.setByCodePage(fallback.codePage);
            return;
        }
    }
    if (log.verbose()) log.LogInfo("Choosing utf-8 as fallback for 8bit text.");
    common.charset.setByCodePage(kCodePageUtf8);
}

}  // namespace

void chooseCharsetIfNecessary(Email2& node, std::string_view utf8, LogBase& log) {
    const EmailCommonPtr& common = node.common();
    if (!common) return;
    int codePage = common->codePage();
    // A 7-bit text, or an 8-bit one with no preferred charset, is tried against us-ascii below, so that 8-bit text
    // moves the e-mail to utf-8.
    if (codePage == kCodePageAscii && !is7bit(utf8) && !common->preferredCharset.empty()) {
        const int preferred = charsetNameToCodePage(common->preferredCharset);
        if (preferred != 0) codePage = preferred;
    }
    if (codePage == 0) return chooseForFirstText(*common, node.headerCodePage(), utf8, log);
    if (codePage == kCodePageUtf8 || codePage == kCodePageUtf16Le || codePage == kCodePageUtf16Be) return;
    if (convertsTo(utf8, codePage)) {
        common->charset.setByCodePage(codePage);
        return;
    }
    if (log.verbose()) {
        log.LogInfo("Unable to convert text body to existing code page.  Choosing utf-8 for all text bodies...");
    }
    common->charset.setByCodePage(kCodePageUtf8);
}

bool convertBodyFromCodePage(Email2& node, int codePage, LogBase& log) {
    std::string text;
    if (!bytesToText(codePage, node.body().view(), text, log)) return false;
    node.setBodyDb(DataBuffer(asBytes(text)));
    if (node.getCharsetCodePage() == 0) node.setCharsetCodePage(codePage);
    return true;
}

void detectAndSetCharset(Email2& node, LogBase& log) {
    LogContextExitor context(log, "detectAndSetCharset", log.verbose());
    const std::string_view body = node.body().text();
    for (size_t i = 0; i + 1 < body.size(); ++i) {
        const auto byte = static_cast<unsigned char>(body[i]);
        if ((byte == 0xC2 || byte == 0xC3) && static_cast<unsigned char>(body[i + 1]) >= 0x80) {
            if (node.getCharsetCodePage() == 0) node.setCharsetCodePage(kCodePageUtf8);
            return;
        }
    }
    const int headerCodePage = node.headerCodePage();
    if (headerCodePage != 0 && convertBodyFromCodePage(node, headerCodePage, log)) return;
    if (convertBodyFromCodePage(node, kCodePageLatin1, log) || convertBodyFromCodePage(node, 28592, log)) return;
    if (node.getCharsetCodePage() == 0) node.setCharsetCodePage(kCodePageUtf8);
}

void fixTextBody(Email2& node, LogBase& log) {
    if (!node.isTextType()) return;
    if (equalsIgnoreCase(node.getDisposition(), "attachment") && !node.getFilename().empty()) return;
    const DataBuffer& body = node.body();
    if (body.size() >= 3 && body[0] == 0xFF && body[1] == 0xFE) {
        log.LogInfo("Converting text email body from utf16 to utf-8...");
        const std::string text = utf16BytesToUtf8(body.view().subspan(2), std::endian::little);
        node.setBodyDb(DataBuffer(asBytes(text)));
    } else if (node.getCharsetCodePage() == kCodePageUtf8) {
        for (uint8_t& byte : node.mutableBody()) {
            if (byte == 0) byte = ' ';
        }
    }
}

void prepHtmlBody(Email2& node, DataBuffer& html, LogBase& log) {
    LogContextExitor context(log, "prepHtmlBody", log.verbose());
    std::string text(html.text());
    const bool skeletonAdded = _vnHtmlHelp::ensureHtmlHeadBody(text);
    const std::string metaCharset = _vnHtmlHelp::getCharset(text);
    if (log.verbose()) log.LogData("existingHtmlMetaCharset", metaCharset);
    if (node.getCharsetCodePage() == 0) chooseCharsetIfNecessary(node, html.text(), log);
    const int codePage = node.getCharsetCodePage();
    if (log.verbose()) log.LogDataLong("emailCodePage", codePage);
    if (metaCharset.empty()) {
        if (codePage == kCodePageAscii) return;
        if (is7bit(html.text()) && isLatinOrUnicodePage(codePage)) return;
    }
    bool changed = skeletonAdded;
    if (!metaCharset.empty()) {
        if (charsetNameToCodePage(metaCharset) != codePage || codePage == 0) {
            if (log.verbose()) {
                log.LogInfo("Replacing HTML charset META tag with charset that agrees with actual character encoding.");
            }
            _vnHtmlHelp::removeCharsetMetaTags(text);
            changed = _vnHtmlHelp::addCharsetMetaTag(text, node.getCharsetName(), log) || changed;
        }
    } else {
        changed = _vnHtmlHelp::addCharsetMetaTag(text, node.getCharsetName(), log) || changed;
    }
    if (changed) html.assign(asBytes(text));
}

bool refreshHtmlMetaCharset(Email2& root, LogBase& log) {
    if (root.getCharsetCodePage() == 0) return false;
    Email2* html = findHtmlBodyPart(root);
    if (!html) return false;
    prepHtmlBody(*html, html->mutableBody(), log);
    return true;
}

}  // namespace vantrel
