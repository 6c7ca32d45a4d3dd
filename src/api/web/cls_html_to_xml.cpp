#include "api/web/cls_html_to_xml.h"

#include <algorithm>

#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/charset_sniff.h"
#include "core/file_io.h"
#include "core/string_replace.h"
#include "frame/method_frame.h"
#include "text/charset/code_pages.h"
#include "text/charset/text_conversion.h"
#include "text/charset/text_files.h"
#include "text/html/html_charset.h"
#include "xml/xml_emitter.h"

namespace vantrel {
namespace {

constexpr int kUtf8 = 65001;
constexpr int kLatin1 = 28591;
constexpr std::string_view kLatin1Name = "iso-8859-1";

// Zero bytes among the first few give UTF-16 away.
bool looksLikeUtf16(ByteView bytes) {
    constexpr size_t kSample = 16;
    constexpr size_t kZerosOfUtf16 = 5;
    const ByteView sample = bytes.first(std::min(bytes.size(), kSample));
    return static_cast<size_t>(std::ranges::count(sample, 0)) >= kZerosOfUtf16;
}

std::string emitted(TreeNode& root, std::string_view encoding) {
    root.document().setDocEncoding(encoding);
    std::string xml;
    emitXmlDoc(root, xml);
    return xml;
}

}  // namespace

std::string ClsHtmlToXml::withAnchorsClosed(Text html) {
    std::string text(html);
    replaceAllOccurances(text, "<a>", "</a>");
    replaceAllOccurances(text, "<A>", "</a>");
    return text;
}

bool ClsHtmlToXml::setHtmlFromBytes(ByteView bytes, LogBase& log) {
    int codePage = kUtf8;
    if (const auto bom = detectBomCodePage(bytes)) {
        codePage = *bom;
    } else if (const std::string charset = _vnHtmlHelp::getCharset(asText(bytes)); !charset.empty()) {
        log.LogData("detectedCharset", charset);
        codePage = charsetNameToCodePage(charset);
    } else {
        log.LogInfo("No detected charset, assuming iso-8859-1.");
        codePage = kLatin1;
    }
    std::string text;
    const bool converted = bytesToText(codePage == 0 ? kLatin1 : codePage, bytes, text, log);
    html_ = std::move(text);
    return converted;
}

bool ClsHtmlToXml::SetHtmlBd(ClsBinData& binData) {
    MethodFrame call(*this, "SetHtmlBd");
    return call.finish(setHtmlFromBytes(binData.data.view(), call.log()));
}

void ClsHtmlToXml::SetHtmlBytes(ByteView htmlBytes) {
    MethodFrame call(*this, "SetHtmlBytes");
    call.finish(setHtmlFromBytes(htmlBytes, call.log()));
}

bool ClsHtmlToXml::SetHtmlFromFile(Text filename) {
    MethodFrame call(*this, "SetHtmlFromFile");
    call.log().LogData("filepath", filename);
    DataBuffer bytes;
    if (!loadFileUtf8(filename, bytes, call.log())) return call.finish(false);
    (void)setHtmlFromBytes(bytes.view(), call.log());
    return call.finish(true);
}

bool ClsHtmlToXml::convertToXml(std::string& out, LogBase& log) const {
    out.clear();
    log.LogDataLong("HtmlCodePage", kUtf8);
    const XmlHandle root = parser_.parseHtml(html_, kUtf8, log);
    if (!root) {
        log.LogError("Failed to parse HTML");
        return false;
    }
    std::string encoding = XmlCharset;
    if (!encoding.empty()) {
        log.LogData("charset1", encoding);
    } else if (encoding = _vnHtmlHelp::getCharset(html_); !encoding.empty()) {
        log.LogData("charset2", encoding);
    } else {
        encoding = codePageToCharsetName(kUtf8);
        log.LogData("charset3", encoding);
    }
    out = emitted(*root, encoding);
    return true;
}

bool ClsHtmlToXml::ToXml(std::string& out) {
    MethodFrame call(*this, "ToXml");
    return call.finish(convertToXml(out, call.log()));
}

bool ClsHtmlToXml::ToXmlSb(ClsStringBuilder& sb) {
    MethodFrame call(*this, "ToXmlSb");
    std::string xml;
    if (!convertToXml(xml, call.log())) return call.finish(false);
    sb.text.clear();
    return call.finish(sb.Append(xml));
}

bool ClsHtmlToXml::ConvertFile(Text inputFile, Text outputFile) {
    MethodFrame call(*this, "ConvertFile");
    LogBase& log = call.log();
    log.LogData("inputFile", inputFile);
    log.LogData("outputFile", outputFile);
    DataBuffer bytes;
    if (!loadFileUtf8(inputFile, bytes, log)) return call.finish(false);

    std::string html;
    std::string declared;
    if (looksLikeUtf16(bytes.view())) {
        (void)bytesToText(kCodePageUtf16Le, bytes.view(), html, log);
        XmlCharset = "utf-8";
    } else {
        declared = _vnHtmlHelp::getCharset(bytes.text());
        const std::string_view charset = !declared.empty() ? std::string_view(declared) : XmlCharset;
        const int codePage = charset.empty() ? kLatin1 : charsetNameToCodePage(charset);
        (void)bytesToText(codePage == 0 ? kLatin1 : codePage, bytes.view(), html, log);
    }
    const XmlHandle root = parser_.parseHtml(html, kUtf8, log);
    if (!root) return call.fail("Failed to parse HTML");
    std::string encoding = !XmlCharset.empty() ? XmlCharset : !declared.empty() ? declared : std::string(kLatin1Name);
    return call.finish(saveToFile(emitted(*root, encoding), outputFile, encoding, true, log));
}

bool ClsHtmlToXml::ReadFile(Text filename, DataBuffer& out) {
    MethodFrame call(*this, "ReadFile");
    return loadFileUtf8(filename, out, call.log()) || call.log().fail("Failed to read file");
}

bool ClsHtmlToXml::ReadFileToString(Text filename, Text srcCharset, std::string& out) {
    MethodFrame call(*this, "ReadFileToString");
    return call.finish(readFileToString(filename, srcCharset, out, call.log()));
}

bool ClsHtmlToXml::WriteFile(Text filename, ByteView fileData) {
    MethodFrame call(*this, "WriteFile");
    return writeFileUtf8(filename, fileData, call.log());
}

bool ClsHtmlToXml::WriteStringToFile(Text stringToWrite, Text filename, Text charset) {
    MethodFrame call(*this, "WriteStringToFile");
    return call.finish(writeStringToFile(stringToWrite, filename, charset, call.log()));
}

bool readFileToString(std::string_view filename, std::string_view srcCharset, std::string& out, LogBase& log) {
    log.LogData("filename", filename);
    log.LogData("srcCharset", srcCharset);
    return loadFileCharset(out, filename, srcCharset, log);
}

bool writeStringToFile(std::string_view text, std::string_view filename, std::string_view charset, LogBase& log) {
    log.LogData("filename", filename);
    log.LogData("charset", charset);
    return saveToFile(text, filename, charset, false, log);
}

}  // namespace vantrel
