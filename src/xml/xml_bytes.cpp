#include "xml/xml_bytes.h"

#include "core/ascii.h"
#include "core/file_io.h"
#include "core/string_edit.h"
#include "text/charset/text_conversion.h"

namespace vantrel {

bool looksLikeFileName(std::string_view text) {
    constexpr size_t kLongestName = 99;
    return text.size() <= kLongestName && text.find('<') == text.npos && endsWithIgnoreCase(text, ".xml");
}

XmlHandle parseXmlDb(DataBuffer bytes, LogBase& log, XmlParseOptions options) {
    if (!bytes.empty()) convertXmlToUtf8(bytes, log);
    return parseXmlSb(bytes.text(), options);
}

XmlHandle parseXmlFile(std::string_view path, LogBase& log, XmlParseOptions options) {
    DataBuffer bytes;
    if (!loadFileUtf8(path, bytes, log)) return {};
    return parseXmlDb(std::move(bytes), log, options);
}

void getXmlBytes(const TreeNode& top, DataBuffer& out, XmlEmitOptions options) {
    TreeInfo& document = top.document();
    document.setDocEncodingIfAbsent("utf-8");
    const std::string text = getXmlUtf8(top, options);
    getConvertedName(text, *document.getDocEncoding(), document.emitBom, out);
}

bool saveXml(const TreeNode& top, std::string_view path, LogBase& log, XmlEmitOptions options) {
    DataBuffer bytes;
    getXmlBytes(top, bytes, options);
    return writeFileUtf8(trimmed(path), bytes, log);
}

}  // namespace vantrel
