// Writing one SignerInfo: its signature (signer_writer.cpp) and its attributes (signer_attributes.cpp).
#pragma once

#include "asn1/der_writer.h"
#include "pki/pkcs/cms_signing.h"

namespace vantrel {

/// What all the signers of one message have in common.
struct SignerChoices {
    ByteView digest;  ///< of the content
    HashId hash = HashId::Sha256;
    bool usePss = false;
    bool includeNull = true;  ///< the parameter of digest and RSA identifiers
};

/// Writes nothing when it fails.
[[nodiscard]] bool addSignerInfo(DerWriter& signerInfos, const Certificate& certificate, const SignerChoices& choices,
                                 const CmsSigning& how, LogBase& log);

/// Both give the elements of the SET, in the order in which they are to stand. There may be none.
std::optional<DataBuffer> createAuthenticatedAttributes(const SignerChoices& choices, std::string_view signatureOid,
                                                        const Certificate& certificate, const CmsSigning& how,
                                                        LogBase& log);
std::optional<DataBuffer> createUnauthenticatedAttributes(ByteView signature, const CmsSigning& how, LogBase& log);

}  // namespace vantrel
