#include "archive/pe/exe_image.h"

#include "archive/pe/icons.h"
#include "archive/pe/resource_section.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/utf.h"
#include "fs/temp_file.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

constexpr size_t kDosHeaderSize = 64;
constexpr size_t kNtHeadersPointer = 60;
constexpr size_t kSignatureSize = 4;
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kOptionalHeaderSize = 224;

// Fields of the file header.
constexpr size_t kNumberOfSections = 2;
constexpr size_t kPointerToSymbolTable = 8;
constexpr size_t kSizeOfOptionalHeader = 16;

// Fields of the optional header. A data directory is an address and a size.
constexpr size_t kSectionAlignment = 32;
constexpr size_t kFileAlignment = 36;
constexpr size_t kSizeOfImage = 56;
constexpr size_t kDataDirectories = 96;
constexpr size_t kDataDirectorySize = 8;
constexpr size_t kResourceDirectory = kDataDirectories + 2 * kDataDirectorySize;
/// The one directory that holds a position in the file and not an address.
constexpr size_t kCertificateDirectory = kDataDirectories + 4 * kDataDirectorySize;

/// The limit that the PE format names. Every resource is looked up among the sections.
constexpr size_t kMostSections = 96;
constexpr uint32_t kLargestAlignment = 1 << 24;
constexpr uint32_t kResourceSizeAlignment = 8;
/// Offsets within the resource section have 31 bits.
constexpr uint64_t kLargestResourceSection = ExeResource::kIndirect - 1;
/// The first two sections keep their headers even when they have no data in the file.
constexpr size_t kFirstPlacedSection = 2;

}  // namespace

std::unique_ptr<ExeImage> ExeImage::load(std::string_view path, LogBase& log) {
    auto image = std::make_unique<ExeImage>();
    if (!loadFileUtf8(path, image->file_, log)) return nullptr;
    if (!image->parseHeaders(log)) {
        log.LogData("filename", path);
        return nullptr;
    }
    if (!image->buildResourceTree(log)) return log.fail("Failed to build resource tree..");
    return image;
}

std::unique_ptr<ExeImage> ExeImage::loadMyExe(LogBase& log) {
    return load(getModuleFileName(), log);
}

bool ExeImage::parseHeaders(LogBase& log) {
    if (file_.size() < kDosHeaderSize || !file_.text().starts_with("MZ")) {
        return log.fail("Failed to find DOS signature");
    }
    const size_t ntHeaders = loadLe32(&file_[kNtHeadersPointer]);
    fileHeader_ = ntHeaders + kSignatureSize;
    optionalHeader_ = fileHeader_ + kFileHeaderSize;
    if (ntHeaders < kDosHeaderSize || optionalHeader_ + kOptionalHeaderSize > file_.size()) {
        return log.fail("Failed to find NT header");
    }

    const size_t optionalSize = loadLe16(&file_[fileHeader_ + kSizeOfOptionalHeader]);
    if (optionalSize > kOptionalHeaderSize || optionalSize < kResourceDirectory + kDataDirectorySize) {
        return log.fail("Not a 32-bit executable image.");
    }
    for (const size_t field : {kSectionAlignment, kFileAlignment}) {
        const uint32_t alignment = optionalHeaderField(field);
        if (!std::has_single_bit(alignment) || alignment < kResourceSizeAlignment || alignment > kLargestAlignment) {
            return log.fail("Invalid alignment in the optional header.");
        }
    }
    sectionTable_ = optionalHeader_ + optionalSize;
    return parseSectionTable(loadLe16(&file_[fileHeader_ + kNumberOfSections]), log);
}

bool ExeImage::parseSectionTable(size_t count, LogBase& log) {
    if (count > kMostSections) return log.fail("The image has too many sections.");
    ByteReader in(file_.view().subspan(sectionTable_));
    overlayStart_ = sectionTable_ + count * ExeSection::kHeaderSize;
    for (size_t index = 0; index < count; ++index) {
        const ExeSection& section = sections_.emplace_back(ExeSection::parse(in));
        if (!in.ok()) return log.fail("The section table is cut short.");
        if (!section.hasRawData()) continue;
        if (section.pointerToRawData < overlayStart_ || section.endOfRawData() > file_.size()) {
            return log.fail("The data of a section is out of order or outside the file.");
        }
        overlayStart_ = section.endOfRawData();
    }
    return true;
}

bool ExeImage::buildResourceTree(LogBase& log) {
    const uint32_t rva = optionalHeaderField(kResourceDirectory);
    if (rva == 0) return log.fail("rva is NULL");
    const std::optional<size_t> index = findSection(sections_, rva);
    if (!index) return log.fail("prd is NULL");
    resourceIndex_ = *index;

    const ExeSection& section = sections_[resourceIndex_];
    if (section.name != kResourceSectionName || !section.hasRawData()) {
        return log.fail("The resources have no section of their own.");
    }
    std::optional<ExeResource> root = ExeResource::parseRoot(file_, section.filePosition(rva), sections_, log);
    if (root) resources_ = std::move(*root);
    return root.has_value();
}

uint32_t ExeImage::optionalHeaderField(size_t offset) const {
    return loadLe32(file_.data() + optionalHeader_ + offset);
}

bool ExeImage::replaceIcon(std::string_view iconPath, size_t groupIndex, LogBase& log) {
    return vantrel::replaceIcon(resources_, iconPath, groupIndex, log);
}

bool ExeImage::addNamedResource(std::string_view name, std::string_view dataPath, LogBase& log) {
    return resources_.addNamed(utf8ToUtf16(name), dataPath, log);
}

