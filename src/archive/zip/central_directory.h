// Finding the central directory of an archive, and making an entry of each of its headers.
#pragma once

#include <string>

#include "archive/zip/zip_format.h"

namespace vantrel {

class MemoryData;
class ZipSystem;

/// The records at the end of an archive.
struct ZipEndRecords {
    zip::DirectoryExtent directory;
    zip::EndRecord end;
    uint64_t endOffset = 0;
    std::string comment;  ///< as stored
    bool hasLocator = false;
    std::optional<zip::Zip64EndRecord> zip64;
    uint64_t zip64Offset = 0;
};

std::optional<ZipEndRecords> getCentralDirLocations(MemoryData& image, LogBase& log);

/// After a failure, the entries before the bad header are in the model.
[[nodiscard]] bool loadCentralDirectory(const zip::DirectoryExtent& directory, MemoryData& image, ZipSystem& model,
                                        LogBase& log);

/// Leaves out every entry, from `firstIndex` on, whose stored data overlaps that of an entry before it in the file:
/// an archive that stores one data twice is malformed. The number left out.
size_t dropOverlappingEntries(ZipSystem& model, size_t firstIndex, LogBase& log);

}  // namespace vantrel
