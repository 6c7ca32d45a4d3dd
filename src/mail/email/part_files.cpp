#include "mail/email/part_files.h"

#include "core/bytes.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/vantrel_rand.h"
#include "crypto/hash/hash.h"
#include "fs/dir_auto_create.h"
#include "fs/file_sys.h"
#include "fs/untrusted_name.h"
#include "platform/native_file.h"
#include "text/time/sys_time.h"

namespace vantrel {
namespace {

constexpr int kUniqueNameTries = 201;

bool isCurrentFolder(std::string_view folder) {
    return folder.empty() || folder == "." || folder == "./";
}

bool sameContent(const std::string& path, ByteView content, LogBase& log) {
    const auto size = FileSys::getFileSize64(path, log);
    if (!size || *size != content.size()) return false;
    DataBuffer existing;
    if (!loadFileUtf8(path, existing, log)) return false;
    return equalBytes(_vnHash::hashBytes(existing.view(), HashId::Sha1).view(),
                      _vnHash::hashBytes(content, HashId::Sha1).view());
}

/// Creates the file only when no file of that name exists, so two writers never share a unique name.
enum class CreateResult { written, exists, failed };

CreateResult createNewFile(const std::string& path, ByteView content, LogBase& log) {
    NativeFile file;
    const FileError opened =
        file.open(path, {.access = FileAccessMode::write, .disposition = FileDisposition::createNew});
    if (opened) {
        if (opened.code() == FileErrorCode::fileExists) return CreateResult::exists;
        log.LogError(opened.text());
        return CreateResult::failed;
    }
    if (const FileError written = file.write(content)) {
        log.LogError(written.text());
        return CreateResult::failed;
    }
    if (const FileError closed = file.close()) {
        log.LogError(closed.text());
        return CreateResult::failed;
    }
    return CreateResult::written;
}

}  // namespace

std::string cleanPartFilename(std::string_view name) {
    std::string out;
    for (const char c : name) {
        switch (c) {
            case '|': out += '_'; break;
            case '<':
            case '>':
            case '*':
            case '?':
            case '"': break;
            case '\t': out += ' '; break;
            case '/':
            case '\\': out.clear(); break;
            case ':': out += '_'; break;
            case '\0':
            case '\r':
            case '\n': break;
            default: out += c;
        }
    }
    if (out == "." || out == "..") out.clear();
    return out;
}

std::string uniqueVariantOf(std::string_view name) {
    std::string base(name);
    if (base.find('.') == std::string::npos) base += ".tmp";
    const size_t dot = base.find('.');
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out = base.substr(0, dot) + "_";
    for (int i = 0; i < 4; ++i) out += kAlphabet[VantrelRand::randomInt(0, kAlphabet.size() - 1)];
    return out + base.substr(dot);
}

std::optional<SavedPartFile> savePartFile(std::string_view folder, std::string_view name, ByteView content,
                                          const PartSaveRules& rules, LogBase& log) {
    const std::string_view dir = trimmed(folder);
    if (!dir.empty() && !DirAutoCreate::ensureDir(dir, log)) {
        log.LogError("Directory does not exist and cannot be created.");
        log.LogData("directory", dir);
        return std::nullopt;
    }
    const std::string_view base = isCurrentFolder(dir) ? std::string_view(".") : dir;
    const auto pathOf = [&](std::string_view file) { return joinUntrustedName(base, file, log); };

    SavedPartFile saved{.name = std::string(name)};
    auto path = pathOf(saved.name);
    if (!path) return std::nullopt;
    if (!isCurrentFolder(dir)) log.LogData("combinedFilenameUtf8", *path);
    saved.path = *path;

    if (FileSys::fileExists(saved.path)) {
        if (rules.overwrite) {
            LogNull quiet;
            FileSys::deleteFile(saved.path, quiet);
        } else if (rules.acceptIdentical && sameContent(saved.path, content, log)) {
            log.LogInfo("File contents are same as file on disk.");
            const int64_t now = VantrelSysTime::getCurrentGmt().toUnixTime64();
            FileSys::setFileTimes(saved.path, now, now, log);
            saved.unchanged = true;
            return saved;
        } else {
            for (int attempt = 0; attempt < kUniqueNameTries; ++attempt) {
                const std::string candidate = uniqueVariantOf(name);
                path = pathOf(candidate);
                if (!path) return std::nullopt;
                const CreateResult result = createNewFile(*path, content, log);
                if (result == CreateResult::exists) continue;
                if (result == CreateResult::failed) {
                    log.LogError("Failed to write file");
                    return std::nullopt;
                }
                saved.name = candidate;
                saved.path = *path;
                log.LogData("uniqueFilenameUtf8", saved.path);
                log.LogData("savedUtf8", saved.path);
                return saved;
            }
            log.LogError(rules.uniqueNameError);
            return std::nullopt;
        }
    }
    if (!writeFileUtf8(saved.path, content, log)) {
        log.LogError("Failed to write file");
        return std::nullopt;
    }
    log.LogData("savedUtf8", saved.path);
    return saved;
}

}  // namespace vantrel
