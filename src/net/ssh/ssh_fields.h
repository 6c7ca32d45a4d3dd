// Fields of SSH messages that have a structure of their own. The basic types are in crypto/keys/ssh_message.h.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/data_buffer.h"

namespace vantrel {

/// Ignores case.
bool nameListContains(std::string_view name, std::span<const std::string_view> names);

/// The two parts of "|old|new|", which asks for a change of password.
std::optional<std::pair<std::string_view, std::string_view>> splitPipePair(std::string_view text);

struct TtyMode {
    std::string name;
    uint32_t value = 0;
};

/// Whether it is a mnemonic of RFC 4254 section 8, in any case.
bool isTtyModeName(std::string_view name);
/// The terminal modes of a "pty-req". Unknown names are left out.
DataBuffer encodeTtyModes(std::span<const TtyMode> modes);

}  // namespace vantrel
