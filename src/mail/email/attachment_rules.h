// Which parts of an e-mail count as attachments, and the one numbering that every index-based attachment call uses.
#pragma once

#include "mail/email/email2.h"

namespace vantrel {

/// The main test; `underMixed` says the part lies in a multipart/mixed. Verdicts are logged in verbose mode.
bool isEmailAttachment(const Email2& node, bool underMixed, LogBase& log);
/// By disposition, as inside multipart/related and fax messages. The log may be null.
bool isStrictAttachment(const Email2& node, LogBase* log);
/// The loose test used when looking for the body.
bool isAttachmentLike(const Email2& node);

/// The attachments of the tree, in their numbering order.
std::vector<Email2*> collectAttachments(Email2& root, LogBase& log);
/// Attachment `index`, still in the tree; null when there is none.
Email2* getAttachment(Email2& root, size_t index, LogBase& log);
/// Detaches attachment `index` from its parent. The root itself is never detached.
Email2Ptr detachAttachment(Email2& root, size_t index, LogBase& log);
bool dropSingleAttachment(Email2& root, size_t index, LogBase& log);
void dropAttachments(Email2& node, LogBase& log);

}  // namespace vantrel
