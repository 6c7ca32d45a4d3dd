// Extracting and listing TAR archives.
#pragma once

#include <set>

#include "archive/extracted_file.h"
#include "archive/tar/tar_filter.h"
#include "archive/tar/tar_reader.h"
#include "platform/file_status.h"

namespace vantrel {

class ProgressEvent;
class StreamCodec;

struct UntarSettings {
    std::string directory = ".";
    std::string charset = "utf-8";  ///< of the names in the archive
    bool noAbsolutePaths = true;
    bool discardPaths = false;
    bool suppressOutput = false;
    bool debugLog = false;
    int maxCount = 0;  ///< 0 for no limit
};

/// Writes members below a directory. Modes are not applied, and symbolic links and devices become empty files. A hard
/// link becomes a copy of its target when that is a file that the same extraction wrote, else an empty file too.
class TarExtractor final : public TarReader {
public:
    TarExtractor(UntarSettings settings, TarFilter filter, ProgressEvent& events);

    /// Extracts a compressed archive, logging one of the two texts when the decoder or the archive's end is at fault.
    [[nodiscard]] bool readThrough(StreamCodec& decoder, _vnDataSource& source, std::string_view decodingFailed,
                                   std::string_view endFailed, LogBase& log);
    /// The members that passed the filter.
    int count() const { return count_; }

    /// When set, receives an <entry> for each member.
    std::string* xmlEntries = nullptr;

private:
    void sawHeader(const TarBlock& block, const TarHeader& header, std::string_view extension) override;
    bool beginMember(const TarHeader& header, LogBase& log) override;
    bool endMember(const TarHeader& header, LogBase& log) override;
    bool createDirectory(const std::string& path, std::string_view relativePath, LogBase& log) const;
    bool createFile(const std::string& path, std::string_view relativePath, LogBase& log);
    bool copyLinkTarget(const TarHeader& header, std::string_view relativePath, LogBase& log);
    void noteWrittenFile();

    UntarSettings settings_;
    TarFilter filter_;
    ProgressEvent& events_;
    std::optional<ExtractedFile> file_;
    std::string filePath_;
    bool fileHasData_ = false;        ///< whether the open file gets bytes that the archive holds for it
    std::set<FileIdentity> written_;  ///< the files that hold such bytes, which a hard link may copy
    int count_ = 0;
};

/// The document around the <entry> elements.
std::string tarListingXml(std::string_view entries);

/// Lists every header as it stands, extensions included.
[[nodiscard]] bool listTar(_vnDataSource& source, std::string_view charset, std::string& xml, LogBase& log);

/// Appends the data of the first member whose path matches; an empty pattern matches any.
[[nodiscard]] bool untarFirstMatching(_vnDataSource& source, std::string_view pattern, bool caseSensitive,
                                      const UntarSettings& settings, DataBuffer& out, LogBase& log);

}  // namespace vantrel
