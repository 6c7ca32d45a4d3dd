#include "archive/pe/exe_resource.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/log_base.h"
#include "fs/file_sys.h"

namespace vantrel {
namespace {

constexpr uint16_t kLanguageOfAddedData = 1;

class TreeParser {
public:
    TreeParser(ByteView file, size_t position, const ExeSectionTable& sections)
        : file_(file),
          tree_(file.subspan(position)),
          sections_(sections),
          entriesLeft_(std::min(tree_.size() / kEntrySize, kMostEntries)) {}

    bool parseDirectory(uint32_t offset, int depth, ExeResource& node) {
        ByteReader in = readerAt(offset);
        node.isDirectory = true;
        copyBytes(node.stamp.data(), in.bytes(node.stamp.size()));
        const size_t namedCount = in.u16le();
        const size_t count = namedCount + in.u16le();
        if (depth > kDeepestLevel || count > entriesLeft_) return false;
        entriesLeft_ -= count;
        for (size_t index = 0; index < count; ++index) {
            auto& children = index < namedCount ? node.namedChildren : node.idChildren;
            if (!parseEntry(in, depth, children.emplace_back())) return false;
        }
        return in.ok();
    }

private:
    static constexpr size_t kEntrySize = 8;
    // Directories can lead to each other, so a small file can describe an endless tree.
    static constexpr int kDeepestLevel = 32;
    static constexpr size_t kMostEntries = 1 << 20;

    ByteReader readerAt(uint32_t offset) const {
        ByteReader in(tree_);
        in.skip(offset & ~ExeResource::kIndirect);
        return in;
    }

    bool parseEntry(ByteReader& in, int depth, ExeResource& node) {
        const uint32_t key = in.u32le();
        const uint32_t target = in.u32le();
        if (!in.ok()) return false;
        if ((key & ExeResource::kIndirect) == 0) {
            node.id = static_cast<uint16_t>(key);
        } else if (!parseName(readerAt(key), node.name.emplace())) {
            return false;
        }
        return target & ExeResource::kIndirect ? parseDirectory(target, depth + 1, node)
                                               : parseLeaf(readerAt(target), node);
    }

    bool parseName(ByteReader in, std::u16string& name) {
        const size_t length = in.u16le();
        // Entries may share a name, but not so often that the names outgrow the file.
        nameUnits_ += length;
        if (nameUnits_ > file_.size()) return false;
        name.resize(length);
        for (char16_t& unit : name) unit = in.u16le();
        return in.ok();
    }

    bool parseLeaf(ByteReader in, ExeResource& node) const {
        const uint32_t rva = in.u32le();
        const uint32_t size = in.u32le();
        node.codePage = in.u32le();
        node.reserved = in.u32le();
        const ExeSection* section = sectionOfData(rva);
        if (!in.ok() || !section) return false;

        ByteReader data(file_);
        data.skip(section->filePosition(rva));
        node.borrowedData = data.bytes(size);
        return data.ok();
    }

    const ExeSection* sectionOfData(uint32_t rva) const {
        if (const auto index = findSection(sections_, rva)) return &sections_[*index];
        for (const ExeSection& section : sections_) {
            if (section.name.starts_with(kResourceSectionName)) return &section;
        }
        return nullptr;
    }

    ByteView file_;
    ByteView tree_;
    const ExeSectionTable& sections_;
    size_t entriesLeft_;
    size_t nameUnits_ = 0;
};

/// Resource compilers store names in capitals and order them by code unit, so '_' must sort after the letters.
std::u16string sortKey(const ExeResource& node) {
    std::u16string key = node.name.value_or(u"");
    for (char16_t& unit : key) {
        if (unit >= u'a' && unit <= u'z') unit = toUpperAscii(static_cast<char>(unit));
    }
    return key;
}

void sortChildren(ExeResource& node) {
    std::ranges::stable_sort(node.idChildren, {}, &ExeResource::id);
    std::ranges::stable_sort(node.namedChildren, {}, sortKey);
}

const ExeResource* firstIdChildOrSelf(const ExeResource& node) {
    return node.idChildren.empty() ? &node : &node.idChildren.front();
}

}  // namespace

std::optional<ExeResource> ExeResource::parseRoot(ByteView file, size_t position, const ExeSectionTable& sections,
                                                  LogBase& log) {
    ExeResource root;
    if (position > file.size() || !TreeParser(file, position, sections).parseDirectory(0, 0, root)) {
        return log.fail("The resource directory is damaged.");
    }
    return root;
}

bool ExeResource::addNamed(std::u16string_view newName, std::string_view path, LogBase& log) {
    if (newName.size() > UINT16_MAX) return log.fail("The resource name is too long.");
    const std::optional<uint64_t> size = FileSys::getFileSize64(path, log);
    if (!size || !FileSys::isFile(path)) {
        log.LogData("filename", path);
        return log.fail("Failed to find the file to embed.");
    }

    const auto found = std::ranges::find(idChildren, ResourceType::kRawData, &ExeResource::id);
    ExeResource& type = found != idChildren.end() ? *found : idChildren.emplace_back(directory(ResourceType::kRawData));
    if (!type.isDirectory || type.namedChildren.size() >= UINT16_MAX) return log.fail("No room for another resource.");

    ExeResource& entry = type.namedChildren.emplace_back(directory(0));
    entry.name = newName;
    entry.idChildren.push_back({.id = kLanguageOfAddedData, .dataFile = std::string(path), .dataFileSize = *size});
    sortChildren(type);
    sortChildren(*this);
    return true;
}

void ExeResource::removeNamed(std::u16string_view unwanted) {
    std::erase_if(namedChildren, [&](const ExeResource& child) { return child.name == unwanted; });
    for (ExeResource& child : namedChildren) child.removeNamed(unwanted);
    for (ExeResource& child : idChildren) child.removeNamed(unwanted);
}

const ExeResource* ExeResource::findNamed(std::u16string_view wanted) const {
    for (const ExeResource& child : namedChildren) {
        if (child.name == wanted && !child.idChildren.empty()) return firstIdChildOrSelf(child.idChildren.front());
    }
    for (const ExeResource& child : idChildren) {
        if (const ExeResource* found = child.findNamed(wanted)) return firstIdChildOrSelf(*found);
    }
    return nullptr;
}

void ExeResource::sortTree() {
    sortChildren(*this);
    for (ExeResource& child : namedChildren) child.sortTree();
    for (ExeResource& child : idChildren) child.sortTree();
}

}  // namespace vantrel
