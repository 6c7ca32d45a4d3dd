/*
 * Writes files and directory trees as a TAR archive into a replacement file that takes its final
 * place only on commit. writeTarFile picks the output, the file itself or a compressor in front of
 * it, and hands it to a TarWriter. forEachMember then names the members one after another, and for
 * each the writer checks the filter, reads the status, writes a header and copies the contents.
 * Each part is filled up to whole blocks of 512 bytes, which is what lets a reader find the next
 * header.
 */
#include "archive/tar/tar_writer.h"

#include <algorithm>
#include <functional>

#include "archive/tar/tar_header.h"
#include "compress/stream_codec.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_replace.h"
#include "fs/dir_tree.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"
#include "fs/io/output_filters.h"
#include "fs/io/source_reading.h"
#include "fs/paths.h"
#include "fs/temp_file.h"

namespace vantrel {
namespace {

// An empty prefix adds no slash, as a leading one would make the path absolute.
std::string below(std::string_view prefix, const std::string& path) {
    return prefix.empty() ? path : std::string(prefix) + '/' + path;
}

using MemberVisitor = std::function<bool(const std::string& localPath, const std::string& pathInTar)>;

/// Stops, and fails, when `visit` does.
bool forEachMember(const TarContents& contents, const MemberVisitor& visit, LogBase& log) {
    for (const auto& [path, pathInTar] : contents.files) {
        // Only a name that was given and is empty fails; a missing one compares unequal to "" and
        // falls back to the file's own name.
        if (pathInTar == "") return log.fail("pathInTar is empty.");
        if (!visit(path, pathInTar.value_or(below(contents.dirPrefix, getFilenamePart(path))))) return false;
    }
    for (const auto& [path, prefix] : contents.dirRoots) {
        const LogContextExitor context(log, "NextDirRoot");
        if (log.verbose()) log.LogData("dirRoot", path);
        // The walker would take a root that it cannot read for an empty one.
        if (!_vnFindFile().openDir(path, log)) {
            log.LogData("dirPath", path);
            return log.fail("Failed to read the directory.");
        }
        DirTreeWalker walker;
        walker.setBaseDir(path);
        for (walker.beginIterate(log); !walker.doneIterating(); walker.advancePosition(log)) {
            // dirPrefix is outermost: with dirPrefix "a", prefix "b" and the relative path "c/d"
            // the member is "a/b/c/d".
            const std::string pathInTar = below(contents.dirPrefix, below(prefix, walker.relativePath()));
            if (!visit(walker.fullPath(), pathInTar)) return false;
        }
    }
    return true;
}

// Walks the same members as the writing does and adds up file sizes, without headers or padding. A
// file whose size cannot be read counts as 0, and the result of the walk is ignored, because a
// failure will show when the archive is written. An abort leaves a partial sum.
int64_t calcTotalProgressForWrite(const TarContents& contents, const TarFilter& filter, LogBase& log) {
    LogNull quiet(log);
    uint64_t total = 0;
    forEachMember(
        contents,
        [&](const std::string& path, const std::string&) {
            if (!filter.isExcludedByMatch(path)) total += FileSys::getFileSize64(path, quiet).value_or(0);
            return !log.abortRequested();
        },
        quiet);
    return static_cast<int64_t>(total);
}

bool isScript(std::string_view path) {
    return path.ends_with(".sh") || path.ends_with(".csh") || path.ends_with(".bash") || path.ends_with(".bsh");
}

/// "<length> path=<path>\n", where the length counts its own digits.
std::string paxPathRecord(const std::string& path) {
    const std::string rest = " path=" + path + '\n';
    // Counting up settles the case where the length's own digits make it longer. A path of 991
    // bytes gives a rest of 998: three digits would make 1001, which has four, so the loop stops
    // at 1002.
    size_t length = rest.size();
    while (length != rest.size() + std::to_string(length).size()) ++length;
    return std::to_string(length) + rest;
}

// Needs a path of more than 100 bytes, which writeTarHeaderToOutput sees to; with a shorter one
// the subtraction below could wrap around.
bool splitUstarPath(TarHeader& header, LogBase& log) {
    const std::string& path = header.filename;
    // The first slash from here on leaves a name of at most 100 bytes and the shortest prefix that
    // allows it. In a path of 150 bytes the search starts at 49, where a slash would leave exactly
    // 100 bytes after it. Starting at 1 or later keeps the prefix from being empty, which would
    // lose a leading slash.
    const size_t slash = path.find('/', std::max<size_t>(path.size() - TarHeader::kMaxName - 1, 1));
    // Finding no slash gives npos, which is also greater than the maximum. A slash at the very end
    // is that of a directory and would leave an empty name.
    if (slash > TarHeader::kMaxPrefix || slash + 1 == path.size()) {
        log.LogError("Max lengths for ustar format are 100 bytes for the filename and 155 bytes for the prefix.");
        log.LogData("filePathTooLong", path);
        return false;
    }
    header.prefix = path.substr(0, slash);
    header.name = path.substr(slash + 1);
    return true;
}

// Passes what is written to it through the compressor into the target. It does not end the
// compressed stream; writeTarFile calls finish for that.
class CompressingOutput final : public _vnOutput {
public:
    CompressingOutput(StreamCodec& compressor, _vnOutput& target) : compressor_(compressor), target_(target) {}

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override { return compressor_.write(bytes, target_, log); }

