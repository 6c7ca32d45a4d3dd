// The "vnx-imap-" fields that a fetched e-mail carries: where it came from, its flags and its attachments.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

class ClsEmail;
class ImapFlags;
class LogBase;
struct ImapMsgSummary;

/// The five YES/NO fields and "vnx-imap-flags".
void setEmailFlagHeaders(ClsEmail& email, const ImapFlags& flags, LogBase& log);
/// "vnx-imap-numAttach" and the four fields of each attachment.
void setEmailVnxAttachHeaders(ClsEmail& email, const ImapMsgSummary& summary, LogBase& log);
/// An attachment name fit for a header field: without CR and LF.
std::string attachmentNameForField(std::string_view name);
/// Removes every field whose name begins with "vnx-", whatever its case.
void dropSenderVnxFields(ClsEmail& email);

}  // namespace vantrel
