/*
 * Lists or extracts TAR archives by way of three kinds of TarReader: one turns headers into XML,
 * one copies the first member that matches a pattern into a buffer, and TarExtractor writes
 * members to disk. The extractor's beginMember decides on a member and opens its file, the reader
 * sends the data there, and endMember commits it. Names from the archive go through relativePathOf
 * before they are tested or joined to the target directory. The identities of files written with
 * data are kept, since later hard links may copy only from those.
 */
#include "archive/tar/untar.h"

#include "compress/stream_codec.h"
#include "core/log_base.h"
#include "core/progress_event.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "fs/dir_auto_create.h"
#include "fs/io/file_source.h"
#include "fs/io/source_reading.h"
#include "fs/paths.h"
#include "fs/untrusted_name.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

/// The path that patterns are tested against, of a member's name or of the name that a hard link gives.
std::string relativePathOf(std::string_view name, const UntarSettings& settings) {
    // Decoded first: in some charsets a backslash is also the second byte of other characters.
    std::string path = textFromCharset(asBytes(name), settings.charset);
    // With a single kind of separator, the patterns and the search for ".." steps need to know
    // only one.
    replaceChar(path, '\\', '/');
    return settings.noAbsolutePaths ? std::string(trimmedLeft(path, "/")) : path;
}

bool hasParentStep(const std::string& path) {
    // The added slashes let one search find the step at the start, in the middle and at the end:
    // "..", "../a" and "a/.." match, while "a..b" does not.
    return containsSubstring('/' + path + '/', "/../");
}

// Overrides only sawHeader, so no output is ever set and the data of members is skipped.
class Lister final : public TarReader {
public:
    Lister(std::string_view charset, bool withRawHeaders) : charset_(charset), withRawHeaders_(withRawHeaders) {}

    std::string entries;

private:
    void sawHeader(const TarBlock& block, const TarHeader& header, std::string_view extension) override {
        if (withRawHeaders_) {
            std::string dump = TarHeader::rawHeaderToText(block);
            // "]]>" would end the CDATA section early, so its last character is written as a
            // quoted-printable code.
            replaceAllOccurances(dump, "]]>", "]]=3E");
            entries += "\t\t<qp><![CDATA[" + dump + "]]></qp>\r\n";
        }
        header.toXml(entries, extension, charset_);
    }

    std::string_view charset_;
    bool withRawHeaders_;
};

class FirstMatch final : public TarReader {
public:
    FirstMatch(std::string_view pattern, bool caseSensitive, const UntarSettings& settings, DataBuffer& out)
        : pattern_(pattern), caseSensitive_(caseSensitive), settings_(settings), output_(out) {}

    bool found = false;

private:
    bool beginMember(const TarHeader& header, LogBase& log) override {
        const std::string path = relativePathOf(header.filename, settings_);
        if (settings_.debugLog) log.LogData("entry", path);
        if (log.verbose()) log.LogData("entryFilepath", path);
        // An empty pattern takes the first member of a kind that can be extracted. A directory can
        // match too, and then yields no bytes.
        found = (header.isDirectory() || header.isStandardKind()) &&
                (pattern_.empty() || vnMatchesWildcard(path, pattern_, caseSensitive_));
        if (found) {
            log.LogData("extractingFilename", path);
            // What a directory holds (a GNU dumpdir's listing of names) is no file content.
            if (!header.isDirectory()) sendDataTo(output_);
        }
        return true;
    }

    bool endMember(const TarHeader&, LogBase&) override {
        // Stopping only here lets the member's data arrive in full. It also keeps found from being
        // overwritten by the next member.
        if (found) stop();
        return true;
    }

    std::string_view pattern_;
    bool caseSensitive_;
    const UntarSettings& settings_;
    OutputDataBuffer output_;
};

}  // namespace

TarExtractor::TarExtractor(UntarSettings settings, TarFilter filter, ProgressEvent& events)
    : settings_(std::move(settings)), filter_(std::move(filter)), events_(events) {}

// The decoder writes its output into this object, which is itself a sink. Only
// FinishStreamingUntar can tell whether the archive ended in the middle of a member, so it has to
// follow the decoding.
bool TarExtractor::readThrough(StreamCodec& decoder, _vnDataSource& source, std::string_view decodingFailed,
                               std::string_view endFailed, LogBase& log) {
    if (!runCodec(decoder, source, *this, log)) return log.fail(decodingFailed);
    return FinishStreamingUntar(log) || log.fail(endFailed);
}

