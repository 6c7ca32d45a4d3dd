// Bounce: classifies one e-mail at a time as a bounce, an auto-reply or another kind of automatic message.
#pragma once

#include "frame/cls_base.h"
#include "pki/store/system_certs_holder.h"

namespace vantrel {

class ClsEmail;

class ClsBounce final : public ClsBase, public SystemCertsHolder {
public:
    using Text = std::string_view;

    std::string get_BounceAddress() const;
    std::string get_BounceData() const;
    int get_BounceType() const { return bounceType_; }

    bool ExamineEmail(ClsEmail& email);
    bool ExamineEml(Text emlPath);
    bool ExamineMime(Text mimeText);

private:
    bool examine(ClsEmail& email, LogBase& log);

    std::string bounceAddress_;
    std::string bounceData_;
    std::atomic<int> bounceType_ = 0;
};

}  // namespace vantrel
