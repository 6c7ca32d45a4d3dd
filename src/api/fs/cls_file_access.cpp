#include "api/fs/cls_file_access.h"

#include "api/text/cls_date_time.h"
#include "core/file_io.h"
#include "frame/method_frame.h"
#include "fs/dir_auto_create.h"
#include "fs/file_deletion.h"
#include "fs/file_sys.h"
#include "fs/fileaccess/file_parts.h"
#include "fs/fileaccess/replace_strings.h"
#include "fs/fileaccess/shell_link.h"
#include "fs/paths.h"
#include "fs/temp_file.h"
#include "platform/system_info.h"
#include "text/charset/named_encodings.h"
#include "text/charset/text_conversion.h"
#include "text/charset/text_files.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr auto kVersionOnly = MethodFrame::Header::VersionOnly;

enum WhichTime { kModified = 0, kAccessed = 1, kCreated = 2 };

Ref<ClsDateTime> fileTime(std::string_view path, int which, LogBase& log) {
    const std::optional<FileStatus> status = FileSys::getFileStatus(path, log);
    if (!status) return nullptr;
    int64_t time = status->modified;
    if (which == kAccessed) time = status->accessed;
    if (which == kCreated) time = status->created;
    return makeRef<ClsDateTime>(VantrelSysTime::fromUnixTime(time));
}

/// Hands over a text result; false when there is none.
bool deliver(std::optional<std::string> text, std::string& out) {
    if (text) out = std::move(*text);
    return text.has_value();
}

}  // namespace

std::string ClsFileAccess::get_CurrentDir() const {
    return currentDirectory();
}

bool ClsFileAccess::ReadEntireFile(std::string_view path, DataBuffer& out) {
    MethodFrame call(*this, "ReadEntireFile");
    return loadFileUtf8(path, out, call.log());
}

bool ClsFileAccess::ReadEntireTextFile(std::string_view path, std::string_view charset, std::string& out) {
    MethodFrame call(*this, "ReadEntireTextFile");
    DataBuffer bytes;
    if (!loadFileUtf8(path, bytes, call.log())) return call.finish(false);
    const bool converted = appendFromEncoding(out, bytes, charset) ||
                           checkCanConvert(charsetNameToCodePage(charset), kCodePageUtf8, call.log());
    return call.finish(converted);
}

bool ClsFileAccess::ReadBinaryToEncoded(std::string_view path, std::string_view encoding, std::string& out) {
    MethodFrame call(*this, "ReadBinaryToEncoded");
    DataBuffer bytes;
    if (!loadFileUtf8(path, bytes, call.log())) return call.finish(false);
    call.log().LogDataLong("fileSize", bytes.size());
    if (encodeBytesByName(encoding, bytes, out)) return call.finish(true);
    call.log().LogData("encoding", encoding);
    return call.fail("Unknown encoding.");
}

bool ClsFileAccess::WriteEntireFile(std::string_view path, ByteView bytes) {
    MethodFrame call(*this, "WriteEntireFile");
    return writeFileUtf8(path, bytes, call.log());
}

bool ClsFileAccess::WriteEntireTextFile(std::string_view path, std::string_view text, std::string_view charset,
                                        bool includePreamble) {
    MethodFrame call(*this, "WriteEntireTextFile");
    LogBase& log = call.log();
    log.LogData("filename", path);
    log.LogData("charset", charset);
    log.LogDataLong("includePreamble", includePreamble ? 1 : 0);
    const std::optional<DataBuffer> bytes = textAsFileBytes(text, charset, includePreamble, log);
    if (!bytes) return false;
    log.LogDataLong("numOutputBytes", bytes->size());
    return writeFileUtf8(path, *bytes, log);
}

int ClsFileAccess::ReplaceStrings(std::string_view path, std::string_view charset, std::string_view existing,
                                  std::string_view replacement) {
    MethodFrame call(*this, "ReplaceStrings");
    const std::optional<size_t> count = replaceStringsInFile(path, charset, existing, replacement, call.log());
    const int result = count ? static_cast<int>(std::min<size_t>(*count, INT32_MAX)) : -1;
    call.log().LogDataLong("n", result);
    call.finish(count.has_value());
    return result;
}

