/*
 * Keeps an image in memory with the records of its XMP packets, and hands both to the JPEG or TIFF
 * code. Loading settles the format and fills the records, later calls only mark, append or parse
 * records, and a write builds a new image from the stored one. A load must therefore come before a
 * write, and it discards all earlier state.
 */
#include "xml/xmp/xmp_container.h"

#include "core/file_io.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "fs/temp_file.h"
#include "xml/xmp/jpeg.h"
#include "xml/xmp/tiff.h"

namespace vantrel {

void XmpContainer::clear() {
    *this = XmpContainer();
}

bool XmpContainer::xmpLoadFile(std::string_view path, LogBase& log) {
    LogContextExitor context(log, "xmpLoadFile");
    clear();
    sourceName_ = trimmed(path);
    const size_t dot = sourceName_.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : lowerAscii(sourceName_.substr(dot + 1));

    const bool isRead = loadFileUtf8(sourceName_, image_, log);
    // The format is chosen even after a failed read, so an unknown file type is logged as well.
    if (chooseFormat(extension, log) && isRead) {
        log.LogInfo(format_ == Format::kJpeg ? "Loading a JPEG file..." : "Loading a TIFF file...");
        loadedFromFile_ = loadPackets(log);
    }
    if (!loadedFromFile_) image_ = DataBuffer();
    return loadedFromFile_;
}

bool XmpContainer::loadFromBuffer(ByteView image, std::string_view fileType, LogBase& log) {
    clear();
    sourceName_ = lowerAscii(trimmed(fileType));
    image_.assign(image);
    return chooseFormat(sourceName_, log) && loadPackets(log);
}

bool XmpContainer::chooseFormat(std::string_view fileType, LogBase& log) {
    // Content goes before the name, so a TIFF file named "photo.jpg" is read as TIFF. A "tif"
    // without a valid header is still accepted here, and readHeader then logs what is wrong with
    // it.
    if (_vnTiff::checkTiffHeader(image_) || fileType == "tif" || fileType == "tiff") {
        format_ = Format::kTiff;
    } else if (fileType == "jpg" || fileType == "jpeg") {
        format_ = Format::kJpeg;
    } else {
        log.LogError("Unrecognized file type");
        log.LogData("filename", sourceName_);
    }
    return format_ != Format::kUnknown;
}

bool XmpContainer::loadPackets(LogBase& log) {
    return format_ == Format::kJpeg ? Jpeg::loadJpeg(image_, items_, log) : _vnTiff::loadTiff(image_, items_, log);
}

bool XmpContainer::xmpWriteFileAndClose(std::string_view path, LogBase& log) {
    LogContextExitor context(log, "xmpWriteFileAndClose");
    log.LogDataBool("isTiff", format_ == Format::kTiff);
    log.LogData(loadedFromFile_ ? "xmpSourceFile" : "xmpFileType", sourceName_);
    DataBuffer written;
    ReplacementFile file;
    // The order matters: the output file is opened only once the whole image exists in memory, and
    // any failure skips the commit.
    return writeImage(written, log) && file.open(trimmed(path), log) && file.writeBytes(written, log) &&
           file.commit(log);
}

bool XmpContainer::writeToBuffer(DataBuffer& out, LogBase& log) {
    // Cleared first because writeJpeg appends, and so that a refused call leaves no old bytes
    // behind.
    out.clear();
    return !loadedFromFile_ && writeImage(out, log);
}

bool XmpContainer::writeImage(DataBuffer& out, LogBase& log) {
    if (format_ == Format::kJpeg) return Jpeg::writeJpeg(image_, out, items_, log);
    return format_ == Format::kTiff && _vnTiff::writeTiff(image_, out, items_, log);
}

_vnXmpItem* XmpContainer::itemAt(int index, LogBase& log) {
    // The cast turns a negative index into a huge number, so one comparison rejects both ends.
    if (static_cast<size_t>(index) < items_.size()) return &items_[index];
    log.LogError("No XMP at this index");
    log.LogDataLong("index", index);
    return nullptr;
}

XmlHandle XmpContainer::getXmlAt(int index, LogBase& log) {
    _vnXmpItem* item = itemAt(index, log);
    return item && item->parseXmp(log) ? item->xml : XmlHandle();
}

bool XmpContainer::markRemoved(int index, LogBase& log) {
    LogContextExitor context(log, "markRemoved");
    _vnXmpItem* item = itemAt(index, log);
    // The record stays in the list, since the TIFF writer pairs loaded records with packets by
    // position. Erasing it would shift later records onto the wrong packets and change their
    // indexes.
    if (item) item->removed = true;
    return item != nullptr;
}

void XmpContainer::markAllRemoved() {
    for (_vnXmpItem& item : items_) item.removed = true;
}

}  // namespace vantrel