    StreamCodec& compressor_;
    _vnOutput& target_;
};

class TarWriter {
public:
    TarWriter(const TarContents& contents, const TarFilter& filter, _vnOutput& output, ProgressMonitor& progress,
              LogBase& log)
        : contents_(contents), filter_(filter), output_(output), progress_(progress), log_(log) {}

    // Files are remembered by identity, not by path, so another spelling of the same path is
    // recognised too. A path that does not exist is ignored. Has to be called before
    // writeTarToOutput.
    void leaveOut(std::string_view path) {
        LogNull quiet;
        if (const auto status = FileSys::getFileStatus(path, quiet)) leftOut_.push_back(status->identity);
    }

    bool writeTarToOutput() {
        const LogContextExitor context(log_, "writeTarToOutput");
        const auto write = [this](const std::string& path, const std::string& pathInTar) {
            if (progress_.abortCheck(log_)) return bool(log_.fail("Write TAR to output aborted by application."));
            if (writeFileToOutput(path, pathInTar)) return true;
            log_.LogError("Failed to write file to output.");
            log_.LogData("fullFilePath", path);
            log_.LogData("relFilePath", pathInTar);
            return false;
        };
        // Two zero blocks end the archive. The flush comes last because output_ is buffered, and
        // bytes left in it would miss the compressor's finish or the commit.
        return forEachMember(contents_, write, log_) && writeZeros(kTarBlockSize) && writeZeros(kTarBlockSize) &&
               output_.flush(log_);
    }

private:
    bool writeFileToOutput(const std::string& path, const std::string& pathInTar) {
        const LogContextExitor context(log_, "writeFileToOutput");
        // The pattern is tested against the local path, not the path in the archive.
        if (filter_.isExcludedByMatch(path)) {
            if (log_.verbose()) log_.LogData("excludedByMatch", path);
            return true;
        }
        const std::optional<FileStatus> status = memberStatus(path);
        if (!status) return false;
        if (std::count(leftOut_.begin(), leftOut_.end(), status->identity) > 0) return true;
        // A true answer from the event leaves the member out, so it has to be asked before
        // anything of the member is written.
        if (progress_.events().TarAddFile(path, status->size, status->isDirectory())) return true;
        progress_.progressInfo("pathInTar", pathInTar);

        if (!writeTarHeaderToOutput(headerFor(pathInTar, *status))) return log_.fail("Failed to write TAR header.");
        return status->size == 0 || copyFile(path, status->size);
    }

    /// With the size that the member will have.
    std::optional<FileStatus> memberStatus(const std::string& path) {
        if (FileSys::getFileType(path, log_) != FileType::symbolicLink) {
            std::optional<FileStatus> status = FileSys::getFileStatus(path, log_);
            // A file system may report a size for a directory or a device. In the header it would
            // announce data that does not follow.
            if (status && !status->isRegular()) status->size = 0;
            return status;
        }
        LogNull quiet;  // the link may lead nowhere
        // A link takes the status of what it leads to, but no contents. One that leads nowhere
        // gets a default status instead of ending the archive.
        FileStatus status = FileSys::getFileStatus(path, quiet).value_or(FileStatus());
        status.size = 0;
        return status;
    }

    TarHeader headerFor(std::string path, const FileStatus& status) const {
        replaceChar(path, '\\', '/');
        // The slash is added before the length is checked, so it counts towards the 100 bytes of
        // the name.
        if (status.isDirectory() && !path.ends_with('/')) path += '/';
        const int fileMode = isScript(path) ? contents_.scriptFileMode : contents_.fileMode;
        TarHeader header{.filename = path,
                         .name = path,
                         .uname = contents_.userName,
                         .gname = contents_.groupName,
                         .mode = status.isDirectory() ? contents_.dirMode : fileMode,
                         .uid = contents_.userId,
                         .gid = contents_.groupId,
                         .mtime = status.modified,
                         .size = status.size,
                         .typeflag = status.isDirectory() ? TarHeader::kDirectory : TarHeader::kFile};
        header.setMagic(contents_.format == TarFormat::Gnu);
        return header;
    }

