#pragma once

#include <optional>
#include <string>

#include "core/bytes.h"

namespace vantrel {

class DataBuffer;
class LogBase;

/// The bcrypt password hash, and the key derivation that OpenSSH builds on it.
class _vnBcrypt {
public:
    /// The prefix, the cost and 16 fresh random bytes, as salt text.
    static std::string genSalt(int cost, std::string_view prefix = "$2a$");
    /// The hash text. `saltText` may be a whole stored hash: a password is right when the result equals it.
    static std::optional<std::string> bcryptHash(std::string_view password, std::string_view saltText, LogBase& log);
    static std::optional<std::string> hashPassword(std::string_view password, int cost, std::string_view prefix,
                                                   LogBase& log);

    /// Replaces `out` by a key of 1 to 1024 bytes. Fails for an empty password or salt, or no rounds.
    [[nodiscard]] static bool bcryptPbkdf(ByteView password, ByteView salt, uint32_t rounds, size_t keySize,
                                          DataBuffer& out, LogBase& log);
};

}  // namespace vantrel
