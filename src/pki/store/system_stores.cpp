#include "pki/store/system_stores.h"

#include "pki/store/certificate_store.h"
#include "pki/store/store_keys.h"

namespace vantrel::SystemStores {
namespace {

using Names = std::span<const std::string_view>;

constexpr std::string_view kMy = "MY";
constexpr std::string_view kAddressBook = "ADDRESSBOOK";
constexpr std::string_view kCa = "CA";
constexpr std::string_view kRoot = "ROOT";
constexpr std::string_view kAuthority = "CertificationAuthority";
constexpr std::string_view kAuthRoot = "AuthRoot";
constexpr std::string_view kPeople = "TrustedPeople";
constexpr std::string_view kPublisher = "TrustedPublisher";

constexpr std::string_view kAll[] = {kMy, kAddressBook, kCa, kRoot, kAuthority, kAuthRoot, kPeople, kPublisher};
constexpr std::string_view kPersonal[] = {kMy, kAddressBook};

// Nothing is kept open: a finder remembers what it found, and so sees whatever was installed since its last search.
template <class Search>
StoreEntryPtr firstIn(Names names, Search search) {
    LogNull quiet;
    for (const std::string_view name : names) {
        for (const StoreLocation location : {StoreLocation::CurrentUser, StoreLocation::LocalMachine}) {
            const auto store = CertificateStore::openCertStore(location, name, StoreAccess::ReadOnly, quiet);
            if (!store || store->entries().empty()) continue;
            if (StoreEntryPtr found = search(*store)) return found;
        }
    }
    return nullptr;
}

// The searches that a finder makes through searches() below.

StoreEntryPtr findBySubjectKeyId(const std::string& keyIdBase64, LogBase& log) {
    static constexpr std::string_view kAuthorities[] = {kCa, kPeople, kPublisher, kRoot, kAuthority, kAuthRoot};
    LogContextExitor context(log, "msFindCertBySubjectKeyId");
    if (log.verbose()) log.LogData("subjectKeyId", keyIdBase64);
    const auto searchIn = [&](Names names, bool preferSelfSigned) {
        return firstIn(names,
                       [&](const auto& store) { return store.findCertBySubjectKeyId(keyIdBase64, preferSelfSigned); });
    };
    const StoreEntryPtr personal = searchIn(kPersonal, false);
    return personal ? personal : searchIn(kAuthorities, true);
}

StoreEntryPtr findBySerialAndIssuer(std::string_view serialHex, std::string_view issuer, LogBase& log) {
    LogContextExitor context(log, "msFindMsCertBySerialAndIssuerCN");
    return firstIn(kAll, [&](const auto& store) { return store.findCertBySerialAndIssuer(serialHex, issuer, log); });
}

StoreEntryPtr findByHash(ByteView hash, LogBase& log) {
    LogContextExitor context(log, "msFindAddByHash");
    return firstIn(kAll, [&](const auto& store) { return store.findCertByHash(hash, log); });
}

StoreEntryPtr findByEmail(std::string_view address, LogBase& log) {
    LogContextExitor context(log, "msFindByEmail");
    return firstIn(kPersonal, [&](const auto& store) { return store.findByEmailAddress(address, false, log); });
}

StoreEntryPtr findByCommonName(std::string_view commonName, LogBase& log) {
    LogContextExitor context(log, "msFindByCommonName");
    StoreEntryPtr found =
        firstIn(kAll, [&](const auto& store) { return store.findBySubjectPartAnyValidity("CN", commonName, log); });
    if (found) log.LogInfo("found certificate.");
    return found;
}

StoreEntryPtr findBySubjectOid(std::string_view oid, std::string_view value, LogBase& log) {
    static constexpr std::string_view kOrder[] = {kMy, kAddressBook, kPeople};
    LogContextExitor context(log, "msFindBySubjectOid");
    for (const bool expired : {false, true}) {
        const auto search = [&](const auto& store) {
            return store.findBySubjectPart(oid, value, {.expired = expired}, log);
        };
        if (StoreEntryPtr found = firstIn(kOrder, search)) return found;
    }
    return nullptr;
}

StoreEntryPtr findBySubjectDN(const std::string& tagFreeDN, std::string_view dn, LogBase& log) {
    static constexpr std::string_view kOrder[] = {kMy, kCa, kRoot, kAuthority, kAuthRoot, kPeople, kPublisher};
    LogContextExitor context(log, "msAddBySubjectPart");
    return firstIn(kOrder, [&](const auto& store) { return store.findBySubjectDN(tagFreeDN, dn, log); });
}

StoreEntryPtr findIssuer(const VantrelX509& certificate, LogBase& log) {
    static constexpr std::string_view kOrder[] = {kCa,        kRoot,     kMy,     kAddressBook,
                                                  kAuthority, kAuthRoot, kPeople, kPublisher};
    LogContextExitor context(log, "msFindIssuer");
    if (log.verbose()) log.LogData("FindIssuerForCertDN", certificate.getSubjectDN(log));
    StoreEntryPtr found = firstIn(kOrder, [&](const auto& store) { return store.findIssuer(certificate); });
    if (!found && log.verbose()) log.LogInfo("Did not find the issuer certificate.");
    return found;
}

}  // namespace

StoreEntryPtr findWithKey(const VantrelX509& certificate, LogBase& log) {
    if (log.verbose()) log.LogInfo("Checking the certificate stores for a private key...");
    const std::string thumbprint = certificate.getSha1Thumbprint();
    return firstIn(kAll, [&](const auto& store) {
        const StoreEntryPtr entry = store.findCertBySha1Thumbprint(thumbprint);
        return entry && entry->key ? entry : nullptr;
    });
}

bool isFoundInAnyTrustedCaRootsStore(const VantrelX509& certificate, LogBase& log) {
    LogContextExitor context(log, "isFoundInAnyTrustedCaRootsStore");
    return firstIn({&kRoot, 1}, [&](const auto& store) { return store.findSameAuthority(certificate, log); }) !=
           nullptr;
}

namespace {

class Searches final : public SystemStoreSearches {
public:
    Ref<Certificate> findBySubjectKeyId(const std::string& keyIdBase64, LogBase& log) const override {
        return createFromStoreEntry(SystemStores::findBySubjectKeyId(keyIdBase64, log), log);
    }
    Ref<Certificate> findBySerialAndIssuer(std::string_view serialHex, std::string_view issuer,
                                           LogBase& log) const override {
        return createFromStoreEntry(SystemStores::findBySerialAndIssuer(serialHex, issuer, log), log);
    }
    Ref<Certificate> findByHash(ByteView hash, LogBase& log) const override {
        return createFromStoreEntry(SystemStores::findByHash(hash, log), log);
    }
    Ref<Certificate> findByEmail(std::string_view address, LogBase& log) const override {
        return createFromStoreEntry(SystemStores::findByEmail(address, log), log);
    }
    Ref<Certificate> findByCommonName(std::string_view commonName, LogBase& log) const override {
        return createFromStoreEntry(SystemStores::findByCommonName(commonName, log), log);
    }
    Ref<Certificate> findBySubjectOid(std::string_view oid, std::string_view value, LogBase& log) const override {
        return createFromStoreEntry(SystemStores::findBySubjectOid(oid, value, log), log);
    }
    Ref<Certificate> findBySubjectDN(const std::string& tagFreeDN, std::string_view dn, LogBase& log) const override {
        return createFromStoreEntry(SystemStores::findBySubjectDN(tagFreeDN, dn, log), log);
    }
    Ref<Certificate> findIssuer(const VantrelX509& certificate, LogBase& log) const override {
        return createFromStoreEntry(SystemStores::findIssuer(certificate, log), log);
    }
    std::shared_ptr<const _vnPublicKey> reachPrivateKey(Certificate& certificate, LogBase& log) const override {
        return vantrel::reachPrivateKey(certificate, log);
    }
    bool isFoundInAnyTrustedCaRootsStore(const VantrelX509& certificate, LogBase& log) const override {
        return SystemStores::isFoundInAnyTrustedCaRootsStore(certificate, log);
    }
};

}  // namespace

const SystemStoreSearches& searches() {
    static constexpr Searches stores;
    return stores;
}

const SystemRootStores& rootStores() {
    return searches();
}

}  // namespace vantrel::SystemStores
