// The card's files, through its module: reading, writing, deleting and listing them, and the container map.
#include <cstring>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "pki/card/minidriver.h"
#include "pki/card/minidriver_calls.h"

namespace vantrel {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

/// The module's name for the root is none at all.
const char* directoryArgument(const std::string& directory) {
    // The returned pointer belongs to the string passed in, which must stay alive during the
    // module call.
    return directory.empty() ? nullptr : directory.c_str();
}

void logFileNames(const std::string& directory, std::string_view file, LogBase& log) {
    log.LogData("dirName", directory.empty() ? "(root)" : directory);
    log.LogData("fileName", file);
}

/// The names of a list that ends with an empty one, or with the block.
std::vector<std::string> namesOfList(const char* list, uint32_t size) {
    std::vector<std::string> names;
    // A null list is treated as length 0 and gives no names.
    std::string_view rest(list, list ? size : 0);
    while (!rest.empty()) {
        const std::string_view name = rest.substr(0, rest.find('\0'));
        if (name.empty()) break;
        names.emplace_back(name);
        // Steps over the name and its zero. A last name without a zero runs to the end of the
        // block, and min then stops the step there: for "abc" it removes 3 characters, not 4. The
        // bytes "a\0b\0\0" give "a" and "b", and the empty name ends the loop.
        rest.remove_prefix(std::min(rest.size(), name.size() + 1));
    }
    return names;
}

}  // namespace

// Callers hold lock_. The return value decides success, because code holds only the module's
// answer: it remains kSuccess when the entry is absent or the length check fails. The output is
// emptied first, so a failed read leaves no old contents in it.
bool Minidriver::cardReadFile(const std::string& directory, const std::string& file, uint32_t& code, DataBuffer& out,
                              LogBase& log) {
    LogContextExitor context(log, "cardReadFile");
    code = card_result::kSuccess;
    out.clear();
    if (!requireEntry(cardData_.pfnCardReadFile != nullptr, log)) return false;
    logFileNames(directory, file, log);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    code = callCardModule([&] {
        return cardData_.pfnCardReadFile(&cardData_, directoryArgument(directory), file.c_str(), 0, &data, &size);
    });
    if (code != card_result::kSuccess) {
        logCardError(code, log);
        if (data) log.LogDataLong("pcbData", size);
        // The module allocated the block through the table's callbacks, so it is released the same
        // way. Freeing null does nothing, which covers a module that gave no block.
        cardData_.pfnCspFree(data);
        return false;
    }
    // The claimed size is checked before any byte is copied. An empty file passes without a block.
    const bool whole = size == 0 || moduleBlockHolds(data, size);
    if (whole && size != 0) out.append(ByteView(data, size));
    cardData_.pfnCspFree(data);
    return whole || log.fail("The card module gave a file longer than its buffer.");
}

// Writes first and creates the file only if the card reports it missing and the module can create
// files. A successful creation is followed by a second write, and if creation fails, its code is
// the one reported.
bool Minidriver::cardWriteFile(const std::string& directory, const std::string& file, ByteView data, LogBase& log) {
    LogContextExitor context(log, "cardWriteFile");
    if (!requireEntry(cardData_.pfnCardWriteFile != nullptr, log)) return false;
    logFileNames(directory, file, log);
    const auto size = static_cast<uint32_t>(data.size());
    const auto write = [&] {
        return callCardModule([&] {
            return cardData_.pfnCardWriteFile(&cardData_, directoryArgument(directory), file.c_str(), 0, data.data(),
                                              size);
        });
    };
    uint32_t code = write();
    if (code == card_result::kFileNotFound && cardData_.pfnCardCreateFile) {
        code = callCardModule([&] {
            return cardData_.pfnCardCreateFile(&cardData_, directoryArgument(directory), file.c_str(), size,
                                               EveryoneReadUserWriteAc);
        });
        if (code == card_result::kSuccess) code = write();
    }
    if (code != card_result::kSuccess) {
        logCardError(code, log);
        if (!data.empty()) log.LogDataLong("pcbData", data.size());
        return false;
    }
    // Keeps the cached map equal to what was just written to the card. The pointer comparison
    // skips the case where the caller passed containerMap_ itself, which would assign the buffer
    // from its own memory.
    if (directory == kCertDirectory && file == kContainerMapFile && data.data() != containerMap_.data()) {
        containerMap_.assign(data);
    }
    return true;
}

