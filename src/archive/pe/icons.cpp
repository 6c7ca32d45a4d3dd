#include "archive/pe/icons.h"

#include <algorithm>
#include <set>

#include "core/file_io.h"
#include "core/log_base.h"

namespace vantrel {
namespace {

constexpr uint16_t kFirstGroupId = 201;
constexpr uint16_t kUsEnglish = 1033;
constexpr uint16_t kTypeIcon = 1;
constexpr size_t kCountOffset = 4;
/// An entry of a file and an entry of a group begin alike. Then the one has an offset, and the other an id.
constexpr size_t kDescriptionSize = 12;
constexpr size_t kReservedByteOffset = 3;
constexpr size_t kImageSizeOffset = 8;

struct IconImage {
    ByteView description;
    ByteView bytes;
};

struct IconInExe {
    uint16_t id;
    ByteView bytes;
};

std::optional<std::vector<IconImage>> parseIconFile(ByteView file) {
    ByteReader in(file);
    in.skip(kCountOffset);
    std::vector<IconImage> images(in.u16le());
    for (IconImage& image : images) {
        image.description = in.bytes(kDescriptionSize);
        const uint32_t offset = in.u32le();
        if (!in.ok()) break;
        if (offset >= file.size()) continue;
        ByteReader data(file.subspan(offset));
        image.bytes = data.bytes(loadLe32(&image.description[kImageSizeOffset]));
        if (!data.ok()) return std::nullopt;
    }
    return in.ok() ? std::optional(std::move(images)) : std::nullopt;
}

bool hasGroup(const ExeResource& root, size_t index) {
    const auto holdsOne = [index](const std::vector<ExeResource>& groups) {
        return index < groups.size() && !groups[index].idChildren.empty();
    };
    return std::ranges::any_of(root.idChildren, [&](const ExeResource& type) {
        return type.id == ResourceType::kIconGroup && (holdsOne(type.idChildren) || holdsOne(type.namedChildren));
    });
}

ByteView firstLanguage(const ExeResource& entry) {
    return entry.idChildren.empty() ? ByteView{} : entry.idChildren.front().data();
}

std::vector<ByteView> gatherGroups(const ExeResource& root) {
    std::vector<ByteView> groups;
    for (const ExeResource& type : root.idChildren) {
        if (type.id != ResourceType::kIconGroup) continue;
        for (const ExeResource& entry : type.idChildren) groups.push_back(firstLanguage(entry));
        for (const ExeResource& entry : type.namedChildren) groups.push_back(firstLanguage(entry));
    }
    return groups;
}

std::set<uint16_t> idsUsedBy(const std::vector<ByteView>& groups) {
    std::set<uint16_t> ids;
    for (ByteReader in : groups) {
        in.skip(kCountOffset);
        for (size_t left = in.u16le(); left > 0 && in.ok(); --left) {
            in.skip(kDescriptionSize);
            if (const uint16_t id = in.u16le(); in.ok()) ids.insert(id);
        }
    }
    return ids;
}

std::vector<IconInExe> gatherIcons(const ExeResource& root, const std::set<uint16_t>& wantedIds) {
    std::vector<IconInExe> icons;
    for (const ExeResource& type : root.idChildren) {
        if (type.id != ResourceType::kIcon) continue;
        for (const ExeResource& entry : type.idChildren) {
            if (wantedIds.contains(entry.id)) icons.push_back({entry.id, firstLanguage(entry)});
        }
    }
    return icons;
}

/// Gives each image the smallest id that is free, adds it to `icons`, and returns the group that lists them.
DataBuffer makeGroup(const std::vector<IconImage>& images, const std::set<uint16_t>& usedIds,
                     std::vector<IconInExe>& icons) {
    DataBuffer group;
    group.appendUint16_le(0);
    group.appendUint16_le(kTypeIcon);
    group.appendUint16_le(images.size());
    uint16_t id = 0;
    for (const IconImage& image : images) {
        do ++id;
        while (usedIds.contains(id));
        const size_t start = group.size();
        group.append(image.description);
        group[start + kReservedByteOffset] = 0;
        group.appendUint16_le(id);
        icons.push_back({id, image.bytes});
    }
    return group;
}

void addEntry(ExeResource& type, uint16_t id, ByteView bytes) {
    ExeResource& entry = type.idChildren.emplace_back(ExeResource::directory(id));
    entry.idChildren.push_back({.id = kUsEnglish, .ownData = DataBuffer(bytes)});
}

}  // namespace

bool replaceIcon(ExeResource& root, std::string_view iconPath, size_t groupIndex, LogBase& log) {
    if (!hasGroup(root, groupIndex)) {
        log.LogError("Failed to find icon group");
        log.LogDataLong("index", groupIndex);
        return false;
    }
    DataBuffer file;
    if (!loadFileUtf8(iconPath, file, log)) return log.fail("Failed to load icon file");
    const auto images = parseIconFile(file);
    if (!images) return log.fail("The icon file is cut short.");

    std::vector<ByteView> groups = gatherGroups(root);
    groups[groupIndex] = {};
    const std::set<uint16_t> usedIds = idsUsedBy(groups);
    if (usedIds.size() + images->size() > UINT16_MAX) return log.fail("Too many icons.");
    std::vector<IconInExe> icons = gatherIcons(root, usedIds);
    const DataBuffer newGroup = makeGroup(*images, usedIds, icons);
    groups[groupIndex] = newGroup;

    ExeResource groupType = ExeResource::directory(ResourceType::kIconGroup);
    for (size_t index = 0; index < groups.size(); ++index) addEntry(groupType, kFirstGroupId + index, groups[index]);
    ExeResource iconType = ExeResource::directory(ResourceType::kIcon);
    for (const IconInExe& icon : icons) addEntry(iconType, icon.id, icon.bytes);

    std::erase_if(root.idChildren, [](const ExeResource& type) {
        return type.id == ResourceType::kIconGroup || type.id == ResourceType::kIcon;
    });
    root.idChildren.push_back(std::move(groupType));
    root.idChildren.push_back(std::move(iconType));
    root.sortTree();
    return true;
}

}  // namespace vantrel
