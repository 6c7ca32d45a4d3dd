// The frames of MailMan's SMTP and POP3 methods: the method frame, the call's I/O state, and the bookkeeping that
// every method of the protocol shares.
#pragma once

#include "api/mail/cls_mail_man.h"
#include "json/last_json_data.h"
#include "net/socket/socket_params.h"

namespace vantrel {

/// For the methods that work on the object's own SMTP connection: SmtpFailReason starts at "Success".
class ClsMailMan::SmtpCall {
public:
    SmtpCall(ClsMailMan& owner, std::string_view name) : frame(owner, name), params(frame.progress()), owner_(owner) {
        owner.smtp_.resetFailReason();
    }
    LogBase& log() { return frame.log(); }
    /// Logs the outcome and settles the fail reason.
    bool finish(bool success) {
        owner_.smtp_.finishFailReason(success);
        return frame.finish(success);
    }

    MethodFrame frame;
    SocketParams params;

private:
    ClsMailMan& owner_;
};

/// For the POP3 methods; the engine's progress steps go back to 0 when the call ends.
class ClsMailMan::Pop3Call {
public:
    Pop3Call(ClsMailMan& owner, std::string_view name);
    Pop3Call(const Pop3Call&) = delete;
    ~Pop3Call();
    LogBase& log() { return frame.log(); }
    bool finish(bool success) { return frame.finish(success); }
    template <class T>
    Ref<T> finish(Ref<T> result) {
        return frame.finish(std::move(result));
    }
    /// AutoFix, then the transaction state, logging `failure` (when given) if it cannot be had.
    bool ensureSession(std::string_view failure);
    /// For the methods that never connect.
    bool requireSession();

    MethodFrame frame;
    SocketParams params;

private:
    ClsMailMan& owner_;
};

}  // namespace vantrel