bool Minidriver::cardDeleteFile(const std::string& directory, const std::string& file, LogBase& log) {
    LogContextExitor context(log, "cardDeleteFile");
    if (!requireEntry(cardData_.pfnCardDeleteFile != nullptr, log)) return false;
    logFileNames(directory, file, log);
    const uint32_t code = callCardModule(
        [&] { return cardData_.pfnCardDeleteFile(&cardData_, directoryArgument(directory), file.c_str(), 0); });
    if (code == card_result::kSuccess) return true;
    logCardError(code, log);
    return false;
}

// Does not check the entry itself, so callers must have called requireEntry for pfnCardEnumFiles.
// On failure names is left empty.
bool Minidriver::cardEnumFiles(const std::string& directory, std::vector<std::string>& names, LogBase& log) {
    names.clear();
    char* list = nullptr;
    uint32_t size = 0;
    const uint32_t code = callCardModule(
        [&] { return cardData_.pfnCardEnumFiles(&cardData_, directoryArgument(directory), &list, &size, 0); });
    if (code != card_result::kSuccess) {
        logCardError(code, log);
        cardData_.pfnCspFree(list);
        return false;
    }
    // The list is parsed only if the block really covers the claimed size. The names are stored as
    // strings, so they outlive the block freed next.
    const bool whole = size == 0 || moduleBlockHolds(list, size);
    if (whole) names = namesOfList(list, size);
    cardData_.pfnCspFree(list);
    if (!whole) return log.fail("The card module gave a list longer than its buffer.");
    if (log.verbose()) {
        for (const std::string& name : names) log.LogData("filename", name);
    }
    return true;
}

// Reads straight into containerMap_, which cardReadFile empties first. After a failed read the map
// is therefore empty and ensureContainerMap will try again.
bool Minidriver::readCmapFile(uint32_t& code, LogBase& log) {
    LogContextExitor context(log, "readCmapFile");
    return cardReadFile(std::string(kCertDirectory), std::string(kContainerMapFile), code, containerMap_, log);
}

// An empty map counts as not yet read, so a card whose map file is empty is asked again on each
// call.
bool Minidriver::ensureContainerMap(LogBase& log) {
    uint32_t code = 0;
    return !containerMap_.empty() || readCmapFile(code, log);
}

// Returns false only if the module has no listing entry. A failed listing leaves an empty set and
// still returns true. The set orders the names and merges duplicates.
bool Minidriver::enumMscpCertFiles(std::set<std::string>& names, LogBase& log) {
    LogContextExitor context(log, "enumMscpCertFiles");
    names.clear();
    if (!requireEntry(cardData_.pfnCardEnumFiles != nullptr, log)) return false;
    std::vector<std::string> list;
    // A card without the directory simply has no certificate files.
    if (cardEnumFiles(std::string(kCertDirectory), list, log)) names.insert(list.begin(), list.end());
    return true;
}

// This and the three public methods below take lock_ and pass the work to helpers that do not
// lock. Blanks around the directory are removed, so " mscp " becomes "mscp" and a directory of
// blanks means the root. The file name is passed on as given.
bool Minidriver::readFile(std::string_view directory, std::string_view file, DataBuffer& out, LogBase& log) {
    const std::lock_guard lock(lock_);
    log.LogData("cardName", cardName_);
    log.LogData("atr", atr_);
    uint32_t code = 0;
    return cardReadFile(std::string(trimmed(directory, kBlanks)), std::string(file), code, out, log);
}

bool Minidriver::writeFile(std::string_view directory, std::string_view file, ByteView data, LogBase& log) {
    const std::lock_guard lock(lock_);
    return cardWriteFile(std::string(trimmed(directory, kBlanks)), std::string(file), data, log);
}

bool Minidriver::deleteFile(std::string_view directory, std::string_view file, LogBase& log) {
    const std::lock_guard lock(lock_);
    log.LogData("cardName", cardName_);
    log.LogData("atr", atr_);
    return cardDeleteFile(std::string(trimmed(directory, kBlanks)), std::string(file), log);
}

bool Minidriver::enumFiles(std::string_view directory, std::vector<std::string>& names, LogBase& log) {
    const std::lock_guard lock(lock_);
    log.LogData("cardName", cardName_);
    log.LogData("atr", atr_);
    names.clear();
    // Checked here because cardEnumFiles calls the entry without testing it.
    if (!requireEntry(cardData_.pfnCardEnumFiles != nullptr, log)) return false;
    return cardEnumFiles(std::string(trimmed(directory, kBlanks)), names, log);
}

}  // namespace vantrel
