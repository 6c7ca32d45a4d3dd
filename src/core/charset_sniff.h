// What bytes reveal about their own charset.
#pragma once

#include <optional>
#include <string_view>

#include "core/bytes.h"

namespace vantrel {

/// The code page of a byte-order mark (1200, 1201, 12000, 12001 or 65001). Without one, many zero bytes at odd or at
/// even positions are taken for UTF-16.
std::optional<int> detectBomCodePage(ByteView bytes);

/// Whether there are bytes, and every second one is zero.
bool isUtf16LeAscii(ByteView bytes);

/// The quoted value after the first "encoding" and the next '=', as in an XML declaration; empty when there is none.
std::string_view getXmlDeclEncoding(std::string_view text);

}  // namespace vantrel