void TarExtractor::sawHeader(const TarBlock&, const TarHeader& header, std::string_view) {
    // Extension headers are listed only while streaming, and without their data. The members
    // themselves are listed by beginMember.
    if (xmlEntries && isStreaming() && header.isExtension()) header.toXml(*xmlEntries, {}, settings_.charset);
}

bool TarExtractor::beginMember(const TarHeader& header, LogBase& log) {
    const LogContextExitor context(log, "file");
    // Listed before any test, so the XML also holds members that are skipped below.
    if (xmlEntries) header.toXml(*xmlEntries, {}, settings_.charset);
    std::string relativePath = relativePathOf(header.filename, settings_);
    // Comes before the test for "..", so with discardPaths a name such as "../a.txt" is judged as
    // "a.txt".
    if (settings_.discardPaths) stripDirectory(relativePath);
    if (settings_.debugLog && isStreaming()) log.LogData("entry", relativePath);

    // Returns true without setting an output: the reader drops the data and goes on with the next
    // member.
    const auto skip = [&] {
        if (settings_.debugLog) log.LogData("skipping", relativePath);
        return true;
    };
    if (hasParentStep(relativePath)) {
        log.LogError("Refusing a name that leads out of the target directory.");
        log.LogData("name", relativePath);
        return skip();
    }
    if (filter_.isExcludedByMatch(relativePath)) {
        if (log.verbose()) log.LogInfo("Skipping file because of match pattern.");
        return skip();
    }
    if (!header.isDirectory() && !header.isStandardKind()) {
        log.LogInfo("Skipping a member of a kind that is not extracted.");
        log.LogData("name", relativePath);
        log.LogData("typeflag", std::string_view(&header.typeflag, 1));
        return skip();
    }
    if (settings_.suppressOutput) {
        // Counted as if extracted, though nothing is written to disk.
        ++count_;
        return skip();
    }

    // A name that cannot be joined ends the whole extraction, unlike the names skipped above.
    const std::optional<std::string> path = joinUntrustedName(settings_.directory, relativePath, log);
    if (!path) return false;
    if (events_.TarAddFile(*path, header.isDirectory() ? 0 : header.size, header.isDirectory())) return skip();
    ++count_;
    if (header.isDirectory()) return createDirectory(*path, relativePath, log);
    if (!createFile(*path, relativePath, log)) return false;
    fileHasData_ = header.hasData();
    // A hard link has no data of its own in the archive, so its contents are copied now, while the
    // new file is open.
    return header.typeflag != TarHeader::kHardLink || copyLinkTarget(header, relativePath, log);
}

bool TarExtractor::endMember(const TarHeader& header, LogBase& log) {
    // Empty for directories and skipped members, which have nothing to commit.
    if (file_) {
        // Without an access time in the header, the modification time serves for both.
        const bool written = file_->commit(header.atime.value_or(header.mtime), header.mtime, log);
        file_.reset();
        if (!written) return log.fail("Failed to extract to file.");
        noteWrittenFile();
    }
    // Checked at the end of a member, so the last one counted is complete. A maxCount of 0 sets no
    // limit, and neither streaming nor suppressed output is limited.
    const bool limited = settings_.maxCount > 0 && !settings_.suppressOutput && !isStreaming();
    if (limited && count_ >= settings_.maxCount) {
        log.LogInfo("Reached untar maximum count");
        log.LogDataLong("UntarMaxCount", settings_.maxCount);
        stop();
    }
    return true;
}

bool TarExtractor::createDirectory(const std::string& path, std::string_view relativePath, LogBase& log) const {
    // With discardPaths files are written without their directories, so none are needed.
    if (settings_.discardPaths) return true;
    if (settings_.debugLog) log.LogData("dir", relativePath);
    if (log.verbose()) log.LogData("createDir", path);
    // The trailing separator keeps a blank at the end of the name from being trimmed.
    if (DirAutoCreate::ensureDir(joinPath(path, ""), log)) return true;
    log.LogError("Unable to create directory");
    log.LogData("dirPath", path);
    return false;
}

