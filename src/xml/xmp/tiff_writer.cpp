// Each directory is followed by its values, its image data and its subdirectories, all at even offsets.
#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "core/log_base.h"
#include "xml/xmp/tiff.h"
#include "xml/xmp/tiff_source.h"

namespace vantrel::_vnTiff {
namespace {

/// A tag that holds the offsets of blocks of data, and the tag that holds their sizes.
struct BlockTags {
    uint16_t offsets;
    uint16_t sizes;
};

/// Strips, free blocks, tiles and the JPEG thumbnail.
constexpr BlockTags kBlockTags[] = {{273, 279}, {288, 289}, {324, 325}, {513, 514}};

constexpr uint16_t kSubIfdsTag = 330;
constexpr uint16_t kExifIfdTag = 34665;
/// Beside those two: global parameters, GPS and interoperability.
constexpr uint16_t kDirectoryTags[] = {kSubIfdsTag, kExifIfdTag, 400, 34853, 40965};

/// The tables of old-style JPEG compression, whose offsets come without sizes.
constexpr uint16_t kImmovableTags[] = {519, 520, 521};

constexpr int kDeepestDirectory = 16;
constexpr size_t kCountSize = 2;
constexpr size_t kOffsetSize = 4;
constexpr size_t kFirstLinkPosition = 4;

const BlockTags* blockTagsOf(const TiffIfdEntry& entry) {
    const BlockTags* tags = std::ranges::find(kBlockTags, entry.tag, &BlockTags::offsets);
    return tags == std::end(kBlockTags) ? nullptr : tags;
}

bool pointsToDirectories(const TiffIfdEntry& entry) {
    return entry.type == TiffIfdEntry::kDirectory || std::ranges::count(kDirectoryTags, entry.tag) > 0;
}

_vnXmpItem* takeFirst(std::span<_vnXmpItem>& items) {
    return items.empty() ? nullptr : std::exchange(items, items.subspan(1)).data();
}

/// An entry on its way to the output.
struct OutputEntry {
    TiffIfdEntry entry;
    ByteView value;
    /// For an entry that holds offsets: those of the source, and where in the output their successors belong.
    std::vector<uint32_t> oldOffsets;
    size_t valuePosition = 0;
};

class TiffWriter {
public:
    TiffWriter(ByteView image, DataBuffer& out, XmpItems& items, LogBase& log)
        : image_(image), source_(image), out_(out), log_(log) {
        const auto firstAdded = std::ranges::find_if(items, &_vnXmpItem::added);
        loaded_ = {items.begin(), firstAdded};
        added_ = {firstAdded, items.end()};
    }

    bool write() {
        const std::optional<uint32_t> firstOffset = source_.readHeader(log_);
        if (!firstOffset) return false;
        out_.reserve(image_.size());
        out_.appendCharN(image_[0], 2);
        out_.append(image_.subspan(2, 2));
        out_.appendCharN(0, kOffsetSize);
        if (!copyChain(*firstOffset, kFirstLinkPosition, Chain::kPages, 0)) return false;
        return out_.size() <= std::numeric_limits<uint32_t>::max() || log_.fail("The TIFF file would exceed 4 GB.");
    }

private:
    /// Only pages hold the packets, and Exif directories and their kin have no successors.
    enum class Chain { kPages, kSubImages, kExif, kSingle };

    /// Copies a directory and those linked to it, and stores the new offset of the first at `linkPosition`.
    bool copyChain(uint32_t offset, size_t linkPosition, Chain chain, int depth) {
        if (depth > kDeepestDirectory) return log_.fail("TIFF directories are nested too deeply.");
        for (std::set<uint32_t> seen{offset};;) {
            LogContextExitor context(log_, "readWriteIfd");
            std::optional<TiffIfd> ifd = readIfd(offset, chain);
            if (!ifd) return false;
            const bool isLast = ifd->nextOffset == 0 || !seen.insert(ifd->nextOffset).second;
            std::optional<std::vector<OutputEntry>> entries = prepareEntries(*ifd, chain == Chain::kPages, isLast);
            if (!entries) return false;

            padToEven();
            log_.LogDataLong("curOutputIfdLoc", out_.size());
            storeOffset(linkPosition, out_.size());
            newOffsets_[offset] = out_.size();
            linkPosition = writeIfd(*entries);
            if (!copyBlocks(*ifd, *entries) || !copySubdirectories(*entries, depth)) return false;
            if (isLast) return true;
            offset = ifd->nextOffset;
        }
    }

