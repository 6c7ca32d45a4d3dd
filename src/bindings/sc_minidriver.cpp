#include "api/card/cls_sc_minidriver.h"
#include "api/json/cls_json_object.h"
#include "api/pki/cls_cert.h"
#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_public_key.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_table.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType scMinidriverType = type<ClsScMinidriver>("ScMinidriver", "One smart card, through the card module that the machine's smart-card registrations name for it. Card makers ship these modules for Windows only; elsewhere use Pkcs11.", {
    logMembers(), optionMembers(),
}, {
    property<&ClsScMinidriver::get_Atr>("Atr", "The card's ATR in upper-case hex; empty without a context."),
    property<&ClsScMinidriver::get_CardName>("CardName", "The name that identified the card; empty without a context."),
    property<&ClsScMinidriver::get_MaxContainers>("MaxContainers", "The most key containers that the card holds; -1 when unknown."),
    property<&ClsScMinidriver::get_RsaPaddingScheme, &ClsScMinidriver::put_RsaPaddingScheme>("RsaPaddingScheme", "How SignData pads for an RSA key: \"PSS\", \"PKCS1-V1_5\" or \"none\"."),
    property<&ClsScMinidriver::get_RsaPaddingHash, &ClsScMinidriver::put_RsaPaddingHash>("RsaPaddingHash", "The hash that the RSA padding names, such as \"SHA256\"; \"none\" for none."),

    action<&ClsScMinidriver::AcquireContext>("AcquireContext(readerName)", "Connects to the card in the reader, loads its card module and opens its context. Turns VerboseLogging on."),
    action<&ClsScMinidriver::DeleteContext>("DeleteContext()", "Closes the card's context and releases the reader."),
    action<&ClsScMinidriver::GetCardProperties>("GetCardProperties(json)", "What the card module reports of the card: space, key sizes, PINs, algorithms."),

    action<&ClsScMinidriver::DeleteKeyContainer>("DeleteKeyContainer(containerIndex)", "Deletes a key container (0 to 255)."),
    action<&ClsScMinidriver::GenerateKey>("GenerateKey(containerIndex, keySpec, keyType, keySize, pinId)", "Has the card make a key pair in a container: keySpec \"sig\" or \"kex\", keyType \"rsa\" or \"ecc\"."),
    action<&ClsScMinidriver::GetContainerKeys>("GetContainerKeys(containerIndex, sigKey, kexKey)", "The public keys of a container; a missing key leaves its object empty."),
    action<&ClsScMinidriver::ImportKey>("ImportKey(containerIndex, keySpec, privKey, pinId)", "Puts an RSA or EC private key into a container."),
    action<&ClsScMinidriver::SignData>("SignData(containerIndex, keySpec, hashDataAlg, dataToSign, signedData)", "Signs with a container's key: the data is hashed first unless hashDataAlg is \"none\". The signature is big-endian."),

    query<&ClsScMinidriver::PinAuthenticate>("PinAuthenticate(pinId, pin)", "Logs in a role (\"user\", \"admin\", \"3\" to \"7\"). 0 on success, the attempts left after a wrong PIN, -1 when blocked, -2 for other failures."),
    query<&ClsScMinidriver::PinAuthenticateHex>("PinAuthenticateHex(pinId, pinHex)", "PinAuthenticate with the PIN's bytes in hex."),
    query<&ClsScMinidriver::PinChange>("PinChange(pinId, currentPin, newPin)", "Changes a role's PIN. The results are those of PinAuthenticate."),
    action<&ClsScMinidriver::PinDeauthenticate>("PinDeauthenticate(pinId)", "Logs a role out."),

    action<&ClsScMinidriver::ReadFile>("ReadFile(dirName, fileName, bd)", "Reads a card file; an empty dirName is the root."),
    action<&ClsScMinidriver::WriteFile>("WriteFile(dirName, fileName, bd)", "Writes a card file, creating it if need be."),
    action<&ClsScMinidriver::CardDeleteFile>("CardDeleteFile(dirName, fileName)", "Deletes a card file."),
    action<&ClsScMinidriver::EnumFiles>("EnumFiles(dirName, st)", "The names of the files in a card directory."),

    action<&ClsScMinidriver::ImportCert>("ImportCert(cert, containerIndex, keySpec, pinId)", "Puts a certificate and its exportable private key into a container."),
    action<&ClsScMinidriver::GetCert>("GetCert(containerIndex, keySpec, cert)", "The certificate of a container, which then signs on the card; -1 searches them all."),
    action<&ClsScMinidriver::FindCert>("FindCert(certPart, partValue, cert)", "Finds a certificate by \"subjectCN\", \"subjectDN\", \"subjectDN_withTags\", \"issuerCN\", \"serial\" or \"policyOid\"."),
    action<&ClsScMinidriver::ListCerts>("ListCerts(certPart, st)", "One part of every certificate on the card."),
    action<&ClsScMinidriver::DeleteCert>("DeleteCert(cert, delPrivateKey)", "Deletes the certificate's files, and its key containers if asked."),
    action<&ClsScMinidriver::GetCspContainerMap>("GetCspContainerMap(json)", "The card's key containers with their keys and certificates."),
});

}  // namespace vantrel
