// The texts in a self-extractor that say who made it. The runtime program holds a placeholder for each, in UTF-16,
// which is overwritten when an executable is written.
#pragma once

#include <string_view>

namespace vantrel {

class DataBuffer;
class LogBase;
class SfxConfig;

struct VersionItem {
    std::string_view key;
    std::string_view placeholder;
    std::string_view defaultValue;
};

// "FileDecription" is the spelling that stored settings have.
inline constexpr VersionItem kVersionItems[] = {
    {"CompanyName", "[--CompanyName--1234567890123--]", "Vantrel"},
    {"FileDecription", "[--FileDescription--123456789012345678901234567--]", "Self-Extracting Archive"},
    {"InternalName", "[--InternalName--123456789012--]", "Vantrel Self-Extractor"},
    {"LegalCopyright", "[--LegalCopyright--123456789012345678901234567--]", "Vantrel"},
    {"OriginalFilename", "[--OriginalFilename--12345678--]", "SelfExtract.exe"},
    {"ProductName", "[--ProductName--123456789012345678901234567890--]", "Vantrel Zip Self-Extractor"},
};

/// Fills each placeholder with its setting, cut or padded with spaces to fit.
[[nodiscard]] bool customizeExeVersion(DataBuffer& image, const SfxConfig& config, LogBase& log);

}  // namespace vantrel
