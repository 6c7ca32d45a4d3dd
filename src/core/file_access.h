// What every user of a NativeFile shares: waiting for a locked file, and the log lines of a failure.
#pragma once

#include <string>

#include "platform/native_file.h"

namespace vantrel {

class LogBase;

/// Opens the file, trying again for a moment while somebody else has it locked.
FileError openPatiently(NativeFile& file, const std::string& path, const OpenOptions& options);
/// The same, first making a read-only file writable when that is what stops an open for writing.
FileError openUnprotecting(NativeFile& file, const std::string& path, const OpenOptions& options);
void logOpenFailure(const std::string& path, const FileError& error, LogBase& log);

/// Logs the error, if there is one; true when there is none.
bool succeeded(const FileError& error, LogBase& log);

}  // namespace vantrel
