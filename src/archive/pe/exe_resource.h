// The resource tree of a PE image: types below the root, names below the types, and a leaf for each language.
#pragma once

#include <array>
#include <string>

#include "archive/pe/section_table.h"
#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

namespace ResourceType {
constexpr uint16_t kIcon = 3;
constexpr uint16_t kRawData = 10;
constexpr uint16_t kIconGroup = 14;
}  // namespace ResourceType

/// One node. Its operations are called on the root; for icons see archive/pe/icons.h.
struct ExeResource {
    /// Set in a directory entry whose first word leads to a name, or whose second word leads to a directory.
    static constexpr uint32_t kIndirect = 0x80000000;

    static ExeResource directory(uint16_t id) { return {.id = id, .isDirectory = true}; }

    /// Reads the tree that starts at `position` of the file. The leaves borrow their data from `file`.
    static std::optional<ExeResource> parseRoot(ByteView file, size_t position, const ExeSectionTable& sections,
                                                LogBase& log);

    /// Adds a raw-data resource whose bytes are read from the file when the section is written. It comes after any
    /// that has the same name.
    [[nodiscard]] bool addNamed(std::u16string_view name, std::string_view path, LogBase& log);
    /// These two compare names exactly, and look at every level.
    void removeNamed(std::u16string_view name);
    const ExeResource* findNamed(std::u16string_view name) const;

    /// Puts every directory in the order in which Windows searches it. Entries with equal keys keep theirs.
    void sortTree();

    /// The bytes of a leaf that does not come from a data file.
    ByteView data() const { return ownData.empty() ? borrowedData : ownData.view(); }
    uint64_t dataSize() const { return dataFile.empty() ? data().size() : dataFileSize; }

    uint16_t id = 0;
    std::optional<std::u16string> name;
    bool isDirectory = false;

    // Of a directory.
    std::array<uint8_t, 12> stamp{};  ///< characteristics, time and version
    std::vector<ExeResource> namedChildren;
    std::vector<ExeResource> idChildren;

    // Of a leaf.
    uint32_t codePage = 0;
    uint32_t reserved = 0;
    ByteView borrowedData;
    DataBuffer ownData;
    std::string dataFile;
    uint64_t dataFileSize = 0;
};

}  // namespace vantrel