void ExeImage::removeNamedResource(std::string_view name) {
    resources_.removeNamed(utf8ToUtf16(name));
}

std::optional<ByteView> ExeImage::getNamedResource(std::string_view name) const {
    const ExeResource* found = resources_.findNamed(utf8ToUtf16(name));
    return found ? std::optional(found->data()) : std::nullopt;
}

std::optional<ExeImage::Layout> ExeImage::calcLoadAddrs(uint64_t resourceSize, LogBase& log) const {
    if (resourceSize > kLargestResourceSection) return log.fail("The resources are too large.");
    const uint32_t sectionAlignment = optionalHeaderField(kSectionAlignment);
    const uint32_t fileAlignment = optionalHeaderField(kFileAlignment);

    ExeSectionTable sections = sections_;
    ExeSection& resources = sections[resourceIndex_];
    resources.virtualSize = roundUp(resourceSize, kResourceSizeAlignment);
    resources.sizeOfRawData = roundUp(resources.virtualSize, sectionAlignment);

    uint64_t endOfData = sectionTable_ + sections.size() * ExeSection::kHeaderSize;
    uint64_t address = 0;
    for (size_t index = 0; index < sections.size(); ++index) {
        ExeSection& section = sections[index];
        const bool moves = index > resourceIndex_;
        const bool isEmpty = section.sizeOfRawData == 0 && index >= kFirstPlacedSection;
        if (moves) section.virtualAddress = address;
        if (isEmpty || (moves && section.hasRawData())) section.pointerToRawData = roundUp(endOfData, fileAlignment);
        if (section.hasRawData()) endOfData = section.endOfRawData();
        address = roundUp(uint64_t{section.virtualAddress} + section.sizeInMemory(), sectionAlignment);
        if (address > UINT32_MAX || endOfData + fileAlignment > UINT32_MAX) return log.fail("The image is too large.");
    }
    return Layout{std::move(sections), static_cast<uint32_t>(address), static_cast<uint32_t>(endOfData)};
}

uint32_t ExeImage::movedFilePosition(uint32_t position, const Layout& layout) const {
    return position >= overlayStart_ ? position - overlayStart_ + layout.overlayStart : position;
}

/// The start of the file, up to the end of the section table.
std::optional<DataBuffer> ExeImage::buildHeaders(const Layout& layout, LogBase& log) const {
    DataBuffer headers(file_.view().first(sectionTable_ + sections_.size() * ExeSection::kHeaderSize));
    for (size_t index = 0; index < sections_.size(); ++index) {
        layout.sections[index].storePlacement(&headers[sectionTable_ + index * ExeSection::kHeaderSize]);
    }
    uint8_t* symbols = &headers[fileHeader_ + kPointerToSymbolTable];
    storeLe32(symbols, movedFilePosition(loadLe32(symbols), layout));
    uint8_t* optional = &headers[optionalHeader_];
    storeLe32(optional + kSizeOfImage, layout.sizeOfImage);

    const size_t optionalSize = sectionTable_ - optionalHeader_;
    for (size_t field = kDataDirectories; field + kDataDirectorySize <= optionalSize; field += kDataDirectorySize) {
        uint32_t address = optionalHeaderField(field);
        if (field == kResourceDirectory) {
            address = layout.sections[resourceIndex_].virtualAddress;
            storeLe32(optional + field + sizeof address, layout.sections[resourceIndex_].virtualSize);
        } else if (field == kCertificateDirectory) {
            address = movedFilePosition(address, layout);
        } else if (const std::optional<size_t> index = findSection(sections_, address)) {
            // Packers keep their imports there, and rebuilding the section would lose them.
            if (*index == resourceIndex_) return log.fail("The resource section holds more than resources.");
            address += layout.sections[*index].virtualAddress - sections_[*index].virtualAddress;
        }
        storeLe32(optional + field, address);
    }
    return headers;
}

/// Writes all that follows the section table.
bool ExeImage::writeSections(const Layout& layout, const ResourceSection& resources, _vnOutput& output,
                             LogBase& log) const {
    const ExeSection& place = layout.sections[resourceIndex_];
    const ByteView unmoved = file_.view().first(place.pointerToRawData).subspan(output.position());
    if (!output.writeBytes(unmoved, log) ||
        !resources.write(output, optionalHeaderField(kSectionAlignment), place.virtualAddress, log)) {
        return false;
    }
    for (size_t index = resourceIndex_ + 1; index < sections_.size(); ++index) {
        const ExeSection& loaded = sections_[index];
        if (!loaded.hasRawData()) continue;
        if (!writeFiller(output, 0, layout.sections[index].pointerToRawData - output.position(), log) ||
            !output.writeBytes(file_.view().subspan(loaded.pointerToRawData, loaded.sizeOfRawData), log)) {
            log.LogError("Failed to write section data");
            log.LogData("section_name", loaded.name);
            return false;
        }
    }
    return output.writeBytes(file_.view().subspan(overlayStart_), log);
}

bool ExeImage::writeExe(std::string_view path, LogBase& log) const {
    const ResourceSection resources(resources_);
    const std::optional<Layout> layout = calcLoadAddrs(resources.totalSize(), log);
    const std::optional<DataBuffer> headers = layout ? buildHeaders(*layout, log) : std::nullopt;
    if (!headers) return log.fail("Failed to calculate load addrs");

    ReplacementFile output;
    if (!output.open(path, log)) return false;
    if (!output.writeBytes(*headers, log) || !writeSections(*layout, resources, output, log)) {
        log.LogData("filename", path);
        return false;
    }
    return output.commit(log) || log.fail("Failed to move EXE file");
}

}  // namespace vantrel
