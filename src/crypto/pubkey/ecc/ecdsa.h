// ECDSA (FIPS 186-4) over a hash that the caller has computed.
#pragma once

#include "crypto/pubkey/dss_signature.h"
#include "crypto/pubkey/ecc/ecc_key.h"
#include "crypto/pubkey/signature_check.h"

namespace vantrel {

enum class EccSignatureForm {
    Der,
    Raw,  ///< r, then s, each as long as a field element
};

/// Neither number needs a leading zero in DER, so a P-256 signature has 70 bytes at most. On secp256k1, which takes
/// no hash shorter than 32 bytes, the rule is instead that s is the lower of its two values.
std::optional<DataBuffer> eccSignHash(const _vnEccKey& key, ByteView hash, EccSignatureForm form, _vnPrng& prng,
                                      LogBase& log);

/// r and s as two SSH mpints.
std::optional<DataBuffer> eccSignHash_forSsh(const _vnEccKey& key, ByteView hash, _vnPrng& prng, LogBase& log);

/// Takes the forms that unpackDsaSig reads.
SignatureCheck eccVerifyHash(const _vnEccKey& key, ByteView signature, ByteView hash, LogBase& log,
                             size_t splitLength = 0);

/// Reads strict DER, or else a signature twice `splitLength` long as r and s side by side. Without a split length the
/// raw form is known by its size: 48, 56, 64, 80, 96, 128 or 132 bytes.
std::optional<DssSignature> unpackDsaSig(ByteView signature, LogBase& log, size_t splitLength = 0);

/// The DER form of a raw or DER signature.
std::optional<DataBuffer> eccWrapSigAsn_forTls(ByteView signature, LogBase& log);

}  // namespace vantrel