bool ClsFileAccess::SplitFile(std::string_view path, std::string_view prefix, std::string_view extension, int partSize,
                              std::string_view directory) {
    MethodFrame call(*this, "SplitFile");
    LogBase& log = call.log();
    log.LogData("path", path);
    log.LogData("prefix", prefix);
    log.LogData("extension", extension);
    log.LogDataLong("partSize", partSize);
    return call.finish(splitFile(path, {directory, prefix, extension}, partSize, log));
}

bool ClsFileAccess::ReassembleFile(std::string_view directory, std::string_view prefix, std::string_view extension,
                                   std::string_view path) {
    MethodFrame call(*this, "ReassembleFile");
    LogBase& log = call.log();
    log.LogData("srcDirPath", directory);
    log.LogData("prefix", prefix);
    log.LogData("splitExtension", extension);
    log.LogData("outFilePath", path);
    return call.finish(reassembleFile({directory, prefix, extension}, path, log));
}

bool ClsFileAccess::FileExists(std::string_view path) {
    MethodFrame call(*this, "FileExists", kVersionOnly);
    LogBase& log = call.log();
    const Existence existence = FileSys::checkExistence(path, log);
    if (log.verbose()) {
        log.LogData("path", path);
        log.LogDataLong("retval", existence != Existence::missing ? 1 : 0);
        log.LogDataLong("unableToCheck", existence == Existence::unknown ? 1 : 0);
    }
    return existence != Existence::missing;
}

int ClsFileAccess::FileExists3(std::string_view path) {
    MethodFrame call(*this, "FileExists3", kVersionOnly);
    call.log().LogData("path", path);
    const auto answer = static_cast<int>(FileSys::checkExistence(path, call.log()));
    call.log().LogDataLong("retval", answer);
    return answer;
}

int ClsFileAccess::FileSize(std::string_view path) {
    MethodFrame call(*this, "FileSize", kVersionOnly);
    return static_cast<int>(FileSys::getFileSize64(path, call.log()).value_or(0));
}

int64_t ClsFileAccess::FileSize64(std::string_view path) {
    MethodFrame call(*this, "FileSize64", kVersionOnly);
    return static_cast<int64_t>(FileSys::getFileSize64(path, call.log()).value_or(0));
}

bool ClsFileAccess::FileSizeStr(std::string_view path, std::string& out) {
    MethodFrame call(*this, "FileSizeStr", kVersionOnly);
    const std::optional<uint64_t> size = FileSys::getFileSize64(path, call.log());
    if (size) out = std::to_string(*size);
    return size.has_value();
}

int ClsFileAccess::FileType(std::string_view path) {
    MethodFrame call(*this, "FileType", kVersionOnly);
    return static_cast<int>(fileTypeWithShortcuts(path, call.log()));
}

bool ClsFileAccess::FileContentsEqual(std::string_view firstPath, std::string_view secondPath) {
    MethodFrame call(*this, "FileContentsEqual");
    call.log().LogData("path1", firstPath);
    call.log().LogData("path2", secondPath);
    return fileContentsEqual(firstPath, secondPath, call.log());
}

Ref<ClsDateTime> ClsFileAccess::GetFileTime(std::string_view path, int which) {
    MethodFrame call(*this, "GetFileTime");
    return call.finish(fileTime(path, which, call.log()));
}

Ref<ClsDateTime> ClsFileAccess::GetLastModified(std::string_view path) {
    MethodFrame call(*this, "GetLastModified");
    return call.finish(fileTime(path, kModified, call.log()));
}

bool ClsFileAccess::GetTempFilename(std::string_view directory, std::string_view prefix, std::string& out) {
    MethodFrame call(*this, "GetTempFilename", kVersionOnly);
    return deliver(FileSys::getTempFilename(directory, prefix, call.log()), out);
}

bool ClsFileAccess::SymlinkTarget(std::string_view path, std::string& out) {
    MethodFrame call(*this, "SymlinkTarget", kVersionOnly);
    return deliver(linkTarget(path, call.log()), out);
}

