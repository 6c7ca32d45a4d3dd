// The messages of user authentication that more than one method reads (RFC 4252 section 5.1, RFC 4256 section 3.2).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace vantrel {

class LogBase;

struct UserAuthFailure {
    std::vector<std::string> methods;  ///< those that can continue, in the server's order
    bool partialSuccess = false;
    std::string joined() const;
};

/// The members authResult and authSuccessReason or authFailReason of LastJsonData.
void reportAuthResult(LogBase& log, bool success, std::string_view reason);

[[nodiscard]] std::optional<UserAuthFailure> parseUserAuthFailure(ByteView payload, LogBase& log);

/// Appends the prompts of a USERAUTH_INFO_REQUEST. `passwordChange` tells whether its texts ask for a new password.
[[nodiscard]] bool parseUserAuthInfoRequest(ByteView payload, std::vector<std::string>& prompts, bool& passwordChange,
                                            LogBase& log);

/// The request as the XML that the application answers: an "infoRequest" element with one "promptN" per prompt.
[[nodiscard]] bool infoRequestToXml(ByteView payload, std::string& xml, uint32_t& numPrompts, LogBase& log);

/// The answers that the application gave: one plain text, or a root element holding response1 to responseN.
[[nodiscard]] std::optional<std::vector<std::string>> parseKeyboardResponses(std::string_view text, LogBase& log);

}  // namespace vantrel
