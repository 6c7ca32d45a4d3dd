// Writes the local header and the compressed, perhaps encrypted, data of one new entry.
#pragma once

#include <string>

#include "archive/zip/zip_format.h"

namespace vantrel {

class ZipSystem;
class _vnDataSource;
struct ZipWriteJob;

/// What an entry asks for. Empty content, the name's extension and the encryption may overrule method and level.
struct ZipEntryPlan {
    std::string name;  ///< in UTF-8
    bool isDirectory;
    int method;
    int level;
    DosDateTime modified;
};

/// What the central directory needs to know afterwards.
struct ZipWriteInfo {
    zip::LocalHeader header;
    zip::EntryExtent extent;
    std::string storedName;   ///< in the archive's code page
    DataBuffer sharedFields;  ///< the extra fields that both headers hold
};

std::optional<ZipWriteInfo> writeEntryData(const ZipEntryPlan& plan, _vnDataSource& source, const ZipSystem& model,
                                           const ZipWriteJob& job);

}  // namespace vantrel
