#include "api/mail/cls_bounce.h"

#include "api/mail/cls_email.h"
#include "frame/method_frame.h"
#include "mail/bounce/bounce_check.h"

namespace vantrel {

std::string ClsBounce::get_BounceAddress() const {
    CritSecExitor lock(objectLock());
    return bounceAddress_;
}

std::string ClsBounce::get_BounceData() const {
    CritSecExitor lock(objectLock());
    return bounceData_;
}

bool ClsBounce::examine(ClsEmail& email, LogBase& log) {
    Email2* root = email.root();
    if (!root) return log.fail("Email is empty");
    std::string address, data;
    const int type = BounceCheck(*root, &systemCerts(), log).checkEmailInner(address, data);
    bounceType_ = type;
    log.LogDataLong("BounceType", type);
    log.LogData("BounceAddress", address);
    log.LogData("BounceTypeDescrip", bounceTypeDescription(type));
    bounceAddress_ = std::move(address);
    bounceData_ = std::move(data);
    return true;
}

bool ClsBounce::ExamineEmail(ClsEmail& email) {
    MethodFrame call(*this, "ExamineEmail");
    return call.finish(examine(email, call.log()));
}

bool ClsBounce::ExamineEml(Text emlPath) {
    MethodFrame call(*this, "ExamineEml");
    const Ref<ClsEmail> email = makeRef<ClsEmail>();
    email->setSystemCerts(systemCerts());
    // The reader and the loader name what went wrong.
    if (!email->loadEml2(emlPath, true, call.log())) return false;
    return call.finish(examine(*email, call.log()));
}

bool ClsBounce::ExamineMime(Text mimeText) {
    MethodFrame call(*this, "ExamineMime");
    const Ref<ClsEmail> email = makeRef<ClsEmail>();
    email->setSystemCerts(systemCerts());
    std::string text(mimeText);
    // Text that cannot be read leaves an empty e-mail, which is examined all the same.
    email->setFromMimeText(text, false, true, call.log());
    return call.finish(examine(*email, call.log()));
}

}  // namespace vantrel
