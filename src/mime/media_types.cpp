/*
 * Finds the media type for a file extension by a linear search of two built-in tables. A filename
 * is cut to its extension, which is looked up in the MIME table and, failing that, in the general
 * one.
 */
#include "mime/media_types.h"

#include "core/ascii.h"

namespace vantrel {
namespace {

#include "mime/media_types.inc"

std::string_view lookUp(std::span<const MediaTypeRow> table, std::string_view extension) {
    for (const MediaTypeRow& row : table) {
        if (equalsIgnoreCase(row.extension, extension)) return row.type;
    }
    return {};
}

}  // namespace

std::span<const MediaTypeRow> mimeExtensionTable() {
    return kMimeTypes;
}

std::span<const MediaTypeRow> generalExtensionTable() {
    return kGeneralTypes;
}

std::string_view contentTypeForExtension(std::string_view extension) {
    if (const std::string_view type = lookUp(kMimeTypes, extension); !type.empty()) return type;
    const std::string_view type = generalContentTypeForExtension(extension);
    // The general lookup answers kOctetStream for an unknown extension, so that answer becomes
    // empty here, even where a general row itself names that type.
    return type == kOctetStream ? std::string_view() : type;
}

std::string_view contentTypeForFilename(std::string_view filename) {
    // "archive.tar.gz" gives "gz", and a trailing dot gives an empty extension.
    const size_t dot = filename.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : contentTypeForExtension(filename.substr(dot + 1));
}

std::string_view generalContentTypeForExtension(std::string_view extension) {
    const std::string_view type = lookUp(kGeneralTypes, extension);
    return type.empty() ? kOctetStream : type;
}

}  // namespace vantrel
