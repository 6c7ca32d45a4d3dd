// Turning stored mail into e-mail objects without a server.
#include "api/mail/cls_email.h"
#include "api/mail/cls_email_bundle.h"
#include "api/mail/cls_mail_man.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "mail/email/email_loader.h"
#include "mail/email/email_writer.h"

namespace vantrel {
namespace {

/// Every line end as CR LF, and each NUL as a line end (mbox files from some programs hold them).
std::string normalisedLines(DataBuffer& bytes) {
    std::string text(bytes.text());
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] == '\0' ? '\n' : text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

Ref<ClsEmail> ClsMailMan::LoadEml(Text path) {
    MethodFrame call(*this, "LoadEml");
    Ref<ClsEmail> email = makeRef<ClsEmail>();
    email->setSystemCerts(systemCerts());
    if (!email->loadEml2(path, AutoUnwrapSecurity, call.log())) {
        call.log().LogError("Failed to load EML file to create email object.");
        call.log().LogData("filename", path);
        return nullptr;
    }
    return email;
}

Ref<ClsEmail> ClsMailMan::LoadMime(Text mimeText) {
    MethodFrame call(*this, "LoadMime");
    LogContextExitor context(call.log(), "loadMime2");
    EmailLoadOptions options;
    options.unwrap = AutoUnwrapSecurity;
    options.systemCerts = &systemCerts();
    options.textIsUtf8 = true;
    std::string text(mimeText);
    Email2Ptr root = createFromMimeText(std::make_shared<EmailCommon>(), text, true, options, call.log());
    if (!root) {
        call.log().LogError("Failed to create email object from MIME string");
        return call.finish(Ref<ClsEmail>());
    }
    if (ResetDateOnLoad) root->setDateToNow(call.log());
    return call.finish(ClsEmail::createFromEmail2(std::move(root)));
}

Ref<ClsEmail> ClsMailMan::LoadXmlEmail(Text path) {
    MethodFrame call(*this, "LoadXmlEmail");
    Ref<ClsEmail> email = makeRef<ClsEmail>();
    if (!email->loadEmailXml(path, call.log())) {
        call.log().LogError("Failed to load XML email");
        call.log().LogData("path", path);
        return call.finish(Ref<ClsEmail>());
    }
    return call.finish(std::move(email));
}

Ref<ClsEmail> ClsMailMan::LoadXmlEmailString(Text xml) {
    MethodFrame call(*this, "LoadXmlEmailString");
    Ref<ClsEmail> email = makeRef<ClsEmail>();
    if (!email->loadEmailXmlString(xml, call.log())) {
        call.log().LogError("Failed to load XML email");
        return call.finish(Ref<ClsEmail>());
    }
    return call.finish(std::move(email));
}

Ref<ClsEmailBundle> ClsMailMan::LoadXmlFile(Text path) {
    MethodFrame call(*this, "LoadXmlFile");
    Ref<ClsEmailBundle> bundle = makeRef<ClsEmailBundle>();
    if (!bundle->loadXmlFileFiltered(path, Filter, ResetDateOnLoad, call.log())) return nullptr;
    return bundle;
}

Ref<ClsEmailBundle> ClsMailMan::LoadXmlString(Text xml) {
    MethodFrame call(*this, "LoadXmlString");
    Ref<ClsEmailBundle> bundle = makeRef<ClsEmailBundle>();
    if (!bundle->loadXmlFiltered(xml, Filter, ResetDateOnLoad, call.log())) return nullptr;
    return bundle;
}

Ref<ClsEmailBundle> ClsMailMan::LoadMbx(Text path) {
    MethodFrame call(*this, "LoadMbx");
    call.log().LogData("mbxFilename", path);
    return call.finish(loadMbx(path, call.log()));
}

Ref<ClsEmailBundle> ClsMailMan::loadMbx(Text path, LogBase& log) {
    if (!Filter.empty()) log.LogData("filter", Filter);
    Ref<ClsEmailBundle> bundle = makeRef<ClsEmailBundle>();
    DataBuffer bytes;
    if (!loadFileUtf8(path, bytes, log)) return bundle;
    const std::string text = normalisedLines(bytes);
    bytes.clear();

    std::vector<size_t> starts{0};
    for (size_t at = text.find("\r\nFrom "); at != text.npos; at = text.find("\r\nFrom ", at + 2)) {
        starts.push_back(at + 2);
    }
    EmailLoadOptions options;
    options.unwrap = AutoUnwrapSecurity;
    options.systemCerts = &systemCerts();
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        const std::string_view message = std::string_view(text).substr(starts[i], end - starts[i]);
        const size_t firstLineEnd = message.find("\r\n");
        if (firstLineEnd == message.npos) continue;
        std::string mime(message.substr(firstLineEnd + 2));
        Email2Ptr root = createFromMimeText(std::make_shared<EmailCommon>(), mime, true, options, log);
        if (!root) continue;
        Ref<ClsEmail> email = ClsEmail::createFromEmail2(std::move(root));
        if (!passesFilter(*email, log)) continue;
        if (ResetDateOnLoad) email->root()->setDateToNow(log);
        prepareTransferEncodings(*email->root(), log);
        (void)bundle->injectEmail(std::move(email), log);
    }
    return bundle;
}

}  // namespace vantrel
