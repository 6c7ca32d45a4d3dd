// DKIM (RFC 6376) and DomainKeys (RFC 4870) signatures over raw MIME bytes: signing, verifying, and the public keys
// that verification finds in a table filled in advance or in DNS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "crypto/hash/hash_id.h"
#include "crypto/keys/public_key.h"
#include "net/socket/dns_records.h"

namespace vantrel {

class DataBuffer;
class LogBase;

struct DkimSettings {
    std::string alg = "rsa-sha256";
    /// "relaxed" or "simple".
    std::string canon = "relaxed";
    std::string domain;
    std::string selector;
    std::string headers = "mime-version:date:message-id:subject:from:to:content-type";
    /// Canonical body bytes that bh= covers; 0 for all of them.
    uint32_t bodyLengthCount = 0;
};

struct DomainKeySettings {
    std::string alg = "rsa-sha1";
    /// "simple", or anything else for nofws.
    std::string canon = "nofws";
    std::string domain;
    std::string selector;
    /// The fields to sign, in any order.
    std::string headers = "mime-version:date:message-id:subject:from:to:content-type";
};

/// Where verification finds the public key of a selector and domain.
class DkimKeySource {
public:
    DkimKeySource() = default;
    /// Asks this name server instead of the system's.
    explicit DkimKeySource(DnsRecords dns) : dns_(std::move(dns)) {}

    /// Stores a key for "selector.domain", replacing one stored before. False when the bytes hold no key.
    bool addPublicKey(std::string_view selector, std::string_view domain, ByteView keyBytes, LogBase& log);
    /// Fetches the key from DNS and stores it.
    bool prefetchPublicKey(std::string_view selector, std::string_view domain, LogBase& log);

    /// The stored key, or null.
    const _vnPublicKey* checkPublicKeyHash(std::string_view selector, std::string_view domain, LogBase& log) const;
    /// The TXT text of "selector._domainkey.domain".
    std::optional<std::string> lookUp(const std::string& name, LogBase& log) const;

private:
    std::unordered_map<std::string, _vnPublicKey> preloaded_;
    DnsRecords dns_;
};

/// The digest that an algorithm name chooses when signing, DKIM or DomainKeys: SHA-256 when it contains "256", else
/// SHA-1.
HashId dkimSigningHash(std::string_view alg);

/// RSA with PKCS#1 v1.5 over a digest, in base64. Only an RSA private key signs.
bool signCanonicalized(ByteView digest, const _vnPublicKey& key, HashId hash, std::string& out, LogBase& log);
/// The signed message: the signature field that ends in "b=", the base64 signature folded after it, then the message.
void writeSignedMessage(std::string& field, std::string& signature, std::string_view message, DataBuffer& out,
                        LogBase& log);
/// Checks an RSA signature over `data`: PKCS#1 v1.5, and PSS when that padding does not decode.
bool dkimVerifyBytes(HashId hash, ByteView data, ByteView signature, const _vnPublicKey& key, LogBase& log);

/// The message gets one CRLF more at its end while the worker runs; `message` has its old content afterwards.
/// The output is the new field followed by the message with that CRLF, written even when a step fails.
bool addDkimSig(DataBuffer& message, const DkimSettings& settings, const _vnPublicKey& key, DataBuffer& out,
                LogBase& log);
bool addDomainKeySig(DataBuffer& message, const DomainKeySettings& settings, const _vnPublicKey& key, DataBuffer& out,
                     LogBase& log);

/// `info` receives the JSON record of the check; it is empty when the index does not pass.
bool verifyDkimSig(int index, DataBuffer& message, const DkimKeySource& keys, std::string& info, LogBase& log);
bool verifyDomainKeySig(int index, DataBuffer& message, const DkimKeySource& keys, std::string& info, LogBase& log);

/// The wanted fields that the message has, lower-cased and in message order.
std::string getDomainKeysHdrFieldOrder(std::string_view message, std::string_view wanted, LogBase& log);

}  // namespace vantrel
