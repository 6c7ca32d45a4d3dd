/*
 * Builds the Python type for DSA keys and signatures. An object holds one key, which is generated,
 * built from numbers or loaded from DER, PEM or XML, and can be saved in those forms again.
 * Signing runs through two fields rather than through arguments: SignHash reads Hash and writes
 * Signature, and Verify compares the two under the key. A verifying script thus loads the public
 * key, sets both fields, directly or with the SetEncoded methods, and calls Verify. Hashing the
 * message itself is the caller's task, since the methods here start from a finished hash.
 */
#include "api/pubkey/cls_dsa.h"
#include "frame/binding.h"

namespace vantrel {

// Units and argument order need care. GroupSize counts bits, but the groupSizeInBytes of
// SetKeyExplicit and SetPubKeyExplicit counts bytes: 160 bits are 20 bytes. GroupSize has to be
// set before GenKey to affect the new key. Hash is used at its full length; a q of 160 bits spans
// 20 bytes while a SHA-256 hash has 32, so shortening it is up to the caller. FromEncryptedPem
// takes the password before the PEM. For handing a key to others, use the ToPublic methods or
// ToXml with publicOnly set, as ToDer and ToPem write the key that is loaded, private value
// included.
const PythonType dsaType = type<ClsDsa>("Dsa", "Generates, loads and saves a DSA key, and signs and verifies hashes with it.", {logMembers(), optionMembers()}, {
    property<&ClsDsa::get_HexP>("HexP", "The prime modulus in hex."),
    property<&ClsDsa::get_HexQ>("HexQ", "The order of the subgroup in hex."),
    property<&ClsDsa::get_HexG>("HexG", "The generator in hex."),
    property<&ClsDsa::get_HexY>("HexY", "The public value in hex."),
    property<&ClsDsa::get_HexX>("HexX", "The private value in hex."),
    field<&ClsDsa::GroupSize>("GroupSize", "The length of a new private value in bits."),
    field<&ClsDsa::Hash>("Hash", "The hash to sign or verify. It is not cut to the length of q."),
    field<&ClsDsa::Signature>("Signature", "The signature in DER."),

    action<&ClsDsa::GenKey>("GenKey(numBits)", "Generates parameters and a key."),
    action<&ClsDsa::GenKey2>("GenKey2(keySizeNumBits, modulusLenBits)", "The same with given lengths of p and q."),
    action<&ClsDsa::GenKeyFromPQG>("GenKeyFromPQG(pHex, qHex, gHex)", "Generates a key over given parameters."),
    action<&ClsDsa::GenKeyFromParamsDer>("GenKeyFromParamsDer(der)", "Generates a key over parameters in DER."),
    action<&ClsDsa::GenKeyFromParamsDerFile>("GenKeyFromParamsDerFile(path)", "The same from a file."),
    action<&ClsDsa::GenKeyFromParamsPem>("GenKeyFromParamsPem(pem)", "Generates a key over parameters in PEM."),
    action<&ClsDsa::GenKeyFromParamsPemFile>("GenKeyFromParamsPemFile(path)", "The same from a file."),
    action<&ClsDsa::SetKeyExplicit>("SetKeyExplicit(groupSizeInBytes, pHex, qHex, gHex, xHex)", "Sets a private key from its numbers."),
    action<&ClsDsa::SetPubKeyExplicit>("SetPubKeyExplicit(groupSizeInBytes, pHex, qHex, gHex, yHex)", "Sets a public key from its numbers."),
    query<&ClsDsa::VerifyKey>("VerifyKey()", "Tells whether the numbers of the key belong together."),

    action<&ClsDsa::FromDer>("FromDer(der)", "Loads a key from DER."),
    action<&ClsDsa::FromDerFile>("FromDerFile(path)", "Loads a key from a DER file."),
    action<&ClsDsa::FromPem>("FromPem(pem)", "Loads a key from PEM."),
    action<&ClsDsa::FromEncryptedPem>("FromEncryptedPem(password, pem)", "Loads a key from encrypted PEM."),
    action<&ClsDsa::FromPublicDer>("FromPublicDer(der)", "Loads a public key from DER."),
    action<&ClsDsa::FromPublicDerFile>("FromPublicDerFile(path)", "Loads a public key from a DER file."),
    action<&ClsDsa::FromPublicPem>("FromPublicPem(pem)", "Loads a public key from PEM."),
    action<&ClsDsa::FromXml>("FromXml(xml)", "Loads a key from XML."),
    action<&ClsDsa::ToDer>("ToDer()", "Returns the key in traditional DER."),
    action<&ClsDsa::ToDerFile>("ToDerFile(path)", "Saves the key in traditional DER."),
    action<&ClsDsa::ToPem>("ToPem()", "Returns the key in traditional PEM."),
    action<&ClsDsa::ToEncryptedPem>("ToEncryptedPem(password)", "Returns the private key in PEM under triple DES."),
    action<&ClsDsa::ToPublicDer>("ToPublicDer()", "Returns the SubjectPublicKeyInfo."),
    action<&ClsDsa::ToPublicDerFile>("ToPublicDerFile(path)", "Saves the SubjectPublicKeyInfo."),
    action<&ClsDsa::ToPublicPem>("ToPublicPem()", "Returns the public key in PEM."),
    action<&ClsDsa::ToXml>("ToXml(publicOnly)", "Returns the key as a DSAKeyValue element."),

    action<&ClsDsa::SetEncodedHash>("SetEncodedHash(encoding, encodedHash)", "Sets Hash from encoded text."),
    action<&ClsDsa::SetEncodedSignature>("SetEncodedSignature(encoding, encodedSig)", "Sets Signature from encoded text."),
    action<&ClsDsa::SetEncodedSignatureRS>("SetEncodedSignatureRS(encoding, encodedR, encodedS)", "Sets Signature from its two numbers."),
    action<&ClsDsa::GetEncodedHash>("GetEncodedHash(encoding)", "Returns Hash as encoded text."),
    action<&ClsDsa::GetEncodedSignature>("GetEncodedSignature(encoding)", "Returns Signature as encoded text."),
    action<&ClsDsa::SignHash>("SignHash()", "Signs Hash into Signature."),
    action<&ClsDsa::Verify>("Verify()", "Tells whether Signature is valid for Hash."),
    action<&ClsDsa::LoadText>("LoadText(path)", "Returns the content of an ANSI text file."),
    action<&ClsDsa::SaveText>("SaveText(text, path)", "Writes an ANSI text file."),
});

}  // namespace vantrel
