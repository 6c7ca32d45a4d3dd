// A 32-bit Windows executable (PE32) whose resources can be read and changed.
#pragma once

#include <memory>

#include "archive/pe/exe_resource.h"

namespace vantrel {

class ResourceSection;
class _vnOutput;

/// Writing rebuilds the section ".rsrc". All that lies before it stays in place; all that lies behind it moves, and
/// the headers follow.
class ExeImage {
public:
    /// Null for a file that is no PE32 image with resources.
    static std::unique_ptr<ExeImage> load(std::string_view path, LogBase& log);
    /// The same for the program that this process runs.
    static std::unique_ptr<ExeImage> loadMyExe(LogBase& log);

    [[nodiscard]] bool replaceIcon(std::string_view iconPath, size_t groupIndex, LogBase& log);
    [[nodiscard]] bool addNamedResource(std::string_view name, std::string_view dataPath, LogBase& log);
    void removeNamedResource(std::string_view name);
    /// The bytes last as long as the image and the resource.
    std::optional<ByteView> getNamedResource(std::string_view name) const;

    /// The path may be that of the loaded file, which keeps its permissions and is left alone by a failure.
    [[nodiscard]] bool writeExe(std::string_view path, LogBase& log) const;

private:
    /// Where things lie in the file that is written.
    struct Layout {
        ExeSectionTable sections;
        uint32_t sizeOfImage = 0;
        uint32_t overlayStart = 0;
    };

    bool parseHeaders(LogBase& log);
    bool parseSectionTable(size_t count, LogBase& log);
    bool buildResourceTree(LogBase& log);
    uint32_t optionalHeaderField(size_t offset) const;

    std::optional<Layout> calcLoadAddrs(uint64_t resourceSize, LogBase& log) const;
    std::optional<DataBuffer> buildHeaders(const Layout& layout, LogBase& log) const;
    uint32_t movedFilePosition(uint32_t position, const Layout& layout) const;
    bool writeSections(const Layout& layout, const ResourceSection& resources, _vnOutput& output, LogBase& log) const;

    DataBuffer file_;
    // Positions in the file.
    size_t fileHeader_ = 0;
    size_t optionalHeader_ = 0;
    size_t sectionTable_ = 0;
    size_t overlayStart_ = 0;  ///< of the bytes that belong to no section

    ExeSectionTable sections_;
    size_t resourceIndex_ = 0;
    ExeResource resources_;
};

}  // namespace vantrel
