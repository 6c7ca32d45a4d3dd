#include "api/pubkey/cls_eddsa.h"
#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_prng.h"
#include "api/text/cls_bin_data.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType eddsaType = type<ClsEdDSA>("EdDSA", "Ed25519 keys and signatures.", {logMembers()}, {
    action<&ClsEdDSA::GenEd25519Key>("GenEd25519Key(prng, privKey)", "Generates a key into a PrivateKey."),
    action<&ClsEdDSA::SignBdENC>("SignBdENC(data, encoding, privKey)", "Returns the signature of a BinData as encoded text."),
    action<&ClsEdDSA::VerifyBdENC>("VerifyBdENC(data, encodedSig, encoding, pubKey)", "Verifies a signature over a BinData."),
    action<&ClsEdDSA::SharedSecretENC>("SharedSecretENC(privKey, pubKey, encoding)", "Returns the X25519 secret of two keys whose bytes are raw X25519 keys."),
});

}  // namespace vantrel