    // Takes a copy, because placing a long path may change name and prefix. An extension member
    // has to come directly before the header it extends, so it is written first.
    bool writeTarHeaderToOutput(TarHeader header) {
        if (log_.verbose()) log_.LogData("filePathInTar", header.filename);
        return (header.filename.size() <= TarHeader::kMaxName || placeLongPath(header)) &&
               output_.writeBytes(header.toBlock(), log_);
    }

    bool placeLongPath(TarHeader& header) {
        if (contents_.format == TarFormat::Pax) return writePaxPathHeader(header);
        // A ustar path of more than 255 bytes cannot be split and gets a GNU long name member
        // instead.
        const bool maySplit = header.filename.size() <= TarHeader::kMaxName + TarHeader::kMaxPrefix;
        return contents_.format == TarFormat::Ustar && maySplit ? splitUstarPath(header, log_)
                                                                : writeGnuLongLinkHeader(header);
    }

    // Works on its own copy of the header, so the type, size and cleared names set here do not
    // reach the member that follows.
    bool writePaxPathHeader(TarHeader header) {
        if (log_.verbose()) log_.LogInfo("Writing PAX header..");
        header.mode = header.isDirectory() ? contents_.dirMode : contents_.fileMode;
        header.typeflag = TarHeader::kPaxRecords;
        header.uname.clear();
        header.gname.clear();
        return writeExtension(header, paxPathRecord(header.filename));
    }

    bool writeGnuLongLinkHeader(const TarHeader& member) {
        if (log_.verbose()) log_.LogInfo("Writing LongLink header..");
        TarHeader header{
            .name = "././@LongLink", .uname = member.uname, .gname = member.gname, .typeflag = TarHeader::kGnuLongName};
        header.setMagic(true);
        // The closing zero byte is part of the data: a path of 150 bytes gives a size of 151,
        // followed by 361 bytes of padding.
        return writeExtension(header, member.filename + '\0');
    }

    bool writeExtension(TarHeader& header, std::string_view data) {
        // The size has to be set before toBlock puts it into the header.
        header.size = data.size();
        return output_.writeBytes(header.toBlock(), log_) && output_.writeBytes(asBytes(data), log_) &&
               writeZeros(tarPadding(data.size()));
    }

    /// Exactly the size that the header gave, however the file has changed since.
    bool copyFile(const std::string& path, uint64_t size) {
        _vnFileDataSource source;
        if (!source.openDataSourceFile(path, log_)) {
            log_.LogError("Failed to open source file for TAR archive.");
            log_.LogData("fullPath", path);
            return false;
        }
        source.countProgress(&progress_);
        // Copying more or fewer bytes than the header announced would put the next header where no
        // reader looks for it.
        if (!copyNToOutput(source, output_, size, log_)) return log_.fail("Failed to copy file contents to TAR.");
        return writeZeros(tarPadding(size));
    }

    // At most one block at a time, since the zeros are taken from a single static block.
    bool writeZeros(size_t count) {
        static constexpr TarBlock kZeros{};
        return output_.writeBytes(ByteView(kZeros).first(count), log_);
    }

    const TarContents& contents_;
    const TarFilter& filter_;
    BufferedOutput output_;
    ProgressMonitor& progress_;
    LogBase& log_;
    std::vector<FileIdentity> leftOut_;
};

}  // namespace

bool writeTarFile(std::string_view path, const TarContents& contents, const TarFilter& filter, StreamCodec* compressor,
                  ProgressMonitor& progress, LogBase& log) {
    // The total costs an extra walk through all directories, so it is worked out only if somebody
    // receives the progress.
    if (progress.hasSink()) progress.progressReset(calcTotalProgressForWrite(contents, filter, log), log);
    ReplacementFile file;
    if (!file.open(path, log)) return false;
    const auto writeTo = [&](_vnOutput& output) {
        TarWriter writer(contents, filter, output, progress, log);
        // Both the file at the final path and the one being written may lie in an archived
        // directory. This comes after open, as a file has to exist to have an identity.
        writer.leaveOut(path);
        writer.leaveOut(file.path());
        return writer.writeTarToOutput();
    };
    if (!compressor) return writeTo(file) && file.commit(log);

    CompressingOutput compressed(*compressor, file);
    // By now the writer has flushed its buffer into the compressor, so finish can write the end of
    // the compressed stream.
    if (!writeTo(compressed) || !compressor->finish(file, log)) return false;
    log.LogDataLong("originalDataSize", compressed.totalWritten());
    return file.commit(log);
}

}  // namespace vantrel
