#include "api/mail/cls_bounce.h"
#include "api/mail/cls_email.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType bounceType = type<ClsBounce>("Bounce", "Classifies an e-mail as a bounce, an auto-reply or another kind of automatic message.", {logMembers()}, {
    property<&ClsBounce::get_BounceAddress>("BounceAddress", "The address that the last examination found: the failed recipient, or the sender of an auto-reply."),
    property<&ClsBounce::get_BounceData>("BounceData", "The text on which the last examination based its decision."),
    property<&ClsBounce::get_BounceType>("BounceType", "0 for no bounce; 1 hard, 2 soft, 3 and 4 general, 5 sender blocked, 6 auto-reply, 7 transient status, 8 subscribe, 9 unsubscribe, 10 virus, 11 suspected, 12 challenge, 13 address change, 14 relay success, 15 abuse report.").withoutLock(),

    action<&ClsBounce::ExamineEmail>("ExamineEmail(email)", "Examines an e-mail, which is not changed."),
    action<&ClsBounce::ExamineEml>("ExamineEml(emlPath)", "Examines the e-mail in a .eml file."),
    action<&ClsBounce::ExamineMime>("ExamineMime(mimeText)", "Examines an e-mail given as MIME text."),
});

}  // namespace vantrel
