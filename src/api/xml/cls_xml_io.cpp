// Xml: loading and saving.
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "api/xml/cls_xml.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "xml/xml_bytes.h"

namespace vantrel {

std::string_view ClsXml::get_Encoding() const {
    const std::string* encoding = document().getDocEncoding();
    return encoding ? Text(*encoding) : "utf-8";
}

void ClsXml::put_Encoding(Text encoding) {
    std::string name(trimmed(encoding));
    std::erase_if(name, [](char byte) { return containsChar(" \r\n<>/", byte); });
    document().setDocEncoding(name);
}

bool ClsXml::get_Standalone() const {
    const std::string* standalone = document().getDocStandalone();
    return standalone && equalsIgnoreCase(*standalone, "yes");
}

bool ClsXml::takeTree(XmlHandle loaded) {
    if (!loaded) return false;
    loaded->document().emitBom = get_EmitBom();
    loaded->document().emitCompact = get_EmitCompact();
    handle_ = std::move(loaded);
    return true;
}

bool ClsXml::loadXmlSb(Text text, bool autoTrim) {
    return takeTree(parseXmlSb(text, {.trim = autoTrim}));
}

bool ClsXml::loadXmlFile(Text path, bool autoTrim) {
    log().LogData("path", path);
    return takeTree(parseXmlFile(path, log(), {.trim = autoTrim}));
}

bool ClsXml::loadTextOrFile(Text xmlText, bool autoTrim) {
    return looksLikeFileName(xmlText) ? loadXmlFile(xmlText, autoTrim) : loadXmlSb(xmlText, autoTrim);
}

bool ClsXml::LoadXml(Text xmlText) {
    Call call(*this, "LoadXml");
    return loadTextOrFile(xmlText, true);
}

bool ClsXml::LoadXml2(Text xmlText, bool autoTrim) {
    Call call(*this, "LoadXml2");
    return loadTextOrFile(xmlText, autoTrim);
}

bool ClsXml::LoadSb(ClsStringBuilder& builder, bool autoTrim) {
    Call call(*this, "LoadSb");
    return loadTextOrFile(builder.text, autoTrim);
}

bool ClsXml::LoadBd(ClsBinData& bytes, bool autoTrim) {
    Call call(*this, "LoadBd");
    return takeTree(parseXmlDb(bytes.data, call.log(), {.trim = autoTrim}));
}

bool ClsXml::LoadXmlFile(Text path) {
    Call call(*this, "LoadXmlFile");
    return call.finish(loadXmlFile(path, true));
}

bool ClsXml::LoadXmlFile2(Text path, bool autoTrim) {
    Call call(*this, "LoadXmlFile2");
    return call.finish(loadXmlFile(path, autoTrim));
}

bool ClsXml::toText(std::string& out) {
    out = getXmlUtf8(node(), emitOptions());
    return true;
}

std::string ClsXml::GetXml() {
    Call call(*this, "GetXml");
    return getXmlUtf8(node(), emitOptions());
}

bool ClsXml::GetXmlSb(ClsStringBuilder& builder) {
    Call call(*this, "GetXmlSb");
    builder.text.getUtf8Sb_rw() += getXmlUtf8(node(), emitOptions());
    return true;
}

bool ClsXml::GetXmlBd(ClsBinData& bytes) {
    Call call(*this, "GetXmlBd");
    return getXmlBytes(node(), bytes.data, call.log(), emitOptions());
}

bool ClsXml::SaveXml(Text path) {
    Call call(*this, "SaveXml");
    return saveXml(node(), path, call.log(), emitOptions());
}

}  // namespace vantrel
