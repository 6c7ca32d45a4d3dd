// The certificates, keys, requests and revocation lists that a PEM text or a PKCS#7 bundle holds.
#pragma once

#include "crypto/keys/pem_armour.h"
#include "pki/x509/certificate.h"

namespace vantrel {

/// The items of a PEM text or of a PKCS#7 bundle, each kind in the order in which it came.
class PemContents {
public:
    static constexpr std::string_view kRequestLabel = "CERTIFICATE REQUEST";
    static constexpr std::string_view kCrlLabel = "X509 CRL";

    std::vector<_vnPublicKey> privateKeys;
    std::vector<_vnPublicKey> publicKeys;
    /// A PKCS#7 certificate that does not parse keeps its place, as null; a PEM block that does not is left out.
    std::vector<Ref<Certificate>> certificates;
    std::vector<std::string> csrs;  ///< base64
    std::vector<std::string> crls;  ///< base64
    /// The PEM blocks that failed to load, and how many of them were certificates.
    size_t failedBlocks = 0;
    size_t failedCertificates = 0;

    // These two add to what is here, and put the certificates into `cache` too, if there is one.

    /// A bad block fails the load, but the others are still read. A text without blocks is the base64 of one key.
    [[nodiscard]] bool loadPem(std::string_view text, std::string_view password, SystemCerts* cache, LogBase& log);
    [[nodiscard]] bool loadP7b(ByteView der, SystemCerts* cache, LogBase& log);

    /// Gives the certificate the first private key that belongs to it; false when none does.
    bool findAndCopyPrivateKeyToCert(Certificate& certificate) const;
    /// The first certificate that is for the key, or null.
    Ref<Certificate> findCertForKey(const _vnPublicKey& key) const;

private:
    bool addPemItem(const PemBlock& block, std::string_view password, SystemCerts* cache, LogBase& log);
    bool addCertificateBlock(const PemBlock& block, SystemCerts* cache, LogBase& log);
    bool addBareKey(std::string_view base64, LogBase& log);
};

}  // namespace vantrel
