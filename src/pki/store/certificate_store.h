// A certificate store: a list of certificates that may each name a key.
#pragma once

#include <unordered_map>

#include "pki/store/store_entry.h"

namespace vantrel {

/// Both are kept in the per-user folder (see store_files.h).
enum class StoreLocation { CurrentUser, LocalMachine };

enum class StoreAccess { ReadOnly, ReadWrite };

inline StoreAccess storeAccess(bool readOnly) {
    return readOnly ? StoreAccess::ReadOnly : StoreAccess::ReadWrite;
}

/// Which certificates a search looks at.
struct StoreFilter {
    bool expired = false;          ///< those outside their validity instead of those within
    bool secureEmailOnly = false;  ///< not those whose extended key usage leaves out e-mail
};

/// Lists what was there when it was opened, with its own changes; these are written at once. It has no lock.
class CertificateStore {
public:
    using Text = std::string_view;
    using Opened = std::unique_ptr<CertificateStore>;

    // Opening (certificate_store.cpp). Each gives null on failure. Names ignore case.

    /// A store that does not exist is empty. "ROOT" and "AuthRoot" of the machine are the system's CA bundle, which
    /// cannot be changed.
    static Opened openCertStore(StoreLocation location, Text name, StoreAccess access, LogBase& log);
    static Opened openRegistryStore(StoreLocation location, Text path, StoreAccess access, LogBase& log);
    /// Opens the store if it exists.
    static Opened createRegistryStore(StoreLocation location, Text path, LogBase& log);
    static Opened openVantrelRegistryStore(StoreAccess access, LogBase& log);
    /// For writing, a missing file is created. It is saved as PEM, whatever it was.
    static Opened openFileStore(Text path, StoreAccess access, LogBase& log);
    static Opened createMemoryStore();

    const StoreEntries& entries() const { return *entries_; }
    StoreEntries emailEntries() const;
    void logCertificates(LogBase& log) const;

    /// Replaces the entry of the same certificate, if there is one.
    [[nodiscard]] bool addCertificate(const VantrelX509& certificate, std::optional<KeyContainerInfo> key,
                                      LogBase& log);
    [[nodiscard]] bool removeCertificate(const VantrelX509& certificate, LogBase& log);

    // Searches (store_searches.cpp). Each gives the first match. Only e-mail addresses and hex ignore case.

    /// The part is an attribute's name, such as "CN", or its OID.
    StoreEntryPtr findBySubjectPart(Text part, Text value, StoreFilter filter, LogBase& log) const;
    /// These prefer a certificate that is valid now.
    StoreEntryPtr findBySubjectPartAnyValidity(Text part, Text value, LogBase& log) const;
    StoreEntryPtr findBySubjectDN(const std::string& tagFreeDN, Text dn, LogBase& log) const;
    StoreEntryPtr findByEmailAddress(Text address, bool secureEmailOnly, LogBase& log) const;
    /// By common name, e-mail address, organization, unit, locality, state or country, in that order.
    StoreEntryPtr findCertBySubject(Text value, LogBase& log) const;
    StoreEntryPtr findCertForSecureEmail(Text address, LogBase& log) const;
    StoreEntryPtr findCertByRfc822Name(Text name, StoreFilter filter, LogBase& log) const;

    StoreEntryPtr findCertBySerial(Text serialHex) const;
    /// The issuer is its common name, or its whole name. The leading "00" of the serial may be left out.
    StoreEntryPtr findCertBySerialAndIssuer(Text serialHex, Text issuer, LogBase& log) const;
    StoreEntryPtr findCertBySha1Thumbprint(Text thumbprintHex) const;
    /// An MD5 or SHA-1 digest.
    StoreEntryPtr findCertByHash(ByteView hash, LogBase& log) const;
    /// The empty name finds a certificate that has no key.
    StoreEntryPtr findCertByKeyContainer(Text containerName) const;
    StoreEntryPtr findCertByPolicyOid(Text oid, LogBase& log) const;
    StoreEntryPtr findCertBySubjectKeyId(const std::string& keyIdBase64, bool preferSelfSigned) const;
    /// By name alone.
    StoreEntryPtr findIssuer(const VantrelX509& certificate) const;
    /// An entry with the certificate's public key, and its key identifier or subject.
    StoreEntryPtr findSameAuthority(const VantrelX509& certificate, LogBase& log) const;

private:
    enum class Backing { Memory, Folder, File, Bundle };
    using Index = std::unordered_map<std::string, StoreEntries>;

    /// Only the bundle has them: it is large, and is asked at every connection.
    struct Indexes {
        Index byKeyId;
        Index bySubject;
        Index byThumbprint;
    };

    static const CertificateStore& systemBundle();
    static Opened openFolder(std::string folder, StoreAccess access, LogBase& log);
    /// The entries among which those with that key are.
    std::span<const StoreEntryPtr> candidates(Index Indexes::*index, const std::string& key) const;
    bool checkWritable(LogBase& log) const;
    bool saveFile(const StoreEntries& entries, LogBase& log) const;

    Backing backing_ = Backing::Memory;
    StoreAccess access_ = StoreAccess::ReadWrite;
    std::string path_;
    std::shared_ptr<const StoreEntries> entries_ = std::make_shared<StoreEntries>();
    std::shared_ptr<const Indexes> indexes_;
};

/// Whether the digest can be a certificate's MD5 or SHA-1 thumbprint; if not, the log says so.
[[nodiscard]] bool isThumbprintSize(ByteView hash, LogBase& log);

}  // namespace vantrel