bool TarExtractor::createFile(const std::string& path, std::string_view relativePath, LogBase& log) {
    if (settings_.debugLog) log.LogData("file", relativePath);
    if (log.verbose()) log.LogData("outputFile", path);
    if (!DirAutoCreate::ensureFile(path, log)) {
        log.LogError("Failed to ensure directory exists.");
        log.LogData("filePath", path);
        return false;
    }
    // Kept for noteWrittenFile, which looks the file up again after the commit.
    filePath_ = path;
    if (!file_.emplace(path).open(log)) return log.fail("Failed to create OutputFile");
    file_->keepIfIncomplete();
    // The reader holds only a pointer to this output, so file_ has to live until endMember. By
    // then the reader has let go of it.
    sendDataTo(file_->output());
    return true;
}

/// The archive holds a hard link's data only at its target, under the name the link gives. That name is taken with the
/// rules of every member name, and the bytes are copied only from a file that this extraction wrote with data of the
/// archive, so that a link can neither read outside the folder nor copy a file that was there before.
bool TarExtractor::copyLinkTarget(const TarHeader& header, std::string_view relativePath, LogBase& log) {
    // Returns true, so a link without a usable target stays an empty file and the extraction goes
    // on.
    const auto leftEmpty = [&](std::string_view why) {
        log.LogInfo(why);
        log.LogData("name", relativePath);
        log.LogData("linkname", header.linkname);
        return true;
    };
    // Treated just like a member's name, discardPaths included, so it leads to the path where the
    // target was written.
    std::string target = relativePathOf(header.linkname, settings_);
    if (settings_.discardPaths) stripDirectory(target);
    if (hasParentStep(target)) {
        return leftEmpty("The target of the hard link is outside the directory; the link is left empty.");
    }
    const std::optional<std::string> path = joinUntrustedName(settings_.directory, target, log);
    FileStatus status;
    // The status is taken without following links, so a symbolic link at that path is not accepted
    // as a regular file.
    if (!path || os::queryStatus(*path, Links::noFollow, status) || !status.isRegular() ||
        !written_.contains(status.identity)) {
        return leftEmpty(
            "The target of the hard link is not a file that this extraction wrote before it; the link is left empty.");
    }
    _vnFileDataSource source;
    // The file at that path could have been replaced since the query, so the identity of the
    // opened file is compared again.
    if (!source.openDataSourceFile(*path, log) || source.status().identity != status.identity) {
        return leftEmpty("The target of the hard link could not be read; the link is left empty.");
    }
    // From here a failure ends the extraction, since part of the contents may already be written.
    if (!copyNToOutput(source, file_->output(), source.status().size, log)) {
        return log.fail("Failed to extract to file.");
    }
    // The copy now counts as a file with data, so a later hard link may name this one as its
    // target.
    fileHasData_ = true;
    return true;
}

/// Keeps track of which files hold data from the archive; a file written again without it holds none any more.
void TarExtractor::noteWrittenFile() {
    FileStatus status;
    if (os::queryStatus(filePath_, Links::noFollow, status)) return;
    if (fileHasData_) {
        written_.insert(status.identity);
    } else {
        // This happens when a later member of the same name comes without data, such as a hard
        // link that was left empty.
        written_.erase(status.identity);
    }
}

// The entries are inserted as they are and have to be well-formed XML already.
std::string tarListingXml(std::string_view entries) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<tar>\r\n" + std::string(entries) + "</tar>\r\n";
}

bool listTar(_vnDataSource& source, std::string_view charset, std::string& xml, LogBase& log) {
    Lister lister(charset, log.verbose());
    // On failure xml keeps its former value.
    if (!lister.read(source, log)) return false;
    xml = tarListingXml(lister.entries);
    return true;
}

bool untarFirstMatching(_vnDataSource& source, std::string_view pattern, bool caseSensitive,
                        const UntarSettings& settings, DataBuffer& out, LogBase& log) {
    if (!pattern.empty()) log.LogData("matchPattern", pattern);
    // The caller's buffer may already hold something; only what this call appended is removed on
    // failure.
    const size_t sizeBefore = out.size();
    FirstMatch reader(pattern, caseSensitive, settings, out);
    const bool complete = reader.read(source, log);
    if (!complete) out.truncate(sizeBefore);
    // Without a match the call fails even if the archive was read to its end. With one, the result
    // is that of the reading.
    return reader.found ? complete : log.fail("No match found to extract.");
}

}  // namespace vantrel
