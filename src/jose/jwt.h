// JSON Web Tokens (RFC 7519) in the compact form.
#pragma once

#include <optional>
#include <string>

#include "core/bytes.h"

namespace vantrel {

class LogBase;
class _vnPublicKey;

struct JwtContent {
    std::string_view header;  ///< JSON, or the bare name of an HS, RS or ES algorithm
    std::string_view claims;
    bool compact = true;  ///< whether both are written without white space, or else exactly as given
};

std::optional<std::string> createJwt(const JwtContent& content, ByteView macKey, LogBase& log);
std::optional<std::string> createJwt(const JwtContent& content, const _vnPublicKey& key, LogBase& log);

// These check the signature only: see isJwtTimeValid.
/// A key that fails is tried again as hex.
[[nodiscard]] bool verifyJwt(std::string_view token, std::string_view macKey, LogBase& log);
[[nodiscard]] bool verifyJwt(std::string_view token, const _vnPublicKey& key, LogBase& log);

enum class JwtPart { Header, Claims };
std::optional<std::string> getJwtPart(std::string_view token, JwtPart part, LogBase& log);

/// Checks "exp" and "nbf" where the token has them.
[[nodiscard]] bool isJwtTimeValid(std::string_view token, int64_t now, int leewaySeconds, LogBase& log);

}  // namespace vantrel
