// What an IMAP server says of mailboxes: the entries of a LIST or LSUB answer, and QUOTA and QUOTAROOT answers
// (RFC 2087) as JSON.
#pragma once

#include <string>
#include <string_view>

#include "mail/imap/imap_result_set.h"

namespace vantrel {

class LogBase;

/// Reads "(flags) separator name" of a LIST or LSUB line; a one-byte separator is stored in `separator`.
ImapMailbox parseListLine(std::string_view line, std::string& separator, LogBase& log);
/// The untagged QUOTA and QUOTAROOT lines of a response as one JSON object.
void composeQuotaJson(std::string_view response, std::string& json, LogBase& log);

}  // namespace vantrel
