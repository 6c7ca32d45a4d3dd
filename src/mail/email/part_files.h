// Writing a part of an e-mail into a folder under a name that came from the message: the name is cut to its last
// component and cleaned, and a name that is taken gets a unique variant, created so that no other writer can take it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

/// Only what follows the last '/' or '\', with '|' and ':' made '_', tabs made blanks, and <>*?" removed. A name left
/// empty, "." or ".." gives an empty result.
std::string cleanPartFilename(std::string_view name);
/// The stem before the first '.', '_', four letters or digits at random, and the rest ("name.tmp" without a '.').
std::string uniqueVariantOf(std::string_view name);

struct SavedPartFile {
    std::string path;
    std::string name;        ///< the file name used, which may be a unique variant of the one asked for
    bool unchanged = false;  ///< an identical file was there already, and was only touched
};

struct PartSaveRules {
    bool overwrite = true;
    /// Without overwriting, an identical file already there counts as saved.
    bool acceptIdentical = false;
    std::string_view uniqueNameError = "Failed to get temporary filename for saving attached file.";
};

/// `folder` is trimmed, created when missing, and not used when empty, "." or "./". `name` must be clean.
std::optional<SavedPartFile> savePartFile(std::string_view folder, std::string_view name, ByteView content,
                                          const PartSaveRules& rules, LogBase& log);

}  // namespace vantrel
