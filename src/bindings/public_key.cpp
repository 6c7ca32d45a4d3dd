/*
 * Builds the Python type PublicKey over ClsPublicKey, which holds one key at a time. Control runs
 * from a load call, which recognises the format and fills the object, to the Get calls that render
 * the key as DER, PEM, XML or JWK, and to the Save calls that write those same renderings to
 * files. Many entries are format-specific names for one general loader or writer, so they share
 * its behaviour. Empty, KeySize and KeyType describe the key held at that moment and have getters
 * alone.
 */
#include "api/pubkey/cls_public_key.h"
#include "api/text/cls_bin_data.h"
#include "frame/binding.h"

namespace vantrel {

// A specific name does not narrow what is accepted: LoadRsaDer takes what LoadFromBinary takes,
// and LoadXml what LoadFromString takes. The flag preferPkcs1 runs through GetDer, GetEncoded,
// GetPem and their Save forms; False selects SubjectPublicKeyInfo, and True changes the result for
// RSA and EC keys. KeySize rounds up to whole bytes, so a 521-bit curve counts as 66 bytes and
// reports 528. LoadEd25519 wants 32 bytes in hex, hence 64 digits. Each help text is separate from
// its member pointer, so a changed method needs its text changed by hand.
const PythonType publicKeyType = type<ClsPublicKey>("PublicKey", "An RSA, DSA, EC or Ed25519 public key, and its file formats.", {logMembers()}, {
    action<&ClsPublicKey::LoadFromString>("LoadFromString(text)", "Loads PEM, JWK, XML, an OpenSSH RSA or DSA line, or the base64 of DER or of an EC point."),
    action<&ClsPublicKey::LoadBase64>("LoadBase64(text)", "The same as LoadFromString."),
    action<&ClsPublicKey::LoadOpenSslPem>("LoadOpenSslPem(text)", "The same as LoadFromString."),
    action<&ClsPublicKey::LoadPkcs1Pem>("LoadPkcs1Pem(text)", "The same as LoadFromString."),
    action<&ClsPublicKey::LoadXml>("LoadXml(text)", "The same as LoadFromString."),
    action<&ClsPublicKey::LoadFromBinary>("LoadFromBinary(der)", "Loads a key in any DER form."),
    action<&ClsPublicKey::LoadOpenSslDer>("LoadOpenSslDer(der)", "The same as LoadFromBinary."),
    action<&ClsPublicKey::LoadRsaDer>("LoadRsaDer(der)", "The same as LoadFromBinary."),
    action<&ClsPublicKey::LoadBd>("LoadBd(binData)", "Loads a key in any text or DER form."),
    action<&ClsPublicKey::LoadFromFile>("LoadFromFile(path)", "Loads a file that holds a key in any text or DER form."),
    action<&ClsPublicKey::LoadOpenSslDerFile>("LoadOpenSslDerFile(path)", "The same as LoadFromFile."),
    action<&ClsPublicKey::LoadRsaDerFile>("LoadRsaDerFile(path)", "The same as LoadFromFile."),
    action<&ClsPublicKey::LoadOpenSslPemFile>("LoadOpenSslPemFile(path)", "Loads a text file as LoadFromString does."),
    action<&ClsPublicKey::LoadXmlFile>("LoadXmlFile(path)", "The same as LoadOpenSslPemFile."),
    action<&ClsPublicKey::LoadEcdsa>("LoadEcdsa(curveName, qx, qy)", "Loads an EC key from the coordinates of its point, in hex."),
    action<&ClsPublicKey::LoadEd25519>("LoadEd25519(publicKey)", "Loads an Ed25519 key from its 32 bytes, in hex."),

    action<&ClsPublicKey::GetDer>("GetDer(preferPkcs1)", "The key as SubjectPublicKeyInfo. With preferPkcs1 an RSA key is PKCS#1, and an EC key names its curve."),
    action<&ClsPublicKey::GetOpenSslDer>("GetOpenSslDer()", "The same as GetDer(False)."),
    action<&ClsPublicKey::GetRsaDer>("GetRsaDer()", "The same as GetDer(True)."),
    action<&ClsPublicKey::GetEncoded>("GetEncoded(preferPkcs1, encoding)", "What GetDer gives, as text in the encoding."),
    action<&ClsPublicKey::GetPkcs1ENC>("GetPkcs1ENC(encoding)", "The same as GetEncoded(True, encoding)."),
    action<&ClsPublicKey::GetPkcs8ENC>("GetPkcs8ENC(encoding)", "The same as GetEncoded(False, encoding)."),
    action<&ClsPublicKey::GetPem>("GetPem(preferPkcs1)", "What GetDer gives, as PEM."),
    action<&ClsPublicKey::GetOpenSslPem>("GetOpenSslPem()", "The same as GetPem(False)."),
    action<&ClsPublicKey::GetXml>("GetXml()", "The key as XML."),
    action<&ClsPublicKey::GetJwk>("GetJwk()", "The key as a JSON Web Key."),
    action<&ClsPublicKey::GetJwkThumbprint>("GetJwkThumbprint(hashAlg)", "The thumbprint of RFC 7638, in base64url."),

    action<&ClsPublicKey::SaveDerFile>("SaveDerFile(preferPkcs1, path)", "Writes what GetDer gives."),
    action<&ClsPublicKey::SaveOpenSslDerFile>("SaveOpenSslDerFile(path)", "The same as SaveDerFile(False, path)."),
    action<&ClsPublicKey::SaveRsaDerFile>("SaveRsaDerFile(path)", "The same as SaveDerFile(True, path)."),
    action<&ClsPublicKey::SavePemFile>("SavePemFile(preferPkcs1, path)", "Writes what GetPem gives."),
    action<&ClsPublicKey::SaveOpenSslPemFile>("SaveOpenSslPemFile(path)", "The same as SavePemFile(False, path)."),
    action<&ClsPublicKey::SaveXmlFile>("SaveXmlFile(path)", "Writes what GetXml gives."),

    property<&ClsPublicKey::get_Empty>("Empty", "Whether no key is held."),
    property<&ClsPublicKey::get_KeySize>("KeySize", "The size in bits, rounded up to whole bytes."),
    property<&ClsPublicKey::get_KeyType>("KeyType", "One of rsa, dsa, ecc, ed25519 and empty."),
});

}  // namespace vantrel
