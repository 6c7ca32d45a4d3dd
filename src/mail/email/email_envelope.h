// What the SMTP sender asks of an e-mail: the reverse path (MAIL FROM) and every recipient address (RCPT TO).
#pragma once

#include "mail/email/email2.h"

namespace vantrel {

/// Without angle brackets: "VNX-Bounce-Address", else Return-Path, else the From address, else Reply-To. Empty when
/// none of them gives one.
std::string getSmtpReversePath(Email2& email, LogBase& log);

/// Appends the bare addresses of one list, with the patterns applied, unless `out` holds them already (ignoring case).
bool getAllRecipientAddresses(const Email2& email, RecipientKind kind, std::vector<std::string>& out,
                              const std::vector<ReplacePattern>& patterns, LogBase& log);
/// To, then Cc, then Bcc: Bcc recipients reach the envelope without appearing in any header.
bool getAllRecipientAddresses(const Email2& email, std::vector<std::string>& out,
                              const std::vector<ReplacePattern>& patterns, LogBase& log);

}  // namespace vantrel
