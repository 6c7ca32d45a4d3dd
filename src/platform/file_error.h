#pragma once

#include <string>

namespace vantrel {

/// The class of a failed file operation. The numbers are the ones that logs show, the same on every system.
enum class FileErrorCode {
    none = 0,
    fileNotFound = 2,
    pathNotFound = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    other = 31,
    sharingViolation = 32,
    fileExists = 80,
    invalidParameter = 87,
    diskFull = 112,
    directoryNotEmpty = 145,
};

/// The outcome of a file operation: true when it failed.
class [[nodiscard]] FileError {
public:
    FileError() = default;

    /// Classifies an errno value.
    static FileError fromErrno(int number);
    /// The same for an operation on `path`, telling a missing file from a missing parent directory.
    static FileError fromErrno(int number, const std::string& path);
    /// Somebody else holds a lock on the file.
    static FileError locked();

    explicit operator bool() const { return code_ != FileErrorCode::none; }
    FileErrorCode code() const { return code_; }
    bool isNotFound() const { return code_ == FileErrorCode::fileNotFound || code_ == FileErrorCode::pathNotFound; }
    bool isDenied() const { return code_ == FileErrorCode::accessDenied || code_ == FileErrorCode::sharingViolation; }

    /// The system's description.
    std::string text() const;

private:
    FileError(FileErrorCode code, int number) : code_(code), number_(number) {}

    FileErrorCode code_ = FileErrorCode::none;
    int number_ = 0;
};

}  // namespace vantrel
