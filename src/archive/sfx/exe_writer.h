// Writes the entries of a ZIP archive as a self-extractor: the runtime program, followed by the payload.
#pragma once

#include <string_view>

namespace vantrel {

class LogBase;
class ProgressMonitor;
class SfxConfig;
class ZipSystem;
class _vnOutput;

/// The payload is encrypted when the model asks for encryption of any kind. A failure may leave some bytes written.
[[nodiscard]] bool writeExeToOutput(ZipSystem& model, const SfxConfig& config, _vnOutput& output,
                                    ProgressMonitor& progress, LogBase& log);

/// The file can be run. One that exists is replaced only by a complete new one, and may be read by the entries.
[[nodiscard]] bool writeExeToFile(ZipSystem& model, const SfxConfig& config, std::string_view path,
                                  ProgressMonitor& progress, LogBase& log);

}  // namespace vantrel
