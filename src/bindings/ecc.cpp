#include "api/pubkey/cls_ecc.h"
#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_prng.h"
#include "api/text/cls_bin_data.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType eccType = type<ClsEcc>("Ecc", "Elliptic-curve keys, ECDSA signatures and ECDH secrets.", {logMembers()}, {
    action<&ClsEcc::GenEccKey>("GenEccKey(curveName, prng)", "Generates a key on a named curve."),
    action<&ClsEcc::GenEccKey2>("GenEccKey2(curveName, encodedK, encoding)", "Returns the key of a given private scalar."),
    action<&ClsEcc::SharedSecretENC>("SharedSecretENC(privKey, pubKey, encoding)", "Returns the ECDH secret as encoded text."),
    action<&ClsEcc::SignHashENC>("SignHashENC(encodedHash, encoding, privKey, prng)", "Returns the DER signature of a digest. Both are in the encoding."),
    action<&ClsEcc::SignBd>("SignBd(data, hashAlg, encoding, privKey, prng)", "Hashes a BinData and returns its DER signature as encoded text."),
    action<&ClsEcc::VerifyHashENC>("VerifyHashENC(encodedHash, encodedSig, encoding, pubKey)", "Returns 1 for a valid DER or raw signature, 0 for an invalid one and -1 for an error."),
    action<&ClsEcc::VerifyBd>("VerifyBd(data, hashAlg, encodedSig, encoding, pubKey)", "The same over the digest of a BinData."),
});

}  // namespace vantrel
