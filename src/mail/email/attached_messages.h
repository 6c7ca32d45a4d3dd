// Whole e-mails inside an e-mail (message/rfc822 parts, digest members), the machine-readable parts of delivery and
// disposition reports, and the fields of a delivery-status part.
#pragma once

#include "mail/email/email2.h"
#include "mail/email/email_loader.h"

namespace vantrel {

/// Attached messages, in the one numbering that counting, reading and removing use.
std::vector<Email2*> collectAttachedMessages(Email2& root, LogBase* log);
/// Report parts: message/... other than message/rfc822, and text/rfc822-headers.
std::vector<Email2*> collectReports(Email2& root);
/// The message/rfc822 children of the first multipart/digest.
std::vector<Email2*> collectDigestMembers(Email2& root);

/// The MIME text of an attached message as a tree of its own, with settings of its own, so that what its loading finds
/// (charset, S/MIME results) stays with it.
Email2Ptr openAttachedMessage(const Email2& part, const EmailCommonPtr& outer, const EmailLoadOptions& options,
                              LogBase& log);
bool removeAttachedMessage(Email2& root, size_t index, LogBase& log);
/// A message/rfc822 part appended to the root, which becomes multipart/mixed.
bool attachMessage(Email2& root, ByteView mime, LogBase& log);

bool getDeliveryStatusField(Email2& root, std::string_view name, std::string& out, LogBase& log);
bool getDsnFinalRecipients(Email2& root, std::vector<std::string>& out, LogBase& log);
bool getDeliveryStatusText(Email2& root, std::string& out, LogBase& log);

}  // namespace vantrel
