// The model of one ZIP archive: its entries, the images they are read from, and the settings that name, compress and
// encrypt them. A Zip object shares it with the ZipEntry objects that it hands out.
#pragma once

#include <memory>
#include <vector>

#include "archive/zip/zip_entry.h"
#include "core/crit_sec.h"
#include "core/xstring.h"
#include "text/charset/code_pages.h"

namespace vantrel {

class MemoryData;
class ZipEntryMapped;

/// The numbers of the Encryption property. For 1 to 3 see isMarkerOnly.
enum class ZipEncryption { none = 0, winZipAes = 4, traditional = 5 };

/// These kinds put a marker into the local header and leave the data as it is.
constexpr bool isMarkerOnly(ZipEncryption kind) {
    return kind > ZipEncryption::none && kind < ZipEncryption::winZipAes;
}

class ZipSystem {
public:
    using Entries = std::vector<std::unique_ptr<ZipEntryBase>>;

    ZipSystem();
    ~ZipSystem();

    /// Whoever shares the model holds this around every use.
    VantrelCritSec lock;

    // Settings. They outlast clearZipSystem.

    bool ignoreAccessDenied = true;
    bool caseSensitive = false;
    bool overwriteExisting = true;
    bool clearArchiveAttribute = false;  ///< local files have no such attribute to clear
    bool clearReadOnlyAttr = false;
    bool discardPaths = false;
    bool zipx = false;
    bool textFlag = false;
    ZipEncryption encryption = ZipEncryption::none;
    int keyLength = 128;
    int oemCodePage = kCodePageOem;
    std::string pwdProtCharset = "ansi";
    XBurnAfterUsing decryptPassword;
    XBurnAfterUsing encryptPassword;
    std::string tempDir = ".";
    std::string pathPrefix;

    const std::string& zipxAlgorithm() const { return zipxAlgorithm_; }
    int zipxMethod() const { return zipxMethod_; }
    /// An unknown name is stored, and leaves the method as it was.
    void setZipxAlgorithm(std::string_view name);

    int compressionLevel() const { return compressionLevel_; }
    /// Clamps to 0-9 and applies to every entry; 0 makes them stored.
    void setCompressionLevel(int level);

    /// The extensions of files that are not worth compressing. Case, dots and outer blanks do not count.
    void addStoredExtension(std::string_view extension);
    /// "*" removes all.
    void removeStoredExtension(std::string_view extension);
    bool isStoredExtension(std::string_view extension) const;

    // Images

    /// A new, empty image that lives until the model is cleared. One that is merely appended is not "current".
    MemoryData& newArchiveImage(bool current);
    bool hasCurrentImage() const { return hasCurrentImage_; }
    /// Whether entries may still be read from the file at this path, under whatever name it was opened.
    bool readsFromFile(std::string_view path) const;

    // Entries

    const Entries& entries() const { return entries_; }
    /// Null beyond the end.
    ZipEntryBase* entryAt(size_t index) const { return index < entries_.size() ? entries_[index].get() : nullptr; }
    /// The number of entries when there is no such entry, as with findMatchingEntry.
    size_t indexOfId(uint32_t id) const;
    ZipEntryBase* getEntryById(uint32_t id) const { return entryAt(indexOfId(id)); }
    /// The first entry of that name, but for trailing slashes.
    ZipEntryBase* findEntryByName(std::string_view name, LogBase& log);
    /// The first entry from `start` on whose name matches in any case.
    size_t findMatchingEntry(std::string_view pattern, size_t start) const;
    /// The first entry that is no directory, if that one was read from an archive.
    ZipEntryMapped* firstFileIfMapped() const;
    size_t fileCount() const;
    uint64_t totalUncompressedSize() const;

    template <class Entry, class... Arguments>
    Entry& addEntry(Arguments&&... arguments) {
        entries_.push_back(std::make_unique<Entry>(*this, std::forward<Arguments>(arguments)...));
        return static_cast<Entry&>(*entries_.back());
    }
    /// Adds an entry that holds `content`; null for an empty name.
    ZipEntryBase* appendDataEntry(std::string_view name, DataBuffer content, LogBase& log);
    /// Destroys `old`. An entry that holds `content` takes its place and its id.
    void replaceWithData(ZipEntryBase& old, DataBuffer content);
    bool removeEntryById(uint32_t id);
    /// Must follow every change of a name.
    void forgetNames();

    /// Sets the encryption from the first entry that is no directory.
    void detectEncryption(LogBase& log);
    /// Drops the entries and closes the images.
    void clearZipSystem();

private:
    std::string zipxAlgorithm_ = "deflate";
    int zipxMethod_ = zip::kDeflated;
    int compressionLevel_ = zip::kDefaultLevel;
    StringSeen storedExtensions_;

    std::vector<std::unique_ptr<MemoryData>> images_;
    bool hasCurrentImage_ = false;
    Entries entries_;

    /// The names that searches have passed so far, each with the index of its first entry.
    struct NameIndex {
        StringMap<size_t> firstIndex;
        size_t entriesSeen = 0;
        bool caseSensitive = false;
    };
    NameIndex names_;
};

}  // namespace vantrel
