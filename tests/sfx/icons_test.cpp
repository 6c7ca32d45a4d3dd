// Icon replacement, which no public type reaches.
#include "archive/pe/icons.h"

#include <gtest/gtest.h>

#include <map>

#include "archive/pe/resource_section.h"
#include "core/logger.h"
#include "fs/temp_file.h"

namespace vantrel {
namespace {

using Leaves = std::map<int, std::string>;

void appendDescription(DataBuffer& out, uint8_t reserved, uint32_t size) {
    out.append(std::array<uint8_t, 8>{16, 32, 4, reserved, 1, 0, 8, 0});
    out.appendUint32_le(size);
}

DataBuffer header(size_t count) {
    return DataBuffer(std::array<uint8_t, 6>{0, 0, 1, 0, static_cast<uint8_t>(count), 0});
}

/// Every image has three bytes.
std::string group(const std::vector<uint16_t>& ids) {
    DataBuffer out = header(ids.size());
    for (const uint16_t id : ids) {
        appendDescription(out, 0, 3);
        out.appendUint16_le(id);
    }
    return std::string(out.text());
}

DataBuffer iconFile(std::string_view images) {
    const size_t count = images.size() / 3;
    DataBuffer out = header(count);
    for (size_t index = 0; index < count; ++index) {
        appendDescription(out, 0xFF, 3);
        out.appendUint32_le(6 + 16 * count + 3 * index);
    }
    out.append(images);
    return out;
}

class Icons : public testing::Test {
protected:
    Icons() {
        addType(ResourceType::kIcon, {{1, "one"}, {2, "two"}, {3, "old"}, {9, "odd"}});
        addType(ResourceType::kIconGroup, {{100, group({1, 2})}, {137, group({3})}});
        addType(16, {{1, "version"}});
    }

    void addType(uint16_t typeId, const Leaves& leaves) {
        ExeResource& type = root.idChildren.emplace_back(ExeResource::directory(typeId));
        for (const auto& [id, bytes] : leaves) {
            ExeResource& entry = type.idChildren.emplace_back(ExeResource::directory(id));
            entry.idChildren.push_back({.id = 1033, .ownData = DataBuffer(asBytes(bytes))});
        }
    }

    bool replace(size_t index, ByteView icon) {
        TemporaryFile file;
        EXPECT_TRUE(file.create("", "icon", log) && file.writeBytes(icon, log));
        return replaceIcon(root, file.path(), index, log);
    }

    /// The leaves of the type at this position, after the tree was written and read again.
    Leaves written(size_t position) {
        DataBuffer section;
        OutputDataBuffer output(section);
        EXPECT_TRUE(ResourceSection(root).write(output, 0x1000, 0x4000, log));
        const ExeSectionTable sections{ExeSection{".rsrc", 0x1000, 0x4000, 0x1000, 0}};
        const ExeResource read = ExeResource::parseRoot(section, 0, sections, log).value();
        Leaves leaves;
        for (const ExeResource& entry : read.idChildren.at(position).idChildren) {
            EXPECT_EQ(entry.idChildren.at(0).id, 1033);
            leaves[entry.id] = asText(entry.idChildren.at(0).data());
        }
        return leaves;
    }

    ExeResource root = ExeResource::directory(0);
    _vnLogger log;
};

TEST_F(Icons, NewImagesTakeTheFreeIdsAndUnusedOnesGo) {
    ASSERT_TRUE(replace(1, iconFile("aaabbbccc")));
    EXPECT_EQ(written(0), (Leaves{{1, "one"}, {2, "two"}, {3, "aaa"}, {4, "bbb"}, {5, "ccc"}}));
    EXPECT_EQ(written(1), (Leaves{{201, group({1, 2})}, {202, group({3, 4, 5})}}));
    EXPECT_EQ(written(2), (Leaves{{1, "version"}}));

    ASSERT_TRUE(replace(0, iconFile("")));
    EXPECT_EQ(written(0), (Leaves{{3, "aaa"}, {4, "bbb"}, {5, "ccc"}}));
    EXPECT_EQ(written(1).at(201), group({}));
}

TEST_F(Icons, AnImageBeyondTheFileIsEmpty) {
    ASSERT_TRUE(replace(1, iconFile("aaabbb").view().first(6 + 32 + 3)));
    EXPECT_EQ(written(0), (Leaves{{1, "one"}, {2, "two"}, {3, "aaa"}, {4, ""}}));
}

TEST_F(Icons, AFailureLeavesTheTreeAlone) {
    const Leaves before = written(0);
    const DataBuffer icon = iconFile("aaa");
    EXPECT_FALSE(replace(2, icon));
    EXPECT_NE(log.getText().find("Failed to find icon group"), std::string::npos);
    for (const size_t size : {5, 21, 24}) EXPECT_FALSE(replace(0, icon.view().first(size))) << size;
    EXPECT_FALSE(replaceIcon(root, "/nonexistent/icon.ico", 0, log));
    EXPECT_EQ(written(0), before);
}

}  // namespace
}  // namespace vantrel