bool ClsFileAccess::FileCopy(std::string_view existingPath, std::string_view newPath, bool failIfExists) {
    MethodFrame call(*this, "FileCopy", kVersionOnly);
    LogBase& log = call.log();
    log.LogData("FromFile", existingPath);
    log.LogData("ToFile", newPath);
    return FileSys::copyFile(existingPath, newPath, failIfExists, log) || log.fail("Failed to copy file");
}

bool ClsFileAccess::FileRename(std::string_view existingPath, std::string_view newPath) {
    MethodFrame call(*this, "FileRename", kVersionOnly);
    return FileSys::moveFile(existingPath, newPath, call.log());
}

bool ClsFileAccess::FileDelete(std::string_view path) {
    MethodFrame call(*this, "FileDelete", kVersionOnly);
    return FileSys::deleteFile(path, call.log());
}

bool ClsFileAccess::SetFileTimes(std::string_view path, ClsDateTime& created, ClsDateTime& accessed,
                                 ClsDateTime& modified) {
    MethodFrame call(*this, "SetFileTimes");
    LogBase& log = call.log();
    log.LogData("path", path);
    logSysTime(log, "createTime", created.time);
    logSysTime(log, "lastAccessTime", accessed.time);
    logSysTime(log, "lastModTime", modified.time);
    return call.finish(FileSys::setFileTimes(path, accessed.time.toUnixTime64(), modified.time.toUnixTime64(), log));
}

bool ClsFileAccess::SetLastModified(std::string_view path, ClsDateTime& modified) {
    MethodFrame call(*this, "SetLastModified");
    call.log().LogData("path", path);
    logSysTime(call.log(), "lastModifiedTime", modified.time);
    return call.finish(FileSys::setFileTime(path, modified.time.toUnixTime64(), call.log()));
}

bool ClsFileAccess::SymlinkCreate(std::string_view targetPath, std::string_view linkPath) {
    MethodFrame call(*this, "SymlinkCreate", kVersionOnly);
    return FileSys::createSymbolicLink(targetPath, linkPath, call.log());
}

std::string ClsFileAccess::GetFileName(std::string_view path) {
    const MethodFrame call(*this, "GetFileName", kVersionOnly);
    return getFilenamePart(path);
}

std::string ClsFileAccess::GetDirectoryName(std::string_view path) {
    const MethodFrame call(*this, "GetDirectoryName", kVersionOnly);
    return FileSys::removeFilenamePart(path);
}

std::string ClsFileAccess::GetExtension(std::string_view path) {
    const MethodFrame call(*this, "GetExtension", kVersionOnly);
    const std::string name = getFilenamePart(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot);
}

std::string ClsFileAccess::GetFileNameWithoutExtension(std::string_view path) {
    const MethodFrame call(*this, "GetFileNameWithoutExtension", kVersionOnly);
    const std::string name = getFilenamePart(path);
    return name.substr(0, name.rfind('.'));
}

bool ClsFileAccess::SetCurrentDir(std::string_view path) {
    return FileSys::setCurrentDirectory(path);
}

bool ClsFileAccess::DirCreate(std::string_view path) {
    MethodFrame call(*this, "DirCreate", kVersionOnly);
    return FileSys::createDir(path, call.log());
}

bool ClsFileAccess::DirEnsureExists(std::string_view path) {
    MethodFrame call(*this, "DirEnsureExists", kVersionOnly);
    if (call.log().verbose()) call.log().LogData("dirPath", path);
    return call.finish(DirAutoCreate::ensureDir(path, call.log()));
}

bool ClsFileAccess::DirAutoCreate(std::string_view filePath) {
    MethodFrame call(*this, "DirAutoCreate", kVersionOnly);
    return call.finish(DirAutoCreate::ensureFile(filePath, call.log()));
}

bool ClsFileAccess::DirDelete(std::string_view path) {
    MethodFrame call(*this, "DirDelete", kVersionOnly);
    return FileSys::removeDirectory(path, call.log());
}

bool ClsFileAccess::TreeDelete(std::string_view path) {
    MethodFrame call(*this, "TreeDelete");
    return call.finish(FileSys::deleteTree(path, call.log()));
}

}  // namespace vantrel
