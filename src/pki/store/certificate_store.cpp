#include "pki/store/certificate_store.h"

#include <algorithm>

#include "core/file_io.h"
#include "core/string_split.h"
#include "core/unicode_text.h"
#include "core/url_encode.h"
#include "fs/dir_auto_create.h"
#include "fs/file_sys.h"
#include "fs/temp_file.h"
#include "pki/store/key_provider.h"
#include "pki/store/store_files.h"
#include "platform/directory_reader.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

constexpr std::string_view kDefaultBundle = "/etc/ssl/certs/ca-certificates.crt";
constexpr std::string_view kEntryExtension = ".pem";
/// The registry keys below this one are the system stores under another name.
constexpr std::string_view kSystemStoresKey = "/software/microsoft/systemcertificates/";

// Dots are escaped too, so that a name is neither ".." nor that of an entry.
std::string folderNameOf(std::string_view name) {
    return percentEncoded(lowerUtf8(name), ByteSet("abcdefghijklmnopqrstuvwxyz0123456789-_"));
}

// "/key/key", escaped; empty when the path names no key.
std::string escapedKeyPath(std::string_view path) {
    std::string slashed(path);
    std::ranges::replace(slashed, '\\', '/');
    std::string escaped;
    for (const std::string_view key : splitOnString(slashed, "/")) escaped += '/' + folderNameOf(key);
    return escaped;
}

std::optional<std::string> storesFolder(StoreLocation location, LogBase& log) {
    return dataFolder("stores", location == StoreLocation::LocalMachine, log);
}

std::optional<std::string> registryFolder(StoreLocation location, const std::string& keyPath, LogBase& log) {
    if (keyPath.empty()) return log.fail("No registry path specified");
    const std::optional<std::string> folder = storesFolder(location, log);
    if (!folder) return std::nullopt;
    return *folder + "/registry" + keyPath;
}

std::optional<std::string> systemStoreOf(const std::string& keyPath) {
    if (!keyPath.starts_with(kSystemStoresKey) || keyPath.rfind('/') + 1 != kSystemStoresKey.size())
        return std::nullopt;
    std::string name;
    appendPercentDecoded(name, std::string_view(keyPath).substr(kSystemStoresKey.size()), false);
    return name;
}

std::string fileNameOf(const StoreEntry& entry) {
    return std::string(entry.thumbprint).append(kEntryExtension);
}

}  // namespace

const CertificateStore& CertificateStore::systemBundle() {
    // Never destroyed: detached threads may still verify certificates while the process ends.
    static const CertificateStore* const bundle = [] {
        auto store = std::make_unique<CertificateStore>();
        store->backing_ = Backing::Bundle;
        store->path_ = vnGetEnv("SSL_CERT_FILE").value_or("");
        if (store->path_.empty()) store->path_ = kDefaultBundle;

        LogNull quiet;
        DataBuffer content;
        auto entries = std::make_shared<StoreEntries>();
        // One damaged root must not take the others with it.
        if (loadFileUtf8(store->path_, content, quiet)) std::ignore = readStoreEntries(content, *entries, quiet);
        auto indexes = std::make_shared<Indexes>();
        for (const StoreEntryPtr& entry : *entries) {
            indexes->byKeyId[entry->fields().getSubjectKeyId()].push_back(entry);
            indexes->bySubject[entry->fields().getSubjectDN_noTags()].push_back(entry);
            indexes->byThumbprint[entry->thumbprint].push_back(entry);
        }
        store->entries_ = std::move(entries);
        store->indexes_ = std::move(indexes);
        return store.release();
    }();
    return *bundle;
}

