#include "archive/tar/deb_package.h"

#include "core/data_buffer.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "fs/file_sys.h"
#include "text/time/sys_time.h"

namespace vantrel {
namespace {

/// The size field of a member holds ten decimal digits.
constexpr uint64_t kLargestMember = 9'999'999'999;

void appendArMember(DataBuffer& package, const std::string& name, ByteView data, int64_t time) {
    const std::pair<std::string, size_t> fields[] = {
        {name, 16}, {std::to_string(time), 12}, {"0", 6}, {"0", 6}, {"100644", 8}, {std::to_string(data.size()), 10},
    };
    for (const auto& [text, width] : fields) {
        package.append(text);
        package.appendCharN(' ', width - text.size());
    }
    package.append("`\n");
    package.append(data);
    if (data.size() % 2 != 0) package.appendChar('\n');
}

}  // namespace

bool createDebPackage(std::string_view controlPath, std::string_view dataPath, std::string_view debPath, LogBase& log) {
    const int64_t now = VantrelFileTime::now().seconds;
    DataBuffer package(asBytes("!<arch>\n"));
    const auto appendArchive = [&](const std::string& stem, std::string_view path) -> bool {
        const auto size = FileSys::getFileSize64(path, log);
        if (!size) return false;
        if (*size > kLargestMember) {
            log.LogData("filePath", path);
            return log.fail("The file is too large for a member of a package.");
        }
        DataBuffer archive;
        if (!loadFileUtf8(path, archive, log)) return false;
        appendArMember(package, stem + (path.ends_with(".xz") ? ".tar.xz" : ".tar.gz"), archive, now);
        return true;
    };
    appendArMember(package, "debian-binary", asBytes("2.0\n"), now);
    return appendArchive("control", controlPath) && appendArchive("data", dataPath) &&
           writeFileUtf8(debPath, package, log);
}

}  // namespace vantrel
