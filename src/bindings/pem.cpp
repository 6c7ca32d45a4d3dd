#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_chain.h"
#include "api/pki/cls_java_key_store.h"
#include "api/pki/cls_pem.h"
#include "api/pki/cls_pfx.h"
#include "api/pubkey/cls_private_key.h"
#include "api/runtime/task_members.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType pemType = type<ClsPem>("Pem", "The keys, certificates, requests and revocation lists of a PEM text.", {logMembers(), heartbeatMembers(), taskCallerMembers<ClsPem>()}, {
    action<&ClsPem::AddCert>("AddCert(cert, includeChain)", "Adds a certificate, or its whole chain."),
    action<&ClsPem::AddItem>("AddItem(itemType, encoding, itemData)", "Adds encoded DER as a 'publicKey', 'privateKey', 'cert', 'csr' or 'crl'."),
    action<&ClsPem::AddPrivateKey>("AddPrivateKey(privateKey)", "Adds a private key."),
    action<&ClsPem::AddPrivateKey2>("AddPrivateKey2(privateKey, certChain)", "Adds a private key and the certificates of its chain."),
    action<&ClsPem::AddPublicKey>("AddPublicKey(publicKey)", "Adds a public key."),
    action<&ClsPem::Clear>("Clear()", "Removes all items."),
    action<&ClsPem::GetCert>("GetCert(index)", "A certificate, with its private key if that is here too."),
    action<&ClsPem::GetEncodedItem>("GetEncodedItem(itemType, itemSubType, encoding, index)", "The encoded DER of an item. The subtype of a key is 'pkcs1' or 'pkcs8'."),
    action<&ClsPem::GetPrivateKey>("GetPrivateKey(index)", "The private key at that position."),
    action<&ClsPem::GetPublicKey>("GetPublicKey(index)", "The public key at that position."),
    action<&ClsPem::LoadP7b>("LoadP7b(p7bData)", "Loads the certificates of a PKCS#7 bundle."),
    action<&ClsPem::LoadP7bFile>("LoadP7bFile(path)", "Loads the certificates of a .p7b file."),
    action<&ClsPem::LoadPem>("LoadPem(pemText, password)", "Loads every block. The password opens encrypted keys."),
    action<&ClsPem::LoadPemFile>("LoadPemFile(path, password)", "Loads every block of a file."),
    action<&ClsPem::RemoveCert>("RemoveCert(index)", "Removes a certificate."),
    action<&ClsPem::RemovePrivateKey>("RemovePrivateKey(index)", "Removes a private key."),
    action<&ClsPem::ToJks>("ToJks(alias, password)", "A Java keystore of the private keys with their chains or, without any, of the certificates."),
    action<&ClsPem::ToPem>("ToPem()", "All items as PEM text, unencrypted."),
    action<&ClsPem::ToPemEx>("ToPemEx(extendedAttrs, noKeys, noCerts, noCaCerts, encryptAlg, password)", "Some items as PEM text. With a password the keys are encrypted: 'des3', 'aes128', 'aes192' or 'aes256'."),
    action<&ClsPem::ToPfx>("ToPfx()", "A Pfx of the private keys with their chains."),
    field<&ClsPem::AppendMode>("AppendMode", "Whether a load adds to the items instead of replacing them."),
    property<&ClsPem::get_NumCerts>("NumCerts", "The number of certificates."),
    property<&ClsPem::get_NumCrls>("NumCrls", "The number of revocation lists."),
    property<&ClsPem::get_NumCsrs>("NumCsrs", "The number of certificate requests."),
    property<&ClsPem::get_NumPrivateKeys>("NumPrivateKeys", "The number of private keys."),
    property<&ClsPem::get_NumPublicKeys>("NumPublicKeys", "The number of public keys."),
    property<&ClsPem::get_PrivateKeyFormat, &ClsPem::put_PrivateKeyFormat>("PrivateKeyFormat", "How private keys are written: 'pkcs8' or 'pkcs1'."),
    property<&ClsPem::get_PublicKeyFormat, &ClsPem::put_PublicKeyFormat>("PublicKeyFormat", "How public keys are written: 'pkcs8' or 'pkcs1'."),
});

}  // namespace vantrel