CertificateStore::Opened CertificateStore::openFolder(std::string folder, StoreAccess access, LogBase& log) {
    std::vector<std::string> paths;
    DirectoryReader reader;
    if (const FileError error = reader.open(folder); error && !error.isNotFound()) {
        logOpenFailure(folder, error, log);
        return nullptr;
    }
    while (reader.isOpen() && reader.next()) {
        if (reader.entryName().ends_with(kEntryExtension)) paths.push_back((folder + '/').append(reader.entryName()));
    }
    std::ranges::sort(paths);

    auto entries = std::make_shared<StoreEntries>();
    DataBuffer content;
    for (const std::string& path : paths) {
        LogNull quiet;
        if (!loadFileUtf8(path, content, quiet) || !readStoreEntries(content, *entries, quiet)) {
            log.LogData("unreadableStoreFile", path);
        }
    }
    auto store = std::make_unique<CertificateStore>();
    store->backing_ = Backing::Folder;
    store->access_ = access;
    store->path_ = std::move(folder);
    store->entries_ = std::move(entries);
    return store;
}

CertificateStore::Opened CertificateStore::openCertStore(StoreLocation location, Text name, StoreAccess access,
                                                         LogBase& log) {
    LogContextExitor context(log, "openCertStore");
    const std::string folderName = folderNameOf(name);
    if (folderName.empty()) return log.fail("The name of the certificate store is empty.");
    if (location == StoreLocation::LocalMachine && (folderName == "root" || folderName == "authroot")) {
        return std::make_unique<CertificateStore>(systemBundle());
    }
    const std::optional<std::string> folder = storesFolder(location, log);
    return folder ? openFolder(*folder + "/system/" + folderName, access, log) : nullptr;
}

CertificateStore::Opened CertificateStore::openRegistryStore(StoreLocation location, Text path, StoreAccess access,
                                                             LogBase& log) {
    const std::string keyPath = escapedKeyPath(path);
    if (const auto name = systemStoreOf(keyPath)) return openCertStore(location, *name, access, log);
    const std::optional<std::string> folder = registryFolder(location, keyPath, log);
    if (!folder) return nullptr;
    if (FileSys::isDirectory(*folder)) return openFolder(*folder, access, log);
    log.LogData("regPath", path);
    return log.fail("There is no certificate store at this registry path.");
}

CertificateStore::Opened CertificateStore::createRegistryStore(StoreLocation location, Text path, LogBase& log) {
    if (const std::string keyPath = escapedKeyPath(path); !systemStoreOf(keyPath)) {
        const std::optional<std::string> folder = registryFolder(location, keyPath, log);
        if (!folder || !ensurePrivateFolder(*folder, log)) return nullptr;
    }
    return openRegistryStore(location, path, StoreAccess::ReadWrite, log);
}

CertificateStore::Opened CertificateStore::openVantrelRegistryStore(StoreAccess access, LogBase& log) {
    constexpr Text kPath = "Software/Vantrel/SystemCertificates";
    return access == StoreAccess::ReadOnly ? openRegistryStore(StoreLocation::LocalMachine, kPath, access, log)
                                           : createRegistryStore(StoreLocation::LocalMachine, kPath, log);
}

CertificateStore::Opened CertificateStore::openFileStore(Text path, StoreAccess access, LogBase& log) {
    const bool writable = access == StoreAccess::ReadWrite;
    if (writable && !FileSys::fileExists(path)) {
        if (!DirAutoCreate::ensureFile(path, log) || !writeFileUtf8(path, {}, log)) return nullptr;
    }
    DataBuffer content;
    if (!loadFileUtf8(path, content, log)) return nullptr;
    auto entries = std::make_shared<StoreEntries>();
    // Saving would drop whatever was not understood, such as a private key.
    if (!readStoreEntries(content, *entries, log) && (writable || entries->empty())) {
        return log.fail("The file holds something other than certificates in PEM, DER or PKCS7 form.");
    }
    // The working directory may change before the store is saved.
    std::optional<std::string> fullPath = writable ? FileSys::getFinalPathName(path, log) : std::string(path);
    if (!fullPath) return nullptr;

    auto store = std::make_unique<CertificateStore>();
    store->backing_ = Backing::File;
    store->access_ = access;
    store->path_ = std::move(*fullPath);
    store->entries_ = std::move(entries);
    return store;
}

CertificateStore::Opened CertificateStore::createMemoryStore() {
    return std::make_unique<CertificateStore>();
}

