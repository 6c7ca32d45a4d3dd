// The media type that goes with a file extension. Extensions have no dot, and their case does not matter.
#pragma once

#include <span>
#include <string_view>

namespace vantrel {

inline constexpr std::string_view kOctetStream = "application/octet-stream";

struct MediaTypeRow {
    std::string_view extension;
    std::string_view type;
};

/// The table for MIME parts. Of two rows with one extension the first counts.
std::span<const MediaTypeRow> mimeExtensionTable();
/// The table for HTTP uploads, and the fallback of the other.
std::span<const MediaTypeRow> generalExtensionTable();

/// From the table for MIME parts, or else the general one; empty when neither knows a type.
std::string_view contentTypeForExtension(std::string_view extension);
/// By what follows the last dot; empty for a name without one.
std::string_view contentTypeForFilename(std::string_view filename);
/// From the general table alone; kOctetStream when it knows no type.
std::string_view generalContentTypeForExtension(std::string_view extension);

}  // namespace vantrel
