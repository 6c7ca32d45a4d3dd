// Lays a resource tree out as the section of a PE image.
#pragma once

#include "archive/pe/exe_resource.h"

namespace vantrel {

class _vnOutput;

/// The section holds the directory tables, the data entries, the names and the data, in that order. Each of the four
/// follows the tree depth first, named children before the others. The tree must not change while this lives.
class ResourceSection {
public:
    explicit ResourceSection(const ExeResource& root);

    uint64_t totalSize() const { return totalSize_; }

    /// Writes the section as it is to be loaded at `virtualAddress`, filled up to a multiple of `alignment`.
    [[nodiscard]] bool write(_vnOutput& output, uint32_t alignment, uint32_t virtualAddress, LogBase& log) const;

private:
    /// A node and where its parts lie, counted from the start of the section.
    struct Placed {
        const ExeResource* node;
        std::vector<size_t> children;
        uint64_t recordOffset = 0;  ///< of its directory table or its data entry
        uint64_t nameOffset = 0;
        uint64_t dataOffset = 0;
    };

    size_t collect(const ExeResource& node);
    void layOut();
    void appendDirectoryTable(const Placed& directory, DataBuffer& out) const;
    DataBuffer buildIndex(uint32_t virtualAddress) const;

    std::vector<Placed> nodes_;
    uint64_t totalSize_ = 0;
};

/// Writes `count` bytes of one value.
[[nodiscard]] bool writeFiller(_vnOutput& output, uint8_t byte, size_t count, LogBase& log);

}  // namespace vantrel
