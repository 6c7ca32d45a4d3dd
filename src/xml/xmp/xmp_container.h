// A JPEG or TIFF image together with its XMP packets.
#pragma once

#include "core/data_buffer.h"
#include "xml/xmp/xmp_item.h"

namespace vantrel {

/// Every write starts from the image as it was loaded, because the records pair with that image's packets.
class XmpContainer {
public:
    // A TIFF header decides the format; otherwise the extension or the type does ("jpg", "jpeg", "tif", "tiff").
    [[nodiscard]] bool xmpLoadFile(std::string_view path, LogBase& log);
    [[nodiscard]] bool loadFromBuffer(ByteView image, std::string_view fileType, LogBase& log);

    /// The path may be the one that was loaded. Nothing is saved unless the whole image could be made.
    [[nodiscard]] bool xmpWriteFileAndClose(std::string_view path, LogBase& log);
    /// Only for an image that was loaded from a buffer.
    [[nodiscard]] bool writeToBuffer(DataBuffer& out, LogBase& log);

    /// Removed packets count too.
    size_t getNumXmp() const { return items_.size(); }
    /// The document is shared, so a write shows it as it is then.
    void appendXmpItem(XmlHandle document) { items_.push_back({.xml = std::move(document), .added = true}); }
    /// Stands nowhere when there is no such packet or it holds no document.
    XmlHandle getXmlAt(int index, LogBase& log);
    bool markRemoved(int index, LogBase& log);
    void markAllRemoved();

private:
    enum class Format { kUnknown, kJpeg, kTiff };

    void clear();
    bool chooseFormat(std::string_view fileType, LogBase& log);
    bool loadPackets(LogBase& log);
    bool writeImage(DataBuffer& out, LogBase& log);
    _vnXmpItem* itemAt(int index, LogBase& log);

    bool loadedFromFile_ = false;
    /// The path, or the type of a buffer.
    std::string sourceName_;
    Format format_ = Format::kUnknown;
    DataBuffer image_;
    XmpItems items_;
};

}  // namespace vantrel
