#include "fs/private_file.h"

#include "fs/file_sys.h"
#include "fs/paths.h"
#include "fs/temp_file.h"

namespace vantrel {

bool FileSys::writePrivateFile(std::string_view path, std::initializer_list<ByteView> pieces, LogBase& log) {
    TemporaryFile file;
    if (!file.create(removeFilenamePart(getFullPathname(path)), "new", log)) return false;
    for (const ByteView piece : pieces) {
        if (!file.writeBytes(piece, log)) return false;
    }
    if (!file.closeOutputFile(log) || !moveFileReplace(file.path(), path, log)) return false;
    file.keep();
    return true;
}

}  // namespace vantrel
