// Writing TAR archives.
#pragma once

#include <optional>
#include <vector>

#include "archive/tar/tar_filter.h"
#include "platform/system_info.h"

namespace vantrel {

class LogBase;
class ProgressMonitor;
class StreamCodec;

/// They differ in how a path of more than 100 bytes is written.
enum class TarFormat { Gnu, Pax, Ustar };

/// What goes into an archive, and what its headers say.
struct TarContents {
    struct File {
        std::string path;
        /// Without one, the file's own name below dirPrefix.
        std::optional<std::string> pathInTar;
    };
    struct DirRoot {
        std::string path;
        std::string prefix;
    };

    std::vector<File> files;
    std::vector<DirRoot> dirRoots;
    std::string dirPrefix;
    TarFormat format = TarFormat::Gnu;
    int dirMode = 0755;
    int fileMode = 0644;
    int scriptFileMode = 0755;
    int userId = 1000;
    int groupId = 1000;
    std::string userName = getUserName();
    std::string groupName = getUserName();
};

/// Writes the archive, through `compressor` if there is one. Links, pipes and devices become empty files, and the
/// archive leaves itself out. A failure leaves an existing file as it was.
[[nodiscard]] bool writeTarFile(std::string_view path, const TarContents& contents, const TarFilter& filter,
                                StreamCodec* compressor, ProgressMonitor& progress, LogBase& log);

}  // namespace vantrel
