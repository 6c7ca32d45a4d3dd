// The methods of Zip that find and examine entries.
#include "api/archive/cls_zip.h"
#include "api/archive/cls_zip_entry.h"
#include "archive/zip/directory_xml.h"
#include "archive/zip/mapped_entry.h"
#include "core/string_replace.h"
#include "frame/method_frame.h"

namespace vantrel {

Ref<ClsZipEntry> ClsZip::handleOf(const ZipEntryBase* entry) const {
    return ClsZipEntry::createNewZipEntry(archive.sharedModel(), entry);
}

Ref<ClsZipEntry> ClsZip::FirstEntry() {
    MethodFrame call(*this, "FirstEntry");
    return handleOf(model().entryAt(0));
}

Ref<ClsZipEntry> ClsZip::FirstMatchingEntry(Text pattern) {
    MethodFrame call(*this, "FirstMatchingEntry");
    LogBase& log = call.log();
    if (pattern.empty()) return log.fail("null parameter");
    std::string wanted(pattern);
    replaceChar(wanted, '\\', '/');
    log.LogData("pattern", wanted);
    ZipEntryBase* entry = model().entryAt(model().findMatchingEntry(wanted, 0));
    if (!entry) return log.fail("Matching file not found in zip archive.");
    log.LogData("match", entry->getFileName());
    return handleOf(entry);
}

Ref<ClsZipEntry> ClsZip::GetEntryByID(int id) {
    MethodFrame call(*this, "GetEntryByID");
    return handleOf(model().getEntryById(static_cast<uint32_t>(id)));
}

Ref<ClsZipEntry> ClsZip::GetEntryByIndex(int index) {
    MethodFrame call(*this, "GetEntryByIndex");
    LogBase& log = call.log();
    const ZipEntryBase* entry = model().entryAt(static_cast<size_t>(index));
    if (!entry) {
        log.LogError("Index out of range");
        log.LogDataLong("index", index);
        log.LogDataLong("numEntries", get_NumEntries());
        return nullptr;
    }
    log.LogDataLong("entryType", static_cast<int>(entry->kind()));
    log.LogDataLong("entryId", entry->entryId());
    return handleOf(entry);
}

Ref<ClsZipEntry> ClsZip::GetEntryByName(Text name) {
    MethodFrame call(*this, "GetEntryByName");
    LogBase& log = call.log();
    if (name.empty()) return log.fail("null parameter");
    const ZipEntryBase* entry = model().findEntryByName(name, log);
    if (!entry) {
        log.LogData("filename", name);
        return log.fail("File not found in zip archive");
    }
    log.LogInfo("Found entry and returning ZipEntry object...");
    return handleOf(entry);
}

bool ClsZip::DeleteEntry(ClsZipEntry& entry) {
    MethodFrame call(*this, "DeleteEntry");
    call.log().LogDataLong("entryId", entry.entryId());
    const bool deleted = model().removeEntryById(entry.entryId());
    call.log().LogInfo(deleted ? "Deleted entry." : "Nothing deleted.");
    return deleted;
}

bool ClsZip::VerifyPassword() {
    MethodFrame call(*this, "VerifyPassword");
    call.log().LogDataLong("NumEntries", get_NumEntries());
    for (const auto& entry : model().entries()) {
        auto* mapped = dynamic_cast<ZipEntryMapped*>(entry.get());
        const std::optional<bool> valid = mapped ? mapped->verifyEntryPassword(call.log()) : std::nullopt;
        if (!valid.has_value()) continue;
        call.log().LogInfo(*valid ? "Password is valid" : "Password is NOT valid.");
        return *valid;
    }
    return true;
}

bool ClsZip::IsPasswordProtected(Text zipPath) {
    MethodFrame call(*this, "IsPasswordProtected");
    ZipArchive other;
    if (!other.openZip(zipPath, call.log())) return false;
    const bool isProtected = other.model().encryption == ZipEncryption::traditional;
    call.log().LogDataLong("passwordProtected", int{isProtected});
    return isProtected;
}

std::string ClsZip::GetDirectoryAsXML() {
    MethodFrame call(*this, "GetDirectoryAsXML");
    return zipDirectoryAsXml(model());
}

}  // namespace vantrel
