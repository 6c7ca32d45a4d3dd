#include "archive/pe/section_table.h"

namespace vantrel {
namespace {

constexpr size_t kNameSize = 8;

}  // namespace

ExeSection ExeSection::parse(ByteReader& in) {
    ByteReader header(in.bytes(kHeaderSize));
    const std::string_view paddedName = asText(header.bytes(kNameSize));
    return {.name = paddedName.substr(0, paddedName.find('\0')),
            .virtualSize = header.u32le(),
            .virtualAddress = header.u32le(),
            .sizeOfRawData = header.u32le(),
            .pointerToRawData = header.u32le()};
}

void ExeSection::storePlacement(uint8_t* header) const {
    uint8_t* field = header + kNameSize;
    for (const uint32_t value : {virtualSize, virtualAddress, sizeOfRawData, pointerToRawData}) {
        storeLe32(field, value);
        field += sizeof value;
    }
}

std::optional<size_t> findSection(const ExeSectionTable& sections, uint32_t rva) {
    for (size_t index = 0; index < sections.size(); ++index) {
        if (sections[index].contains(rva)) return index;
    }
    return std::nullopt;
}

}  // namespace vantrel
