// How a certificate reaches a private key that a store names for it.
#pragma once

#include "pki/store/store_entry.h"

namespace vantrel {

/// A certificate of the caller's own; null for no entry. Its key, if it has one, works in place and is not read out.
Ref<Certificate> createFromStoreEntry(const StoreEntryPtr& entry, LogBase& log);

/// The record with which the certificate came from a store or, failing that, the one that a system store has for it.
std::optional<KeyContainerInfo> getKeyProviderInfo(Certificate& certificate, LogBase& log);

/// The certificate's privateKey(). One that has none, having come from a file say, first gets its stored key.
/// Whoever is about to sign or decrypt with a caller's certificate asks here.
std::shared_ptr<const _vnPublicKey> reachPrivateKey(Certificate& certificate, LogBase& log);

/// The same, and a stored key is read out if it is exportable: see isPrivateKey of the result.
std::shared_ptr<const _vnPublicKey> exportStoredKey(Certificate& certificate, LogBase& log);

}  // namespace vantrel
