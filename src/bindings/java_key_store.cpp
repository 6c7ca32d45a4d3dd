#include "api/json/cls_json_object.h"
#include "api/pki/cert_vault_members.h"
#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_chain.h"
#include "api/pki/cls_java_key_store.h"
#include "api/pki/cls_pem.h"
#include "api/pki/cls_pfx.h"
#include "api/pubkey/cls_private_key.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType javaKeyStoreType = type<ClsJavaKeyStore>("JavaKeyStore", "Reads and writes JKS and JCEKS keystores. The file has a password, and so has each key.", {logMembers(), certVaultMembers<ClsJavaKeyStore>()}, {
    action<&ClsJavaKeyStore::AddPfx>("AddPfx(pfx, alias, password)", "Adds each private key with its chain, and its certificate as a trusted one. The alias is for the first key."),
    action<&ClsJavaKeyStore::AddPrivateKey>("AddPrivateKey(cert, alias, password)", "Adds a certificate's private key and chain. An empty alias is taken from the subject."),
    action<&ClsJavaKeyStore::AddSecretKey>("AddSecretKey(encodedKey, encoding, algorithm, alias, password)", "Adds a symmetric key, which makes the keystore a JCEKS."),
    action<&ClsJavaKeyStore::AddTrustedCert>("AddTrustedCert(cert, alias)", "Adds a trusted certificate."),
    action<&ClsJavaKeyStore::ChangePassword>("ChangePassword(index, oldPassword, newPassword)", "Changes the password of one private key."),
    action<&ClsJavaKeyStore::FindCertChain>("FindCertChain(alias, caseSensitive)", "The chain of the private key with that alias."),
    action<&ClsJavaKeyStore::FindPrivateKey>("FindPrivateKey(password, alias, caseSensitive)", "The private key with that alias."),
    action<&ClsJavaKeyStore::FindTrustedCert>("FindTrustedCert(alias, caseSensitive)", "The trusted certificate with that alias."),
    action<&ClsJavaKeyStore::GetCertChain>("GetCertChain(index)", "The chain of the private key at that position."),
    action<&ClsJavaKeyStore::GetPrivateKey>("GetPrivateKey(password, index)", "The private key at that position."),
    action<&ClsJavaKeyStore::GetPrivateKeyAlias>("GetPrivateKeyAlias(index)", "The alias of a private key."),
    action<&ClsJavaKeyStore::GetSecretKey>("GetSecretKey(password, index, encoding)", "The bytes of a symmetric key, encoded."),
    action<&ClsJavaKeyStore::GetSecretKeyAlias>("GetSecretKeyAlias(index)", "The alias of a symmetric key."),
    action<&ClsJavaKeyStore::GetTrustedCert>("GetTrustedCert(index)", "The trusted certificate at that position."),
    action<&ClsJavaKeyStore::GetTrustedCertAlias>("GetTrustedCertAlias(index)", "The alias of a trusted certificate."),
    action<&ClsJavaKeyStore::LoadBd>("LoadBd(password, binData)", "Loads a keystore from a BinData."),
    action<&ClsJavaKeyStore::LoadBinary>("LoadBinary(password, data)", "Loads a keystore from bytes."),
    action<&ClsJavaKeyStore::LoadEncoded>("LoadEncoded(password, encodedData, encoding)", "Loads a keystore from base64 or another encoding."),
    action<&ClsJavaKeyStore::LoadFile>("LoadFile(password, path)", "Loads a keystore from disk."),
    action<&ClsJavaKeyStore::LoadJwkSet>("LoadJwkSet(password, jwkSet)", "Replaces the entries with the keys of a JWK set. RSA and EC keys need their x5c chain."),
    action<&ClsJavaKeyStore::RemoveEntry>("RemoveEntry(entryType, index)", "Removes a trusted certificate (type 1) or a private key (type 2)."),
    action<&ClsJavaKeyStore::SetAlias>("SetAlias(entryType, index, alias)", "Renames a trusted certificate (type 1) or a private key (type 2)."),
    action<&ClsJavaKeyStore::ToBinary>("ToBinary(password)", "The keystore file."),
    action<&ClsJavaKeyStore::ToEncodedString>("ToEncodedString(password, encoding)", "The keystore file as encoded text."),
    action<&ClsJavaKeyStore::ToFile>("ToFile(password, path)", "Writes the keystore file."),
    action<&ClsJavaKeyStore::ToJwkSet>("ToJwkSet(password, sb)", "Appends the keys that the password opens, as a JWK set."),
    action<&ClsJavaKeyStore::ToPem>("ToPem(password)", "A Pem of the private keys that the password opens, and of the trusted certificates."),
    action<&ClsJavaKeyStore::ToPfx>("ToPfx(password)", "A Pfx of the private keys that the password opens, and of the trusted certificates."),
    property<&ClsJavaKeyStore::get_NumPrivateKeys>("NumPrivateKeys", "The number of private keys."),
    property<&ClsJavaKeyStore::get_NumSecretKeys>("NumSecretKeys", "The number of symmetric keys."),
    property<&ClsJavaKeyStore::get_NumTrustedCerts>("NumTrustedCerts", "The number of trusted certificates."),
    property<&ClsJavaKeyStore::get_RequireCompleteChain, &ClsJavaKeyStore::put_RequireCompleteChain>("RequireCompleteChain", "Whether a private key is added only with a chain that reaches a root."),
    property<&ClsJavaKeyStore::get_VerifyKeyedDigest, &ClsJavaKeyStore::put_VerifyKeyedDigest>("VerifyKeyedDigest", "When false, a keystore also loads unchecked with an empty password."),
});

}  // namespace vantrel
