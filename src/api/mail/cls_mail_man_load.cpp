// Turning stored mail into e-mail objects without a server.
#include "api/mail/cls_email.h"
#include "api/mail/cls_mail_man.h"
#include "core/log_base.h"
#include "mail/email/email_loader.h"

namespace vantrel {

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

}  // namespace vantrel
