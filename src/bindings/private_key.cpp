#include "api/pubkey/cls_private_key.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType privateKeyType = type<ClsPrivateKey>("PrivateKey", "An RSA, DSA, EC or Ed25519 private key, and its file formats.", {logMembers()}, {
    action<&ClsPrivateKey::LoadAnyFormat>("LoadAnyFormat(binData, password)", "Loads PEM, DER, XML, JWK, OpenSSH, PuTTY, PVK or a bare EC scalar, encrypted or not."),
    action<&ClsPrivateKey::LoadAnyFormatFile>("LoadAnyFormatFile(path, password)", "Loads a file as LoadAnyFormat does."),
    action<&ClsPrivateKey::LoadEncryptedPem>("LoadEncryptedPem(pem, password)", "Loads the first private key of PEM text, or a key in any other text form."),
    action<&ClsPrivateKey::LoadEncryptedPemFile>("LoadEncryptedPemFile(path, password)", "Loads a PEM file, or a key file of any other form."),
    action<&ClsPrivateKey::LoadPem>("LoadPem(pem)", "LoadEncryptedPem without a password."),
    action<&ClsPrivateKey::LoadPemFile>("LoadPemFile(path)", "LoadAnyFormatFile without a password."),
    action<&ClsPrivateKey::LoadJwk>("LoadJwk(jwk)", "Loads a JSON Web Key, or a key in any other text form."),
    action<&ClsPrivateKey::LoadXml>("LoadXml(xml)", "Loads an XML key, or a key in any other text form."),
    action<&ClsPrivateKey::LoadXmlFile>("LoadXmlFile(path)", "The same as LoadPemFile."),
    action<&ClsPrivateKey::LoadPkcs8Encrypted>("LoadPkcs8Encrypted(der, password)", "Loads encrypted PKCS#8, or a key in any other form."),
    action<&ClsPrivateKey::LoadPkcs8EncryptedFile>("LoadPkcs8EncryptedFile(path, password)", "The same as LoadAnyFormatFile."),
    action<&ClsPrivateKey::LoadPkcs8>("LoadPkcs8(der)", "LoadPkcs8Encrypted without a password."),
    action<&ClsPrivateKey::LoadPkcs1>("LoadPkcs1(der)", "The same as LoadPkcs8."),
    action<&ClsPrivateKey::LoadRsaDer>("LoadRsaDer(der)", "The same as LoadPkcs8."),
    action<&ClsPrivateKey::LoadPkcs8File>("LoadPkcs8File(path)", "Loads a file that holds an unencrypted key in any DER or text form."),
    action<&ClsPrivateKey::LoadPkcs1File>("LoadPkcs1File(path)", "The same as LoadPkcs8File."),
    action<&ClsPrivateKey::LoadRsaDerFile>("LoadRsaDerFile(path)", "The same as LoadPkcs8File."),
    action<&ClsPrivateKey::LoadPvk>("LoadPvk(data, password)", "Loads the content of a PVK file, or a key in any other form."),
    action<&ClsPrivateKey::LoadPvkFile>("LoadPvkFile(path, password)", "Loads a PVK file, or a key file of any other form."),
    action<&ClsPrivateKey::LoadEd25519>("LoadEd25519(privateKey, publicKey)", "Loads an Ed25519 key from its seed in hex; the public key may be empty."),

    action<&ClsPrivateKey::GetPkcs1>("GetPkcs1()", "The traditional DER: PKCS#1 for an RSA key, SEC1 for an EC key."),
    action<&ClsPrivateKey::GetRsaDer>("GetRsaDer()", "The same as GetPkcs1."),
    action<&ClsPrivateKey::GetPkcs1ENC>("GetPkcs1ENC(encoding)", "The traditional DER as text in the encoding."),
    action<&ClsPrivateKey::GetPkcs1Pem>("GetPkcs1Pem()", "The traditional form as PEM."),
    action<&ClsPrivateKey::GetRsaPem>("GetRsaPem()", "The same as GetPkcs1Pem."),
    action<&ClsPrivateKey::GetPkcs8>("GetPkcs8()", "The key as PKCS#8."),
    action<&ClsPrivateKey::GetPkcs8ENC>("GetPkcs8ENC(encoding)", "PKCS#8 as text in the encoding."),
    action<&ClsPrivateKey::GetPkcs8Pem>("GetPkcs8Pem()", "PKCS#8 as PEM."),
    action<&ClsPrivateKey::GetPkcs8Encrypted>("GetPkcs8Encrypted(password)", "PKCS#8, encrypted with Pkcs8EncryptAlg."),
    action<&ClsPrivateKey::GetPkcs8EncryptedENC>("GetPkcs8EncryptedENC(encoding, password)", "Encrypted PKCS#8 as text in the encoding."),
    action<&ClsPrivateKey::GetPkcs8EncryptedPem>("GetPkcs8EncryptedPem(password)", "Encrypted PKCS#8 as PEM."),
    action<&ClsPrivateKey::GetXml>("GetXml()", "The key as XML."),
    action<&ClsPrivateKey::GetJwk>("GetJwk()", "The key as a JSON Web Key."),
    action<&ClsPrivateKey::GetJwkThumbprint>("GetJwkThumbprint(hashAlg)", "The thumbprint of RFC 7638, in base64url."),
    action<&ClsPrivateKey::GetRawHex>("GetRawHex(publicKey)", "The private bytes of an EC or Ed25519 key in hex; the public ones go into the StringBuilder."),
    action<&ClsPrivateKey::GetPublicKey>("GetPublicKey()", "The public half."),

    action<&ClsPrivateKey::SavePkcs1File>("SavePkcs1File(path)", "Writes the traditional DER. Like every key file, a new one is for its owner only."),
    action<&ClsPrivateKey::SaveRsaDerFile>("SaveRsaDerFile(path)", "The same as SavePkcs1File."),
    action<&ClsPrivateKey::SavePkcs8File>("SavePkcs8File(path)", "Writes PKCS#8."),
    action<&ClsPrivateKey::SavePkcs8EncryptedFile>("SavePkcs8EncryptedFile(password, path)", "Writes encrypted PKCS#8."),
    action<&ClsPrivateKey::SavePkcs8EncryptedPemFile>("SavePkcs8EncryptedPemFile(password, path)", "Writes encrypted PKCS#8 as PEM."),
    action<&ClsPrivateKey::SavePemFile>("SavePemFile(path)", "Writes PKCS#8 as PEM."),
    action<&ClsPrivateKey::SaveRsaPemFile>("SaveRsaPemFile(path)", "The same as SavePemFile: PKCS#8, despite the name."),
    action<&ClsPrivateKey::SavePkcs8PemFile>("SavePkcs8PemFile(path)", "Writes the traditional form as PEM, despite the name."),
    action<&ClsPrivateKey::SaveXmlFile>("SaveXmlFile(path)", "Writes the key as XML."),

    property<&ClsPrivateKey::get_BitLength>("BitLength", "The size of the key in bits; 528 for P-521."),
    property<&ClsPrivateKey::get_KeyType>("KeyType", "One of rsa, dsa, ecc, ed25519 and empty."),
    field<&ClsPrivateKey::Pkcs8EncryptAlg>("Pkcs8EncryptAlg", "The cipher of encrypted exports: 3des (the default), aes128, aes192 or aes256."),
});

}  // namespace vantrel
