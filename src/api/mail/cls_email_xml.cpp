// Email: the XML form, written and read.
#include "api/mail/cls_email.h"
#include "core/file_io.h"
#include "core/string_edit.h"
#include "frame/method_frame.h"
#include "mail/email/email_loader.h"
#include "mail/email/email_xml.h"
#include "mime/mime_message.h"
#include "mime/mime_xml.h"
#include "xml/xml_handle.h"
#include "xml/xml_parser.h"

namespace vantrel {

bool ClsEmail::getEmailAsXml(bool withDeclaration, std::string& out, LogBase& log) {
    LogContextExitor context(log, "getEmailAsXml");
    if (!root_) {
        log.LogError("No internal email object.");
        return false;
    }
    return getEmailXmlText(*root_, withDeclaration, out, log);
}

bool ClsEmail::loadXmlText(Text xml, bool unwrap, LogBase& log) {
    const XmlHandle document = parseXmlSb(xml);
    if (!document) {
        log.LogError("The XML is empty.");
        return false;
    }
    MimePartPtr mime = loadXml(*document, true, log);
    if (!mime) {
        log.LogError("No mime_message element with a header and a body was found.");
        return false;
    }
    const EmailCommonPtr common = renewSettings();
    Email2Ptr root = createFromMimeObject(common, *mime, true, {.unwrap = unwrap, .systemCerts = &systemCerts()}, log);
    if (!root) return false;
    root->removeBccField();
    installRoot(std::move(root));
    return true;
}

bool ClsEmail::loadEmailXml(Text path, LogBase& log) {
    LogContextExitor context(log, "loadEmailXml");
    log.LogData("xmlFilePath", path);
    DataBuffer bytes;
    if (!loadFileUtf8(path, bytes, log)) return false;
    return loadXmlText(bytes.text(), false, log);
}

bool ClsEmail::loadEmailXmlString(Text xml, LogBase& log) {
    if (!loadXmlText(xml, true, log)) return false;
    repairNesting(log);
    return true;
}

bool ClsEmail::GetXml(std::string& out) {
    MethodFrame call(*this, "GetXml");
    if (!root_) return true;
    std::string xml;
    if (!getEmailXmlText(*root_, true, xml, call.log())) return false;
    out = std::move(xml);
    return true;
}

bool ClsEmail::SaveXml(Text path) {
    MethodFrame call(*this, "SaveXml");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    const std::string_view target = trimmed(path);
    if (target.empty()) {
        log.LogError("The filename parameter is missing");
        return call.finish(false);
    }
    std::string xml;
    if (!getEmailXmlText(*root_, true, xml, log)) return call.finish(false);
    return call.finish(writeFileUtf8(target, asBytes(xml), log));
}

bool ClsEmail::LoadXml(Text path) {
    MethodFrame call(*this, "LoadXml");
    if (!checkTree(call.log())) return call.finish(false);
    return call.finish(loadEmailXml(path, call.log()));
}

bool ClsEmail::LoadXmlString(Text xml) {
    MethodFrame call(*this, "LoadXmlString");
    if (!checkTree(call.log())) return call.finish(false);
    return call.finish(loadEmailXmlString(xml, call.log()));
}

bool ClsEmail::SetFromXmlText(Text xml) {
    MethodFrame call(*this, "SetFromXmlText");
    if (!checkTree(call.log())) return call.finish(false);
    return call.finish(loadEmailXmlString(xml, call.log()));
}

}  // namespace vantrel
