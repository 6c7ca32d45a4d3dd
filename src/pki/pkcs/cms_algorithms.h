// The algorithm identifiers of CMS that carry parameters: content ciphers, RSAES-OAEP and RSASSA-PSS.
#pragma once

#include <optional>
#include <string>

#include "asn1/der_reader.h"
#include "crypto/cipher/cipher_id.h"
#include "crypto/pubkey/rsa/rsa.h"

namespace vantrel {

class DerWriter;

/// The cipher of an EnvelopedData.
struct ContentEncryptionAlg {
    std::string oid;
    DataBuffer iv;            ///< or the nonce of GCM
    int keyLengthInBits = 0;  ///< 0 when a message does not say
    int64_t icvLen = 12;      ///< the size of a GCM tag

    /// The algorithm nearest to the key length that is asked for, with a fresh IV.
    static std::optional<ContentEncryptionAlg> choose(CipherId cipher, int keyLength, LogBase& log);
    /// Any algorithm reads; one that is not known fails when it is used.
    static ContentEncryptionAlg read(const AsnAlgorithm& algorithm, LogBase& log);

    void write(DerWriter& out) const;
    void logAlgorithm(LogBase& log) const;
    /// The size of a fresh content key. Single DES takes all 8 bytes of its key, whatever length it reports.
    size_t contentKeyBytes() const;

    /// Both append to `out`. The size of the key wins over keyLengthInBits.
    [[nodiscard]] bool bulkEncryptData(ByteView key, ByteView content, DataBuffer& out, LogBase& log) const;
    [[nodiscard]] bool symmetricDecrypt(ByteView key, ByteView encrypted, DataBuffer& out, LogBase& log) const;
};

/// The parameters of RSAES-OAEP or RSASSA-PSS (RFC 4055). What is absent stays empty.
struct RsaPaddingParameters {
    std::string hashOid;
    std::string maskGenOid;
    std::string maskGenHashOid;
    ByteView label;          ///< OAEP
    int64_t saltLength = 0;  ///< PSS

    static RsaPaddingParameters read(const AsnAlgorithm& algorithm);

    /// SHA-1, the default, for a hash that is absent or unknown.
    HashId hash() const;
    HashId maskGenHash() const;
};

/// The identifier of SHA-1 stands in for a hash that has none.
void writeDigestAlgorithm(DerWriter& out, HashId hash, bool includeNull);
void writeKeyEncryptionAlgorithm(DerWriter& out, const RsaEncryption& how);
void writePssAlgorithm(DerWriter& out, HashId hash, size_t saltLength);

}  // namespace vantrel