    std::optional<TiffIfd> readIfd(uint32_t offset, Chain chain) {
        std::optional<TiffIfd> ifd =
            source_.readIfd(offset, chain == Chain::kPages || chain == Chain::kSubImages, log_);
        if (chain == Chain::kExif && (!ifd || ifd->entries.empty()))
            return log_.fail("Failed to read EXIF IFD entries.");
        if (!ifd || chain != Chain::kPages) return ifd;
        if (ifd->entries.empty()) return log_.fail("A TIFF directory has no entries.");
        log_.LogDataLong("nextSrcIfdOffset", ifd->nextOffset);
        return ifd;
    }

    std::optional<std::vector<OutputEntry>> prepareEntries(const TiffIfd& ifd, bool isPage, bool isLast) {
        std::vector<OutputEntry> entries;
        for (const TiffIfdEntry& entry : ifd.entries) {
            if (!isPage || entry.tag != TiffIfdEntry::kXmpTag) {
                if (!prepareCopy(entries.emplace_back(OutputEntry{entry}))) return std::nullopt;
            } else if (_vnXmpItem* item = takeRecordForEntry()) {
                entries.push_back(
                    packetEntry(*item, entry.typeSize() == 1 ? entry.type : uint16_t{TiffIfdEntry::kByte}));
                log_.LogInfo("Writing XMP IFD entry.");
            } else {
                log_.LogInfo("This IFD will be skipped because the XMP no longer exists.");
            }
        }
        if (isPage && isLast) {
            log_.LogDataLong("numExtraXmp", added_.size());
            while (_vnXmpItem* item = takeAddedRecord()) {
                entries.push_back(packetEntry(*item, TiffIfdEntry::kByte));
                log_.LogInfo("writing new XMP...");
            }
        }
        if (entries.size() > std::numeric_limits<uint16_t>::max()) return log_.fail("A TIFF directory is full.");
        log_.LogDataLong("numOutputEntries", entries.size());
        return entries;
    }

    /// A packet never moves to another page: an entry whose own record was removed gets an added one, or none.
    _vnXmpItem* takeRecordForEntry() {
        _vnXmpItem* own = takeFirst(loaded_);
        return own && !own->removed ? own : takeAddedRecord();
    }

    _vnXmpItem* takeAddedRecord() {
        _vnXmpItem* item = takeFirst(added_);
        while (item && item->removed) item = takeFirst(added_);
        return item;
    }

    OutputEntry packetEntry(_vnXmpItem& item, uint16_t type) {
        item.renderToXmpPacket(log_);
        return {{TiffIfdEntry::kXmpTag, type, static_cast<uint32_t>(item.packet.size())}, asBytes(item.packet)};
    }

    bool prepareCopy(OutputEntry& output) {
        TiffIfdEntry& entry = output.entry;
        if (std::ranges::count(kImmovableTags, entry.tag) > 0) {
            return log_.fail("Cannot rewrite a TIFF file that has old-style JPEG tables.");
        }
        if (blockTagsOf(entry) || pointsToDirectories(entry)) {
            std::optional<std::vector<uint32_t>> offsets = source_.numbersOf(entry, log_);
            if (!offsets) return false;
            output.oldOffsets = std::move(*offsets);
            if (entry.type == TiffIfdEntry::kShort) entry.type = TiffIfdEntry::kLong;  // new offsets may be larger
            return true;
        }
        const std::optional<ByteView> value = source_.valueOf(entry, log_);
        if (!value) return log_.fail("TIFF read failure (29)");
        output.value = value->size() <= TiffIfdEntry::kFieldSize ? entry.field : *value;
        return true;
    }

