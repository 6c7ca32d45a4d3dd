#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/hash/hash_id.h"

namespace vantrel {

class _vnDataSource;
class DataBuffer;
class Haval2;
class LogBase;
class ProgressMonitor;

/// Hash algorithms by identifier: their names, lengths and object identifiers, and digests in one call.
/// For a running digest see Digest (digest.h).
class _vnHash {
public:
    /// The lenient lookup, for names from documents and protocols. An unknown name means SHA-1. Any name that merely
    /// contains "sha384" ("rsa-sha384") means SHA3-384, so pass bare names.
    static HashId hashId(std::string_view name);
    /// The strict lookup, for property values. An unknown name means SHA-1.
    static HashId hashNameToId(std::string_view name);
    /// The hash that the lenient lookup finds, but only when the name is that hash's own, whatever its case, blanks,
    /// dashes and underscores: "sha224" and "sha512-256" find nothing. "none" finds HashId::None.
    static std::optional<HashId> hashIdOfOwnName(std::string_view name);
    /// The hash that a signature is verified with: that of hashIdOfOwnName. A near miss such as "sha224" would else be
    /// read as SHA-1, and a signature taken that its signer never made; such a name is logged as the error.
    static std::optional<HashId> hashIdToVerify(std::string_view name, LogBase& log);

    /// "SHA-256", "SHA256" and "sha256". The last is "sha1" for an identifier without a lower-case name.
    static std::string_view hashName(HashId id);
    static std::string hashNameCompact(HashId id);
    static std::string_view hashIdToName(HashId id);
    static void logHashName(HashId id, LogBase& log);

    static size_t hashLen(HashId id);
    /// The input block length, as HMAC needs it; 0 for an identifier that has no HMAC.
    static size_t blockLen(HashId id);

    /// Object identifiers are dotted text. HashId::None or an empty text says that there is none.
    static HashId oidToHashId(std::string_view oid);
    static std::string_view hashIdToOidText(HashId id);
    /// As hashIdToOidText, but only for algorithms that can be computed: not for GOST.
    static std::string_view hashIdToAlgId(HashId id);
    static std::string_view hashNameToOidStr(std::string_view name);
    /// From a CryptoAPI algorithm number, as smart-card minidrivers use them.
    static std::string_view calgToOid(uint32_t algorithm);

    static MacId macNameToId(std::string_view name);
    static std::string_view macIdToName(MacId id);

    /// Always hashLen(id) bytes. Identifiers without an algorithm here give a shortened SHA-1; a tree combine of
    /// anything but whole hashes gives zeros.
    static DigestValue hashBytes(ByteView data, HashId id);
    /// Appends the digest.
    static void doHash(ByteView data, HashId id, DataBuffer& out);
    /// The digest of the pieces joined: hashBufferSet({header, body}, id).
    static DigestValue hashBufferSet(std::initializer_list<ByteView> pieces, HashId id);

    /// Reads the source to its end and appends the digest to `out`. `copy`, if given, receives every byte read.
    [[nodiscard]] static bool hashDataSource(_vnDataSource& source, HashId id, DataBuffer* copy, DataBuffer& out,
                                             ProgressMonitor& progress, LogBase& log);
    [[nodiscard]] static bool hashDataSource(_vnDataSource& source, Haval2 haval, DataBuffer& out,
                                             ProgressMonitor& progress, LogBase& log);
};

/// Logs the digest of the data in place of the data, with the hash and the binary encoding chosen by name.
void LogDataHash(std::string_view tag, std::string_view hashName, std::string_view encoding, ByteView data,
                 LogBase& log);

}  // namespace vantrel
