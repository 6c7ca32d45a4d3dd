// The file that a member of an archive is extracted into.
#pragma once

#include <string>

#include "fs/temp_file.h"

namespace vantrel {

/// The archive chose the path, so what stands there gets more care than a caller's own file: a pipe or a device is
/// refused, and other names of a hard-linked file keep their content. Without commit(), a new file is gone again and
/// an existing one is as it was.
class ExtractedFile {
public:
    explicit ExtractedFile(std::string path) : path_(std::move(path)) {}
    ~ExtractedFile();

    [[nodiscard]] bool open(LogBase& log);
    const FileError& openError() const { return openError_; }
    bool isNew() const { return !created_.path().empty(); }

    _vnOutput& output() { return isNew() ? created_ : replacement_; }
    /// The times are seconds since 1970. Failing to set them is no failure.
    [[nodiscard]] bool commit(int64_t accessed, int64_t modified, LogBase& log);
    [[nodiscard]] bool commit(int64_t time, LogBase& log) { return commit(time, time, log); }
    /// A new file is to stay as far as it got.
    void keepIfIncomplete() { removeAtEnd_ = false; }

private:
    bool create(LogBase& log);
    bool mayBeWritten(LogBase& log);

    const std::string path_;
    OutputFile created_;
    ReplacementFile replacement_;
    FileError openError_;
    bool removeAtEnd_ = false;
};

}  // namespace vantrel
