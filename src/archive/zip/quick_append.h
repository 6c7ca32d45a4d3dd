// Adding entries to an archive file without rewriting those that it has.
#pragma once

#include <string_view>

namespace vantrel {

class LogBase;
class ProgressMonitor;
class ZipSystem;

/// Writes the model's entries over the file's central directory, then a directory that lists them before the old ones.
/// A failed write puts the old records back. Also false when an entry had to be left out; the others are then added.
[[nodiscard]] bool quickAppend(ZipSystem& model, std::string_view zipPath, ProgressMonitor& progress, LogBase& log);

}  // namespace vantrel
