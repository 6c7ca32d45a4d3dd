// The algorithms of SSH that this client speaks, what it offers in its KEXINIT and how it chooses among the server's
// (RFC 4253 section 7.1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_buffer.h"
#include "crypto/hash/hash_id.h"

namespace vantrel {

class LogBase;
struct SshSettings;

enum class SshCipherKind { None, ChaChaPoly, AesCtr, AesCbc, TwofishCbc, BlowfishCbc, TripleDesCbc, Arc4 };

struct SshCipherRow {
    std::string_view name;
    uint32_t id;
    SshCipherKind kind;
    uint32_t keyBytes;
    uint32_t ivBytes;
    uint32_t blockSize;  ///< of the padding
    std::string_view description;
};

struct SshMacRow {
    std::string_view name;
    uint32_t id;
    HashId hash;
    uint32_t keyBytes;
    uint32_t macBytes;
    bool encryptThenMac;
};

enum class SshKexKind { Curve25519, Ecdh, FixedGroup, GroupExchange };

struct SshKexRow {
    std::string_view name;
    uint32_t id;
    SshKexKind kind;
    HashId hash;
    int group;               ///< the MODP group of a fixed-group method
    std::string_view curve;  ///< of an ECDH method
};

struct SshHostKeyRow {
    std::string_view name;
    uint32_t id;
};

inline constexpr uint32_t kCompressionNone = 0;
inline constexpr uint32_t kCompressionZlib = 1;
inline constexpr uint32_t kCompressionZlibDelayed = 2;

const SshCipherRow* findSshCipher(std::string_view name);
const SshCipherRow& sshCipherById(uint32_t id);
const SshMacRow* findSshMac(std::string_view name);
const SshMacRow& sshMacById(uint32_t id);
const SshKexRow* findSshKex(std::string_view name);
const SshHostKeyRow* findSshHostKey(std::string_view name);
std::string_view sshHostKeyName(uint32_t id);

/// False for the old OpenSSH servers that want CBC ciphers first.
bool preferCtrFor(std::string_view serverVersion);

/// The name-lists of our KEXINIT, which depend on the settings, the server's line and UncommonOptions.
struct SshOffer {
    std::string kex, hostKey, cipher, mac, compression;
};
/// May change settings.enableCompression for a few servers.
SshOffer buildSshOffer(SshSettings& settings, std::string_view serverVersion, LogBase& log);
/// The pseudo-methods of the strict key exchange that closes the prefix-truncation hole: each side lists its own in
/// its first KEXINIT, and with both, sequence numbers restart at every NEWKEYS.
inline constexpr std::string_view kStrictKexClientMarker = "kex-strict-c-v00@openssh.com";
inline constexpr std::string_view kStrictKexServerMarker = "kex-strict-s-v00@openssh.com";

/// The KEXINIT payload with a fresh cookie; `strictMarker` adds ours to the kex list (first exchange only).
DataBuffer buildKexInit(const SshOffer& offer, bool strictMarker);

/// The names that negotiation chose, for the owner's properties.
struct SshAlgorithms {
    std::string kex;
    std::string hostKey;
    std::string cipherIn, cipherOut;
    std::string macIn, macOut;
    std::string compressionIn, compressionOut;
};

/// The name-lists of a KEXINIT in their order on the wire; "out" is client to server.
enum KexInitList : size_t {
    kKexList,
    kHostKeyList,
    kCipherOutList,
    kCipherInList,
    kMacOutList,
    kMacInList,
    kCompressionOutList,
    kCompressionInList,
    kLanguageOutList,
    kLanguageInList,
    kKexInitLists
};
/// The lists up to the languages, which the session log shows.
inline constexpr size_t kAlgorithmLists = kLanguageOutList;

/// What negotiation chose for each direction; ids of the tables above.
struct SshNegotiated {
    uint32_t cipherIn = 0, cipherOut = 0;
    uint32_t macIn = 0, macOut = 0;
    uint32_t compressionIn = 0, compressionOut = 0;
    bool delayedCompression = false;
    const SshKexRow* kex = nullptr;
    uint32_t hostKey = 0;
    /// The signature of an RSA user key: 1 "ssh-rsa", 2 "rsa-sha2-256", 3 "rsa-sha2-512".
    uint32_t userAuthRsaVariant = 1;
    /// The server's kex list holds kStrictKexServerMarker.
    bool serverStrictKex = false;
    SshAlgorithms names;
    /// The server's lists as it sent them, by KexInitList.
    std::string serverLists[kAlgorithmLists];
};

/// Why a negotiation failed, as the setup reads it.
enum class SshKexFailure : uint32_t {
    None = 0,
    Compression = 1,
    HostKey = 2,
    Kex = 3,
    Cipher = 4,
    Mac = 5,
};

/// Reads the server's KEXINIT and makes every choice; all are attempted and the reason left is that of the last
/// failure.
[[nodiscard]] bool negotiateSshAlgorithms(ByteView serverKexInit, const SshOffer& offer, bool allowCompression,
                                          SshNegotiated& chosen, SshKexFailure& reason, LogBase& log);

/// The client-to-server key size of nbits (RFC 4419), capped by the exchange hash, and the group size to ask for.
void computeKexBits(const SshNegotiated& chosen, uint32_t& nbits, uint32_t& pbits);

}  // namespace vantrel