    /// Writes the entries and their values, with zeros for all offsets. Returns the position of the link to the next.
    size_t writeIfd(std::vector<OutputEntry>& entries) {
        size_t position = out_.size();
        out_.appendCharN(0, kCountSize + entries.size() * TiffIfdEntry::kSize + kOffsetSize);
        position = store16(position, entries.size());
        for (OutputEntry& output : entries) {
            position = store16(position, output.entry.tag);
            position = store16(position, output.entry.type);
            output.valuePosition = store32(position, output.entry.count);
            position = output.valuePosition + TiffIfdEntry::kFieldSize;

            const size_t valueSize = output.value.size() + output.oldOffsets.size() * kOffsetSize;
            if (valueSize > TiffIfdEntry::kFieldSize) {
                storeOffset(output.valuePosition, out_.size());
                output.valuePosition = out_.size();
                out_.appendCharN(0, valueSize);
                padToEven();
            }
            copyBytes(out_.data() + output.valuePosition, output.value);
        }
        return position;
    }

    bool copyBlocks(const TiffIfd& ifd, const std::vector<OutputEntry>& entries) {
        for (const OutputEntry& output : entries) {
            const BlockTags* tags = blockTagsOf(output.entry);
            if (!tags) continue;
            const auto sizesEntry = std::ranges::find(ifd.entries, tags->sizes, &TiffIfdEntry::tag);
            const auto sizes = sizesEntry == ifd.entries.end() ? std::nullopt : source_.numbersOf(*sizesEntry, log_);
            if (!sizes || sizes->size() != output.oldOffsets.size())
                return log_.fail("TIFF strip counts do not match!");

            for (size_t i = 0; i < sizes->size(); ++i) {
                if (output.oldOffsets[i] == 0 && (*sizes)[i] == 0) continue;  // an absent tile of a sparse image
                const std::optional<ByteView> block = source_.bytesAt(output.oldOffsets[i], (*sizes)[i], log_);
                if (!block) return log_.fail("TIFF read failure (13)");
                padToEven();
                storeOffset(output.valuePosition + i * kOffsetSize, out_.size());
                out_.append(*block);
            }
        }
        return true;
    }

    bool copySubdirectories(const std::vector<OutputEntry>& entries, int depth) {
        for (const OutputEntry& output : entries) {
            if (blockTagsOf(output.entry)) continue;
            for (size_t i = 0; i < output.oldOffsets.size(); ++i) {
                const size_t linkPosition = output.valuePosition + i * kOffsetSize;
                if (!copySubdirectory(output.entry.tag, output.oldOffsets[i], linkPosition, depth + 1)) return false;
            }
        }
        return true;
    }

    bool copySubdirectory(uint16_t tag, uint32_t offset, size_t linkPosition, int depth) {
        if (offset == 0) return true;
        if (const auto copied = newOffsets_.find(offset); copied != newOffsets_.end()) {
            storeOffset(linkPosition, copied->second);
            return true;
        }
        if (tag == kExifIfdTag) {
            return copyChain(offset, linkPosition, Chain::kExif, depth) || log_.fail("Failed to write EXIF IFD.");
        }
        return copyChain(offset, linkPosition, tag == kSubIfdsTag ? Chain::kSubImages : Chain::kSingle, depth);
    }

    void padToEven() { out_.appendCharN(0, out_.size() % 2); }

    // These overwrite a word of the output and return the position after it.
    size_t store16(size_t position, uint16_t value) {
        (source_.littleEndian() ? storeLe16 : storeBe16)(out_.data() + position, value);
        return position + sizeof value;
    }
    size_t store32(size_t position, uint32_t value) {
        (source_.littleEndian() ? storeLe32 : storeBe32)(out_.data() + position, value);
        return position + sizeof value;
    }
    /// An offset that is too large makes the whole write fail at its end.
    void storeOffset(size_t position, size_t offset) { store32(position, static_cast<uint32_t>(offset)); }

    ByteView image_;
    TiffSource source_;
    DataBuffer& out_;
    LogBase& log_;
    // The records that have no entry yet.
    std::span<_vnXmpItem> loaded_;
    std::span<_vnXmpItem> added_;
    /// Where each directory of the source went. Pages may share a subdirectory.
    std::map<uint32_t, size_t> newOffsets_;
};

}  // namespace

bool writeTiff(ByteView image, DataBuffer& out, XmpItems& items, LogBase& log) {
    LogContextExitor context(log, "writeTiff");
    log.LogDataLong("numXmpItems", items.size());
    for (const _vnXmpItem& item : items) {
        log.LogDataLong("xmpItemSize", item.packet.size());
        log.LogDataBool("xmpItemRemoved", item.removed);
    }
    out.clear();
    return TiffWriter(image, out, items, log).write();
}

}  // namespace vantrel::_vnTiff
