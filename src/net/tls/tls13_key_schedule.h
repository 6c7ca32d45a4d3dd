// The key schedule of TLS 1.3 (RFC 8446 section 7.1), without pre-shared keys.
#pragma once

#include "net/tls/record_protection.h"

namespace vantrel::tls {

class Tls13KeySchedule {
public:
    /// Derives the handshake traffic secrets. The transcript ends with the ServerHello.
    Tls13KeySchedule(const CipherSuite& suite, ByteView sharedSecret, ByteView transcript);

    /// The schedule one stage on, with the application traffic secrets. The transcript ends with the server's Finished.
    Tls13KeySchedule forApplicationData(ByteView transcript) const;

    /// The protection of the records that `writer` sends at this stage.
    std::unique_ptr<TlsSecurityParams> deriveKeys(Role writer) const;
    DigestValue finishedVerifyData(Role sender, ByteView transcript) const;

private:
    DataBuffer extract(ByteView salt, ByteView keyMaterial) const;
    DataBuffer expandLabel(ByteView secret, std::string_view label, ByteView context, size_t size) const;
    DataBuffer deriveSecret(std::string_view label, ByteView transcriptHash) const;
    void advance(ByteView keyMaterial, std::string_view clientLabel, std::string_view serverLabel, ByteView transcript);
    DigestValue hash(ByteView data) const;
    ByteView trafficSecret(Role role) const { return role == Role::Client ? clientSecret_ : serverSecret_; }

    const CipherSuite& suite_;
    DigestValue zeros_;
    DataBuffer stageSecret_;
    DataBuffer clientSecret_;
    DataBuffer serverSecret_;
};

}  // namespace vantrel::tls
