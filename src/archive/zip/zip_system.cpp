/*
 * Keeps the entries of one archive together with the memory images they may read from and the
 * settings for writing. Entries are found by id, by name or by wildcard. The name search builds
 * its index as it goes, so whatever renames an entry or shifts the list has to call forgetNames.
 * Clearing drops entries and images but leaves the settings alone.
 */
#include "archive/zip/zip_system.h"

#include <algorithm>

#include "archive/zip/mapped_entry.h"
#include "archive/zip/new_entries.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/unicode_text.h"
#include "fs/file_sys.h"
#include "fs/io/memory_data.h"

namespace vantrel {
namespace {

constexpr int kMaxLevel = 9;

// Both deflate names lead to plain deflate, since compressEntry has no case for Deflate64.
constexpr std::pair<std::string_view, int> kZipxAlgorithms[] = {
    {"deflate", zip::kDeflated}, {"deflate64", zip::kDeflated}, {"ppmd", zip::kPpmd},
    {"lzma", zip::kLzma},        {"bzip2", zip::kBzip2},
};

// Every dot goes, not just a leading one: " .Tar.GZ " becomes "targz". Adding, removing and
// looking up all pass through here, so their keys agree.
std::string normalizedExtension(std::string_view text) {
    std::string extension = lowerUtf8(trimmed(text));
    removeCharOccurances(extension, '.');
    return extension;
}

// Backslashes are turned first, so that a trailing one is trimmed as well: "a\b\" becomes "a/b".
std::string comparableName(std::string name) {
    replaceChar(name, '\\', '/');
    name.resize(trimmedRight(name, "/").size());
    return name;
}

}  // namespace

// These go in without normalizedExtension, so they must be written in its form: lower case and no
// dots.
ZipSystem::ZipSystem()
    : storedExtensions_{"zip", "gif", "jpg", "gz", "rar", "jar", "tgz", "bz2", "z", "rpm", "msi", "png"} {}

// Defined here because the header only declares MemoryData, and destroying the images needs the
// full type. entries_ is declared after images_ and is therefore destroyed first.
ZipSystem::~ZipSystem() = default;

void ZipSystem::setZipxAlgorithm(std::string_view name) {
    zipxAlgorithm_ = lowerUtf8(trimmed(name));
    for (const auto& [known, method] : kZipxAlgorithms) {
        if (known == zipxAlgorithm_) zipxMethod_ = method;
    }
}

void ZipSystem::setCompressionLevel(int level) {
    compressionLevel_ = std::clamp(level, 0, kMaxLevel);
    for (const auto& entry : entries_) {
        entry->setCompressionLevel(compressionLevel_);
        if (compressionLevel_ == 0) entry->setCompressionMethod(zip::kStored);
    }
}

void ZipSystem::addStoredExtension(std::string_view extension) {
    storedExtensions_.insert(normalizedExtension(extension));
}

void ZipSystem::removeStoredExtension(std::string_view extension) {
    const std::string normalized = normalizedExtension(extension);
    if (normalized == "*") storedExtensions_.clear();
    storedExtensions_.erase(normalized);
}

bool ZipSystem::isStoredExtension(std::string_view extension) const {
    return storedExtensions_.contains(normalizedExtension(extension));
}

MemoryData& ZipSystem::newArchiveImage(bool current) {
    // Once set, this stays true until clearZipSystem, whatever later calls pass.
    hasCurrentImage_ |= current;
    // The vector holds pointers, so the returned reference survives when later images make it
    // grow.
    return *images_.emplace_back(std::make_unique<MemoryData>());
}

bool ZipSystem::readsFromFile(std::string_view path) const {
    LogNull quiet;
    const auto status = FileSys::getFileStatus(path, quiet);
    // Compares the identity of the file instead of its path, so another spelling of the path still
    // matches. A file whose status cannot be read counts as not in use.
    return status && std::any_of(images_.begin(), images_.end(), [&](const auto& image) {
               return image->isFileBacked() && image->fileStatus().identity == status->identity;
           });
}

size_t ZipSystem::indexOfId(uint32_t id) const {
    // Ids rise along the list, unless their counter has wrapped.
    auto found = std::partition_point(entries_.begin(), entries_.end(),
                                      [id](const auto& entry) { return entry->entryId() < id; });
    const auto hasId = [id](const auto& entry) { return entry->entryId() == id; };
    // After a wrap the binary search may land anywhere, so its result is checked and a full scan
    // follows if it is wrong. An id that does not exist always costs that scan.
    if (found == entries_.end() || !hasId(*found)) found = std::find_if(entries_.begin(), entries_.end(), hasId);
    return static_cast<size_t>(found - entries_.begin());
}

// Looks in the index first, then reads on from entriesSeen and indexes each name until one
// matches. With "a", "B/" and "c", a search for "b" stops at index 1 with two names seen; a later
// one for "c" starts at index 2. Entries added at the end need no reset, as the next search
// reaches them.
ZipEntryBase* ZipSystem::findEntryByName(std::string_view name, LogBase& log) {
    const auto keyOf = [this](const std::string& text) { return caseSensitive ? text : lowerAscii(text); };
    const std::string wanted = comparableName(std::string(name));
    log.LogData("entryToFind", wanted);
    log.LogDataLong("caseSensitive", int{caseSensitive});
    // The keys depend on the case setting, so a change voids them. Verbose logging also starts
    // afresh, to list every candidate checked.
    if (names_.caseSensitive != caseSensitive || log.verbose()) names_ = {.caseSensitive = caseSensitive};

    const std::string wantedKey = keyOf(wanted);
    if (const auto known = names_.firstIndex.find(wantedKey); known != names_.firstIndex.end()) {
        return entryAt(known->second);
    }
    while (ZipEntryBase* entry = entryAt(names_.entriesSeen)) {
        const std::string candidate = comparableName(entry->getFileName());
        if (log.verbose()) log.LogData("checking", candidate);
        // try_emplace keeps an existing key, so among equal names the first entry wins.
        const auto indexed = names_.firstIndex.try_emplace(keyOf(candidate), names_.entriesSeen++).first;
        if (indexed->first == wantedKey) return entry;
    }
    if (log.verbose()) log.LogInfo("No matching entry found.");
    return nullptr;
}

void ZipSystem::forgetNames() {
    if (names_.entriesSeen != 0) names_ = {};
}

size_t ZipSystem::findMatchingEntry(std::string_view pattern, size_t start) const {
    for (size_t index = start; index < entries_.size(); ++index) {
        // Ignores the caseSensitive setting. To go on after a hit, pass its index plus one.
        if (vnMatchesWildcard(entries_[index]->getFileName(), pattern, false)) return index;
    }
    return entries_.size();
}

ZipEntryMapped* ZipSystem::firstFileIfMapped() const {
    for (const auto& entry : entries_) {
        // The first file decides alone: if it was not read from an archive the result is null,
        // even when a later one was.
        if (!entry->isDirectory()) return dynamic_cast<ZipEntryMapped*>(entry.get());
    }
    return nullptr;
}

size_t ZipSystem::fileCount() const {
    return std::count_if(entries_.begin(), entries_.end(), [](const auto& entry) { return !entry->isDirectory(); });
}

uint64_t ZipSystem::totalUncompressedSize() const {
    uint64_t total = 0;
    for (const auto& entry : entries_) total += entry->getUncompressedSize();
    return total;
}

ZipEntryBase* ZipSystem::appendDataEntry(std::string_view name, DataBuffer content, LogBase& log) {
    if (name.empty()) return log.fail("No filename was provided");
    return &addEntry<ZipEntryData>(name, std::move(content));
}

void ZipSystem::replaceWithData(ZipEntryBase& old, DataBuffer content) {
    auto replacement = std::make_unique<ZipEntryData>(*this, "", std::move(content));
    // Must come before the assignment below, which destroys old. old has to be in the list,
    // because its index is used unchecked.
    replacement->inheritFrom(old);
    entries_[indexOfId(old.entryId())] = std::move(replacement);
}

bool ZipSystem::removeEntryById(uint32_t id) {
    const size_t index = indexOfId(id);
    if (index == entries_.size()) return false;
    entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(index));
    // The entries behind the removed one have moved down by one, so the stored indexes no longer
    // hold.
    forgetNames();
    return true;
}

void ZipSystem::detectEncryption(LogBase& log) {
    ZipEntryMapped* first = firstFileIfMapped();
    std::string_view finding = "The 1st non-directory entry in this zip is not encrypted.";
    encryption = ZipEncryption::none;
    // AES is tested first, so an entry that passes both tests counts as AES. Without a mapped
    // first file the setting ends up as none.
    if (first && first->isWinZipAes()) {
        encryption = ZipEncryption::winZipAes;
        finding = "This zip is AES encrypted.";
    } else if (first && first->isPasswordProtected()) {
        encryption = ZipEncryption::traditional;
        finding = "This zip is password protected.";
    }
    if (log.verbose() && fileCount() != 0) log.LogInfo(finding);
}

void ZipSystem::clearZipSystem() {
    forgetNames();
    // Entries go before the images they are read from.
    entries_.clear();
    images_.clear();
    hasCurrentImage_ = false;
}

}  // namespace vantrel