void CertificateStore::logCertificates(LogBase& log) const {
    LogContextExitor context(log, "certificates");
    for (const StoreEntryPtr& entry : entries()) {
        log.LogData("SubjectDN", entry->fields().getSubjectDN(log));
        log.LogData("SerialNum", lowerUtf8(entry->fields().getSerialNumber()));
    }
}

bool CertificateStore::checkWritable(LogBase& log) const {
    if (backing_ == Backing::Bundle) {
        log.LogData("path", path_);
        return log.fail("This store is the system's CA bundle, which is read-only. Use the current user's ROOT store.");
    }
    if (access_ == StoreAccess::ReadOnly) return log.fail("The certificate store was opened read-only.");
    return true;
}

bool CertificateStore::saveFile(const StoreEntries& entries, LogBase& log) const {
    LogContextExitor context(log, "saveCertStore");
    std::string text;
    for (const StoreEntryPtr& entry : entries) entry->appendPem(text);
    ReplacementFile file;
    return file.open(path_, log) && file.writeBytes(asBytes(text), log) && file.commit(log);
}

bool CertificateStore::addCertificate(const VantrelX509& certificate, std::optional<KeyContainerInfo> key,
                                      LogBase& log) {
    LogContextExitor context(log, "addCertificateToMsStore");
    if (key) {
        LogContextExitor keyContext(log, "msPrivateKeyInfo");
        logKeyContainer(*key, log);
    }
    if (!checkWritable(log)) return false;

    // A copy that names no key must not cut the certificate off from its own.
    const StoreEntryPtr held = findCertBySha1Thumbprint(certificate.getSha1Thumbprint());
    if (held && !key) key = held->key;
    const auto entry = std::make_shared<const StoreEntry>(Certificate::createFromX509(certificate), std::move(key));
    auto changed = std::make_shared<StoreEntries>(entries());
    if (held) {
        std::ranges::replace(*changed, held, entry);
    } else if (backing_ == Backing::Folder) {
        const auto comesLater = [&](const StoreEntryPtr& other) { return other->thumbprint > entry->thumbprint; };
        changed->insert(std::ranges::find_if(*changed, comesLater), entry);
    } else {
        changed->push_back(entry);
    }

    if (backing_ == Backing::File && !saveFile(*changed, log)) return false;
    if (backing_ == Backing::Folder) {
        std::string text;
        entry->appendPem(text);
        if (!publishPrivateFile(path_, fileNameOf(*entry), asBytes(text), true, log)) return false;
    }
    entries_ = std::move(changed);
    return true;
}

bool CertificateStore::removeCertificate(const VantrelX509& certificate, LogBase& log) {
    LogContextExitor context(log, "removeCertificate");
    constexpr Text kFailed = "Failed to delete certificate from certificate store.";
    if (!checkWritable(log)) return log.fail(kFailed);
    const StoreEntryPtr held = findCertBySha1Thumbprint(certificate.getSha1Thumbprint());
    if (!held) {
        log.LogError("The certificate is not in this store.");
        return log.fail(kFailed);
    }
    auto changed = std::make_shared<StoreEntries>(entries());
    std::erase_if(*changed, [&](const StoreEntryPtr& entry) { return entry->thumbprint == held->thumbprint; });

    if (backing_ == Backing::File && !saveFile(*changed, log)) return log.fail(kFailed);
    if (backing_ == Backing::Folder) {
        if (!FileSys::deleteFile(path_ + '/' + fileNameOf(*held), log)) return log.fail(kFailed);
        // Somebody may have put the certificate there under a name of their own. It would come back.
        const Opened reread = openFolder(path_, access_, log);
        if (reread && reread->findCertBySha1Thumbprint(held->thumbprint)) {
            log.LogData("storeFolder", path_);
            log.LogError("The certificate is in a file that is not named by its thumbprint. Remove that file.");
            return log.fail(kFailed);
        }
    }
    entries_ = std::move(changed);
    return true;
}

}  // namespace vantrel
