/*
 * Builds the Python type that signs mail messages and verifies their signatures under DKIM and its
 * forerunner DomainKeys. The two schemes are kept apart: each has its own settings member and its
 * own private key, so preparing one does not prepare the other. To sign, a script sets domain,
 * selector and headers, loads or sets the key, and then passes the message as bytes or in a
 * BinData. To verify, it gives a signature index and the message, and finds the details in
 * VerifyInfo. Public keys can be stored beforehand, which spares verification the DNS look-up.
 */
#include "api/mail/cls_dkim.h"
#include "api/pubkey/cls_private_key.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_bin_data.h"
#include "frame/binding.h"

namespace vantrel {

// DkimAlg is judged by whether it contains "256": "sha-256" selects rsa-sha256, but "rsa-sha512"
// ends up as rsa-sha1. On failure the Add methods still return a message, so its presence does not
// prove success, while DkimSign and DomainKeySign leave the BinData as it was. Signatures are
// counted from the top: with a count of 2 the indexes are 0 and 1, and a newly added one becomes 0
// and pushes the others down. In DNS the key for selector s1 is at s1._domainkey under the domain,
// hence the selector and domain arguments of the three public-key methods.
const PythonType dkimType = type<ClsDkim>("Dkim", "Signs MIME messages with DKIM and DomainKeys, and verifies and counts their signatures.", {
    logMembers(), heartbeatMembers(), abortMembers(), taskCallerMembers<ClsDkim>(),
}, {
    field<&ClsDkim::dkim, &DkimSettings::alg>("DkimAlg", "The DKIM algorithm: rsa-sha256 when it contains \"256\", else rsa-sha1."),
    property<&ClsDkim::get_DkimBodyLengthCount, &ClsDkim::put_DkimBodyLengthCount>("DkimBodyLengthCount", "The canonical body bytes that a DKIM signature covers; 0 for all, without an l= tag."),
    property<&ClsDkim::get_DkimCanon, &ClsDkim::put_DkimCanon>("DkimCanon", "\"relaxed\" or \"simple\", for header and body alike."),
    field<&ClsDkim::dkim, &DkimSettings::domain>("DkimDomain", "The d= of DKIM signatures."),
    field<&ClsDkim::dkim, &DkimSettings::headers>("DkimHeaders", "The h= of DKIM signatures: the fields signed, joined by ':'."),
    field<&ClsDkim::dkim, &DkimSettings::selector>("DkimSelector", "The s= of DKIM signatures."),
    property<&ClsDkim::get_DomainKeyAlg, &ClsDkim::put_DomainKeyAlg>("DomainKeyAlg", "Always rsa-sha1."),
    field<&ClsDkim::domainKey, &DomainKeySettings::canon>("DomainKeyCanon", "\"simple\", or else nofws."),
    field<&ClsDkim::domainKey, &DomainKeySettings::domain>("DomainKeyDomain", "The d= of DomainKeys signatures."),
    field<&ClsDkim::domainKey, &DomainKeySettings::headers>("DomainKeyHeaders", "The fields that DomainKeys signs, in any order."),
    field<&ClsDkim::domainKey, &DomainKeySettings::selector>("DomainKeySelector", "The s= of DomainKeys signatures."),
    property<&ClsDkim::get_VerifyInfo>("VerifyInfo", "The JSON record of the last verification."),

    action<&ClsDkim::AddDkimSignature>("AddDkimSignature(mimeData)", "Returns the message with a DKIM-Signature field on top, also when signing failed."),
    action<&ClsDkim::AddDomainKeySignature>("AddDomainKeySignature(mimeData)", "Returns the message with a DomainKey-Signature field on top, also when signing failed."),
    action<&ClsDkim::DkimSign>("DkimSign(mimeData)", "Signs the message in a BinData with DKIM; it is left as it was on failure."),
    action<&ClsDkim::DomainKeySign>("DomainKeySign(mimeData)", "Signs the message in a BinData with DomainKeys; it is left as it was on failure."),
    action<&ClsDkim::DkimVerify>("DkimVerify(sigIndex, mimeData)", "Verifies the DKIM-Signature of that index, 0 for the top one, of the message in a BinData."),
    action<&ClsDkim::DomainKeyVerify>("DomainKeyVerify(sigIndex, mimeData)", "Verifies the DomainKey-Signature of that index of the message in a BinData."),
    action<&ClsDkim::VerifyDkimSignature>("VerifyDkimSignature(sigIndex, mimeData)", "Verifies the DKIM-Signature of that index, 0 for the top one."),
    action<&ClsDkim::VerifyDomainKeySignature>("VerifyDomainKeySignature(sigIndex, mimeData)", "Verifies the DomainKey-Signature of that index."),
    query<&ClsDkim::NumDkimSignatures>("NumDkimSignatures(mimeData)", "The number of DKIM-Signature fields in the header block."),
    query<&ClsDkim::NumDkimSigs>("NumDkimSigs(mimeData)", "The same for the message in a BinData."),
    query<&ClsDkim::NumDomainKeySignatures>("NumDomainKeySignatures(mimeData)", "The number of DomainKey-Signature fields in the header block."),
    query<&ClsDkim::NumDomainKeySigs>("NumDomainKeySigs(mimeData)", "The same for the message in a BinData."),
    action<&ClsDkim::LoadDkimPk>("LoadDkimPk(privateKey, optionalPassword)", "Loads the DKIM signing key from text."),
    action<&ClsDkim::LoadDkimPkBytes>("LoadDkimPkBytes(privateKeyDer, optionalPassword)", "Loads the DKIM signing key from bytes: DER or a text form."),
    action<&ClsDkim::LoadDkimPkFile>("LoadDkimPkFile(privateKeyFilePath, optionalPassword)", "Loads the DKIM signing key from a file."),
    action<&ClsDkim::LoadDomainKeyPk>("LoadDomainKeyPk(privateKey, optionalPassword)", "Loads the DomainKeys signing key from text."),
    action<&ClsDkim::LoadDomainKeyPkBytes>("LoadDomainKeyPkBytes(privateKeyDer, optionalPassword)", "Loads the DomainKeys signing key from bytes."),
    action<&ClsDkim::LoadDomainKeyPkFile>("LoadDomainKeyPkFile(privateKeyFilePath, optionalPassword)", "Loads the DomainKeys signing key from a file."),
    action<&ClsDkim::SetDkimPrivateKey>("SetDkimPrivateKey(privateKey)", "Signs with DKIM with a copy of this key."),
    action<&ClsDkim::SetDomainKeyPrivateKey>("SetDomainKeyPrivateKey(privateKey)", "Signs with DomainKeys with a copy of this key."),
    action<&ClsDkim::LoadPublicKey>("LoadPublicKey(selector, domain, publicKey)", "Stores the public key of a selector and domain, so that verification needs no DNS look-up."),
    action<&ClsDkim::LoadPublicKeyFile>("LoadPublicKeyFile(selector, domain, publicKeyFilepath)", "The same with the key read from a file."),
    action<&ClsDkim::PrefetchPublicKey>("PrefetchPublicKey(selector, domain)", "Fetches the public key of a selector and domain from DNS and stores it."),
});

}  // namespace vantrel
