// Searches across the system stores of the user and of the machine: the last source of every certificate finder.
#pragma once

#include "pki/store/store_entry.h"
#include "pki/x509/system_store_searches.h"

/// Each search visits the stores that suit it, the user's before the machine's, and gives the first match or null.
/// A store that cannot be opened is passed over.
namespace vantrel::SystemStores {

StoreEntryPtr findBySubjectKeyId(const std::string& keyIdBase64, LogBase& log);
/// The issuer is its common name or its whole name.
StoreEntryPtr findBySerialAndIssuer(std::string_view serialHex, std::string_view issuer, LogBase& log);
/// An MD5 or SHA-1 digest.
StoreEntryPtr findByHash(ByteView hash, LogBase& log);
StoreEntryPtr findByEmail(std::string_view address, LogBase& log);
StoreEntryPtr findByCommonName(std::string_view commonName, LogBase& log);
/// A certificate that is valid now is preferred, in whichever store it is.
StoreEntryPtr findBySubjectOid(std::string_view oid, std::string_view value, LogBase& log);
StoreEntryPtr findBySubjectDN(const std::string& tagFreeDN, std::string_view dn, LogBase& log);
/// By name alone.
StoreEntryPtr findIssuer(const VantrelX509& certificate, LogBase& log);
/// An entry of this very certificate that names a key.
StoreEntryPtr findWithKey(const VantrelX509& certificate, LogBase& log);

/// Whether a "ROOT" store has a certificate with this one's public key.
bool isFoundInAnyTrustedCaRootsStore(const VantrelX509& certificate, LogBase& log);
/// The same, for the trust decision of certificate verification.
const SystemRootStores& rootStores();

/// These searches, for the certificate finders. Each found entry becomes a certificate with createFromStoreEntry.
const SystemStoreSearches& searches();

}  // namespace vantrel::SystemStores
