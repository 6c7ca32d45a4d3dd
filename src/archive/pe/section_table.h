// The section headers of a PE image, which map addresses in memory (RVAs) to positions in the file.
#pragma once

#include <optional>
#include <vector>

#include "core/byte_reader.h"

namespace vantrel {

struct ExeSection {
    static constexpr size_t kHeaderSize = 40;

    static ExeSection parse(ByteReader& in);
    /// Stores the sizes and places into a section header, and leaves its other fields alone.
    void storePlacement(uint8_t* header) const;

    bool contains(uint32_t rva) const { return rva >= virtualAddress && rva - virtualAddress < sizeInMemory(); }
    uint32_t sizeInMemory() const { return virtualSize != 0 ? virtualSize : sizeOfRawData; }
    /// Uninitialised data takes no room in the file.
    bool hasRawData() const { return pointerToRawData != 0 && sizeOfRawData != 0; }
    uint64_t endOfRawData() const { return uint64_t{pointerToRawData} + sizeOfRawData; }
    uint64_t filePosition(uint32_t rva) const { return uint64_t{pointerToRawData} + (rva - virtualAddress); }

    std::string_view name;
    uint32_t virtualSize = 0;
    uint32_t virtualAddress = 0;
    uint32_t sizeOfRawData = 0;
    uint32_t pointerToRawData = 0;
};

using ExeSectionTable = std::vector<ExeSection>;

inline constexpr std::string_view kResourceSectionName = ".rsrc";

/// The index of the first section that contains the address.
std::optional<size_t> findSection(const ExeSectionTable& sections, uint32_t rva);

constexpr uint64_t roundUp(uint64_t value, uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace vantrel
