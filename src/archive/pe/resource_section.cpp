#include "archive/pe/resource_section.h"

#include "core/log_base.h"
#include "core/output.h"
#include "fs/io/file_source.h"
#include "fs/io/source_reading.h"

namespace vantrel {
namespace {

constexpr size_t kDirectoryHeaderSize = 16;
constexpr size_t kDirectoryEntrySize = 8;
constexpr size_t kDataEntrySize = 16;
constexpr uint32_t kDataAlignment = 8;
constexpr uint8_t kSectionFiller = 0x58;

bool writeData(const ExeResource& leaf, _vnOutput& output, LogBase& log) {
    if (leaf.dataFile.empty()) return output.writeBytes(leaf.data(), log);
    _vnFileDataSource file;
    return file.openDataSourceFile(leaf.dataFile, log) && copyNToOutput(file, output, leaf.dataFileSize, log);
}

}  // namespace

bool writeFiller(_vnOutput& output, uint8_t byte, size_t count, LogBase& log) {
    DataBuffer filler;
    filler.appendCharN(byte, count);
    return output.writeBytes(filler, log);
}

ResourceSection::ResourceSection(const ExeResource& root) {
    collect(root);
    layOut();
}

size_t ResourceSection::collect(const ExeResource& node) {
    const size_t index = nodes_.size();
    nodes_.push_back({&node});
    for (const auto* children : {&node.namedChildren, &node.idChildren}) {
        for (const ExeResource& child : *children) {
            const size_t childIndex = collect(child);
            nodes_[index].children.push_back(childIndex);
        }
    }
    return index;
}

void ResourceSection::layOut() {
    const auto take = [this](uint64_t size) { return std::exchange(totalSize_, totalSize_ + size); };
    for (Placed& placed : nodes_) {
        if (!placed.node->isDirectory) continue;
        placed.recordOffset = take(kDirectoryHeaderSize + kDirectoryEntrySize * placed.children.size());
    }
    for (Placed& placed : nodes_) {
        if (!placed.node->isDirectory) placed.recordOffset = take(kDataEntrySize);
    }
    for (Placed& placed : nodes_) {
        if (placed.node->name) placed.nameOffset = take(sizeof(char16_t) * (1 + placed.node->name->size()));
    }
    for (Placed& placed : nodes_) {
        if (placed.node->isDirectory) continue;
        placed.dataOffset = take(placed.node->dataSize());
        totalSize_ = roundUp(totalSize_, kDataAlignment);
    }
}

void ResourceSection::appendDirectoryTable(const Placed& directory, DataBuffer& out) const {
    out.append(directory.node->stamp);
    out.appendUint16_le(directory.node->namedChildren.size());
    out.appendUint16_le(directory.node->idChildren.size());
    for (const size_t index : directory.children) {
        const Placed& child = nodes_[index];
        out.appendUint32_le(child.node->name ? child.nameOffset | ExeResource::kIndirect : child.node->id);
        out.appendUint32_le(child.recordOffset | (child.node->isDirectory ? ExeResource::kIndirect : 0));
    }
}

/// All that comes before the data.
DataBuffer ResourceSection::buildIndex(uint32_t virtualAddress) const {
    DataBuffer index, dataEntries, names;
    for (const Placed& placed : nodes_) {
        const ExeResource& node = *placed.node;
        if (node.isDirectory) {
            appendDirectoryTable(placed, index);
        } else {
            dataEntries.appendUint32_le(virtualAddress + placed.dataOffset);
            dataEntries.appendUint32_le(node.dataSize());
            dataEntries.appendUint32_le(node.codePage);
            dataEntries.appendUint32_le(node.reserved);
        }
        if (node.name) {
            names.appendUint16_le(node.name->size());
            for (const char16_t unit : *node.name) names.appendUint16_le(unit);
        }
    }
    index.append(dataEntries);
    index.append(names);
    return index;
}

bool ResourceSection::write(_vnOutput& output, uint32_t alignment, uint32_t virtualAddress, LogBase& log) const {
    if (!output.writeBytes(buildIndex(virtualAddress), log)) return false;
    for (const Placed& placed : nodes_) {
        if (placed.node->isDirectory) continue;
        const uint64_t end = placed.dataOffset + placed.node->dataSize();
        if (!writeData(*placed.node, output, log) || !writeFiller(output, 0, roundUp(end, kDataAlignment) - end, log)) {
            return false;
        }
    }
    return writeFiller(output, kSectionFiller, roundUp(totalSize_, alignment) - totalSize_, log);
}

}  // namespace vantrel
