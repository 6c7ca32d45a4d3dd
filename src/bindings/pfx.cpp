#include "api/json/json_members.h"
#include "api/pki/cert_vault_members.h"
#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_chain.h"
#include "api/pki/cls_java_key_store.h"
#include "api/pki/cls_pfx.h"
#include "api/pubkey/cls_private_key.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType pfxType = type<ClsPfx>("Pfx", "Reads and writes PKCS#12 (.pfx, .p12) files.", {logMembers(), optionMembers(), lastJsonDataMembers(), certVaultMembers<ClsPfx>()}, {
    action<&ClsPfx::AddCert>("AddCert(cert, includeChain)", "Adds a certificate with its private key, which it must have."),
    action<&ClsPfx::AddPrivateKey>("AddPrivateKey(privateKey, certChain)", "Adds a private key and its chain."),
    action<&ClsPfx::FindCertByLocalKeyId>("FindCertByLocalKeyId(localKeyId, encoding)", "The first certificate with that local key ID."),
    action<&ClsPfx::GetCert>("GetCert(index)", "A certificate, with its private key if that is here too."),
    action<&ClsPfx::GetPrivateKey>("GetPrivateKey(index)", "The private key at that position."),
    action<&ClsPfx::GetSafeBagAttr>("GetSafeBagAttr(forPrivateKey, index, attrName)", "The 'friendlyName', 'localKeyId' or 'storageProvider' of a key or a certificate."),
    action<&ClsPfx::ImportToWindows>("ImportToWindows(exportable, userProtected, machineKeyset, allowOverwriteKey, allowExport, leafStore, intermediateStore, rootStore, extraOptions)", "Installs the certificates in the named system stores and the keys in the user's data folder. The key files are not encrypted: file modes are their only protection."),
    action<&ClsPfx::LoadPem>("LoadPem(pemText, password)", "Loads the private keys of a PEM text, with their chains."),
    action<&ClsPfx::LoadPfxBytes>("LoadPfxBytes(pfxData, password)", "Loads a PKCS#12 file. The password may be a JSON object with the members 'integrity', 'privKeys' and 'skipPrivateKeys'."),
    action<&ClsPfx::LoadPfxEncoded>("LoadPfxEncoded(encodedData, encoding, password)", "Loads a PKCS#12 file from base64 or another encoding."),
    action<&ClsPfx::LoadPfxFile>("LoadPfxFile(path, password)", "Loads a PKCS#12 file from disk."),
    action<&ClsPfx::SetSafeBagAttr>("SetSafeBagAttr(forPrivateKey, index, attrName, value, encoding)", "Sets 'friendlyName', 'storageProvider', 'enhancedKeyUsage' or, in the encoding, 'localKeyId'."),
    action<&ClsPfx::ToBinary>("ToBinary(password)", "The PKCS#12 file."),
    action<&ClsPfx::ToEncodedString>("ToEncodedString(password, encoding)", "The PKCS#12 file as encoded text."),
    action<&ClsPfx::ToFile>("ToFile(password, path)", "Writes the PKCS#12 file."),
    action<&ClsPfx::ToJavaKeyStore>("ToJavaKeyStore(alias, password)", "A Java keystore of the private keys, whose chains must be complete."),
    action<&ClsPfx::ToPem>("ToPem()", "The keys and certificates as PEM text, unencrypted."),
    action<&ClsPfx::ToPemEx>("ToPemEx(extendedAttrs, noKeys, noCerts, noCaCerts, encryptAlg, password)", "Some of them as PEM text. With an algorithm the keys are encrypted: 'des3', 'aes128', 'aes192' or 'aes256'."),
    property<&ClsPfx::get_AlgorithmId, &ClsPfx::put_AlgorithmId>("AlgorithmId", "'pbes2' writes with PBES2, anything else with triple DES. A load sets it."),
    property<&ClsPfx::get_NumCerts>("NumCerts", "The number of certificates."),
    property<&ClsPfx::get_NumPrivateKeys>("NumPrivateKeys", "The number of private keys."),
    property<&ClsPfx::get_Pbes2CryptAlg, &ClsPfx::put_Pbes2CryptAlg>("Pbes2CryptAlg", "The cipher of PBES2: 'aes256-cbc', 'aes192-cbc', 'aes128-cbc' or '3des-cbc'."),
    property<&ClsPfx::get_Pbes2HmacAlg, &ClsPfx::put_Pbes2HmacAlg>("Pbes2HmacAlg", "The key derivation of PBES2: 'hmacWithSha256', or Sha1, Sha384 or Sha512."),
});

}  // namespace vantrel
