// EncryptedData (RFC 5652 section 8) under a password: the schemes of PKCS#12, and PBES2.
#pragma once

#include "crypto/keys/password_schemes.h"

namespace vantrel {

class Pkcs7_EncryptedData {
public:
    /// The whole ContentInfo.
    static std::optional<DataBuffer> buildEncryptedData(const PbePassword& password, const PbeAlgorithm& algorithm,
                                                        ByteView data, LogBase& log);

    /// Reads and decrypts. A wrong password shows only when the content is parsed.
    [[nodiscard]] bool load(DerReader in, const PbePassword& password, LogBase& log);

    ByteView content() const { return content_; }
    const PbeAlgorithm& algorithm() const { return algorithm_; }

private:
    PbeAlgorithm algorithm_;
    DataBuffer content_;
};

}  // namespace vantrel
