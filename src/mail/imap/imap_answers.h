// The data that the Imap facade takes from some answers of the server: the entries of a LIST or LSUB answer, QUOTA
// and QUOTAROOT answers (RFC 2087) as JSON, and the thread lists of a THREAD answer (RFC 5256) as JSON.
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
/// The parenthesised thread lists that follow "* THREAD" as {"threads":[...]}, nested arrays of message numbers.
/// False, logged, for an answer that is unbalanced, nested too deep or holds other characters.
bool threadToJson(std::string_view text, std::string& json, LogBase& log);

}  // namespace vantrel
