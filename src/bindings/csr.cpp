/*
 * Builds the Python type for certificate signing requests, which serves two paths. To make a
 * request, a script fills in the subject, the alternative names and the hash, then passes a
 * private key to GenCsrPem or GenCsrBd, which sign what has been set by then. To examine one, it
 * calls LoadCsrPem and then reads the subject, takes out the public key or checks the signature.
 */
#include "api/pki/cls_csr.h"
#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_public_key.h"
#include "api/text/cls_bin_data.h"
#include "frame/binding.h"

namespace vantrel {

// An unknown sanType is not an error: a misspelt "IPAddres" asks for a DNS name that holds the
// address text. MgfHashAlg matters under PssPadding, which concerns RSA keys alone. Signing
// accepts Ed25519 too, whereas VerifyCsr and GetPublicKey are described for RSA and EC. An empty
// value in SetSubjectField removes the entry instead of storing an empty one.
const PythonType csrType = type<ClsCsr>("Csr", "A certificate signing request (PKCS#10).", {logMembers()}, {
    action<&ClsCsr::AddSan>("AddSan(sanType, sanValue)", "Asks for an alternative name: dnsName, rfc822Name, IPAddress, uniformResourceIndicator ... An unknown type is a DNS name."),
    action<&ClsCsr::GenCsrBd>("GenCsrBd(privKey, csrData)", "Signs the request and puts its DER into a BinData."),
    action<&ClsCsr::GenCsrPem>("GenCsrPem(privKey)", "Signs the request with an RSA, EC or Ed25519 key and returns it as PEM."),
    action<&ClsCsr::GetPublicKey>("GetPublicKey(pubKey)", "Puts the request's RSA or EC key into a PublicKey."),
    action<&ClsCsr::GetSubjectField>("GetSubjectField(oid)", "A value of the subject. In a loaded request 2.5.29.17 gives the alternative names."),
    action<&ClsCsr::LoadCsrPem>("LoadCsrPem(pem)", "Loads the first request of a PEM text."),
    action<&ClsCsr::SetSubjectField>("SetSubjectField(oid, value, asnType)", "Sets a value of the subject as a UTF8String, IA5String or PrintableString. An empty one is removed."),
    action<&ClsCsr::VerifyCsr>("VerifyCsr()", "Checks the signature with the RSA or EC key that the request holds."),
    property<&ClsCsr::get_CommonName, &ClsCsr::put_CommonName>("CommonName", "The subject's CN."),
    property<&ClsCsr::get_Company, &ClsCsr::put_Company>("Company", "The subject's O."),
    property<&ClsCsr::get_CompanyDivision, &ClsCsr::put_CompanyDivision>("CompanyDivision", "The subject's OU."),
    property<&ClsCsr::get_Country, &ClsCsr::put_Country>("Country", "The subject's C, in two letters."),
    property<&ClsCsr::get_EmailAddress, &ClsCsr::put_EmailAddress>("EmailAddress", "The subject's e-mail address."),
    field<&ClsCsr::HashAlgorithm>("HashAlgorithm", "SHA256, SHA384, SHA512 or, for RSA, SHA1."),
    property<&ClsCsr::get_Locality, &ClsCsr::put_Locality>("Locality", "The subject's L."),
    field<&ClsCsr::MgfHashAlg>("MgfHashAlg", "The hash of the mask under PssPadding."),
    field<&ClsCsr::PssPadding>("PssPadding", "An RSA key signs with RSASSA-PSS."),
    property<&ClsCsr::get_State, &ClsCsr::put_State>("State", "The subject's ST."),
});

}  // namespace vantrel
