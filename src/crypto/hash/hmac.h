#pragma once

#include <initializer_list>

#include "crypto/hash/digest.h"

namespace vantrel {

class DataBuffer;
class LogBase;

/// HMAC (RFC 2104). An object absorbs its key once and then serves any number of messages, without allocating.
class Hmac {
public:
    /// True for SHA-1, SHA-2, SHA-3, MD2, MD4, MD5 and RIPEMD.
    static bool supports(HashId id);
    /// The same, logging the reason for a refusal.
    [[nodiscard]] static bool checkSupported(HashId id, LogBase& log);

    /// For a hash that the user chose: appends the MAC, or fails when the hash has no HMAC.
    [[nodiscard]] static bool doHmacToDb(ByteView data, ByteView key, HashId id, DataBuffer& out, LogBase& log);
    /// For a hash known to be supported.
    static DigestValue doHMAC(ByteView data, ByteView key, HashId id);
    static DigestValue hmacMd5(ByteView key, ByteView data) { return doHMAC(data, key, HashId::Md5); }
    static DigestValue hmacSha1(ByteView key, ByteView data) { return doHMAC(data, key, HashId::Sha1); }
    static DigestValue hmacSha256(ByteView key, ByteView data) { return doHMAC(data, key, HashId::Sha256); }
    static DigestValue hmacSha384(ByteView key, ByteView data) { return doHMAC(data, key, HashId::Sha384); }

    /// The hash must be a supported one.
    Hmac(HashId id, ByteView key);
    Hmac(const Hmac&) = default;
    Hmac& operator=(const Hmac&) = default;
    ~Hmac();

    size_t size() const { return message_.size(); }

    Hmac& update(ByteView data);
    /// The MAC of the data since the last finish; the next message starts here.
    DigestValue finish();
    /// One whole message from its pieces: doHmacSet({sequenceNumber, header, payload}).
    DigestValue doHmacSet(std::initializer_list<ByteView> pieces);

private:
    Digest afterInnerPad_;
    Digest afterOuterPad_;
    Digest message_;
};

}  // namespace vantrel
