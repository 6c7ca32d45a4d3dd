// Uuencoding: a "begin" line with a file mode and name, lines of up to 45 bytes, and "end".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/data_buffer.h"

namespace vantrel::Uu {

constexpr std::string_view kDefaultMode = "644";
constexpr std::string_view kDefaultFilename = "file.dat";

struct Block {
    std::string mode;  ///< in octal
    std::string filename;
    DataBuffer data;
};

/// Appends a block, or nothing for no bytes. The defaults stand in for an empty mode or name.
void encode(ByteView bytes, std::string_view mode, std::string_view filename, std::string& out);

/// The block at the first line that begins with "begin ", in any case; nothing when there is none or it has no mode.
std::optional<Block> decodeBlock(std::string_view text);

/// Like decodeBlock, but the "begin" line must name a file. Unless `needsHeader`, the text may be bare data lines.
std::optional<Block> decode(std::string_view text, bool needsHeader);

/// Every block that lies in a longer text, such as a mail body.
std::vector<Block> decodeAllBlocks(std::string_view text);

}  // namespace vantrel::Uu
