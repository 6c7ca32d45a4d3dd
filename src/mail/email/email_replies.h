// Turning a copy of an e-mail into a reply or a forward: the original's header block goes on top of its bodies, and
// the header is reset for a new message.
#pragma once

#include "mail/email/email2.h"

namespace vantrel {

enum class ReplyKind { reply, forward };

void convertToReplyOrForward(Email2& email, ReplyKind kind, LogBase& log);
inline void convertToReply(Email2& email, LogBase& log) {
    convertToReplyOrForward(email, ReplyKind::reply, log);
}
inline void convertToForward(Email2& email, LogBase& log) {
    convertToReplyOrForward(email, ReplyKind::forward, log);
}

}  // namespace vantrel
