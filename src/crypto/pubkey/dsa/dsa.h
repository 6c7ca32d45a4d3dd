// The Digital Signature Algorithm. A hash longer than q is not cut: it enters the arithmetic whole.
//
// `groupSize` is the length in bytes of a new private value, which also stays below q; less than 16 is refused.
#pragma once

#include "crypto/pubkey/dsa/dsa_key.h"
#include "crypto/pubkey/dss_signature.h"
#include "crypto/pubkey/signature_check.h"

namespace vantrel::Dsa {

struct Parameters {
    mp_int p;
    mp_int q;
    mp_int g;
};

/// Refuses numbers so long that computing with a stranger's key could take minutes.
[[nodiscard]] bool checkKeySize(const dsa_key& key, LogBase& log);

/// New parameters and a new key pair.
std::optional<dsa_key> genDsaKey(int modulusBits, int qBytes, int groupSize, LogBase& log);
/// A new key pair over given parameters, which are not tested.
std::optional<dsa_key> genDsaKeyFromPQG(int groupSize, const Parameters& parameters, LogBase& log);

/// Keys of given values, which must pass verifyDsaKey.
std::optional<dsa_key> setKeyExplicit(int groupSize, const Parameters& parameters, const mp_int& x, LogBase& log);
std::optional<dsa_key> setPubKeyExplicit(int groupSize, const Parameters& parameters, const mp_int& y, LogBase& log);

/// Tests the parameters, and the y of a public key.
[[nodiscard]] bool verifyDsaKey(const dsa_key& key, LogBase& log);

std::optional<DssSignature> signHashRaw(ByteView hash, const dsa_key& key, LogBase& log);
/// The DER form.
std::optional<DataBuffer> signHashAsn(ByteView hash, const dsa_key& key, LogBase& log);
/// r, then s, each as long as q and at least 20 bytes.
std::optional<DataBuffer> dssSignHash(ByteView hash, const dsa_key& key, LogBase& log);

SignatureCheck verifyHashRaw(const DssSignature& signature, ByteView hash, const dsa_key& key, LogBase& log);
SignatureCheck verifyDerSig(ByteView signature, ByteView hash, const dsa_key& key, LogBase& log);
/// Takes the form of dssSignHash, bare or in an "ssh-dss" blob.
SignatureCheck dssVerifySig(ByteView signature, ByteView hash, const dsa_key& key, LogBase& log);

}  // namespace vantrel::Dsa
