#pragma once

#include "pki/pkcs/cms_signing.h"

namespace vantrel {

/// Gathers the certificates that go into a SignedData: each once, and each chain with its root first.
class EmbeddedCertificates {
public:
    EmbeddedCertificates(const CmsSigning& how, LogBase& log) : how_(how), log_(log) {}

    /// For a new message. These fail when a chain cannot be built.
    [[nodiscard]] bool addSigners(const CertList& signers);
    /// For a message that gets a further signer.
    void keepExisting(ByteView elements);
    [[nodiscard]] bool addCoSigner(const Ref<Certificate>& signer);

    ByteView elements() const { return elements_; }

private:
    bool holds(const Certificate& certificate) const;
    void append(const Ref<Certificate>& certificate, std::string_view logTag);
    bool addChain(const Ref<Certificate>& signer, std::string_view error);

    const CmsSigning& how_;
    LogBase& log_;
    CertList added_;
    DataBuffer elements_;
};

}  // namespace vantrel
