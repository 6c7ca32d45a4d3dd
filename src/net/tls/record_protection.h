// The encryption and authentication of records.
#pragma once

#include <memory>
#include <optional>

#include "core/data_buffer.h"
#include "net/tls/cipher_suites.h"
#include "net/tls/tls_codes.h"

namespace vantrel::tls {

struct Record {
    ContentType type;
    Version version;
    ByteView payload;
};

/// The write keys of one side.
struct TrafficKeys {
    ByteView macKey;
    ByteView key;
    ByteView iv;
};

/// The protection of one direction of a connection, from one change of keys to the next.
class TlsSecurityParams {
public:
    static std::unique_ptr<TlsSecurityParams> create(const CipherSuite& suite, Version version,
                                                     const TrafficKeys& keys);
    virtual ~TlsSecurityParams() = default;

    /// Appends the protected form of the next record's payload.
    virtual void encryptFragment(const Record& record, DataBuffer& out) = 0;
    /// Works in place. Gives the plaintext of the next record, or nothing when it is not authentic.
    virtual std::optional<ByteView> decryptFragment(ContentType type, Version version, MutableByteView fragment,
                                                    LogBase& log) = 0;
};

}  // namespace vantrel::tls
