#include "api/http/cls_http.h"
#include "api/json/cls_json_object.h"
#include "api/pki/cert_vault_members.h"
#include "api/pubkey/cls_public_key.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_array.h"
#include "api/text/cls_string_builder.h"
#include "api/xml/cls_xml.h"
#include "api/xmldsig/cls_xml_dsig.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType xmlDSigType = type<ClsXmlDSig>("XmlDSig", "Verifies the XML signatures of a document. Certificates are not checked for trust.", {logMembers(), optionMembers(), certVaultMembers<ClsXmlDSig>()}, {
    property<&ClsXmlDSig::get_ExternalRefDirs, &ClsXmlDSig::put_ExternalRefDirs>("ExternalRefDirs", "Directories, separated by ';', in which the files of external references are sought."),
    property<&ClsXmlDSig::get_IgnoreExternalRefs, &ClsXmlDSig::put_IgnoreExternalRefs>("IgnoreExternalRefs", "Whether VerifySignature passes over external references that have no data."),
    property<&ClsXmlDSig::get_NumReferences>("NumReferences", "The References of the selected signature."),
    property<&ClsXmlDSig::get_NumSignatures>("NumSignatures", "The signatures that the last load found."),
    property<&ClsXmlDSig::get_RefFailReason>("RefFailReason", "Why the last reference failed: 0 it matched, 1 the digests differ, 2 no external data, 3 no such Reference, 5 canonicalisation failed, 99 another reason."),
    property<&ClsXmlDSig::get_Selector, &ClsXmlDSig::put_Selector>("Selector", "The signature that is worked on, from 0; kept within the signatures present."),
    field<&ClsXmlDSig::WithComments>("WithComments", "Kept, but read by no method."),

    action<&ClsXmlDSig::LoadSignature>("LoadSignature(xml)", "Loads a signed document."),
    action<&ClsXmlDSig::LoadSignatureSb>("LoadSignatureSb(sb)", "Loads a signed document from a StringBuilder."),
    action<&ClsXmlDSig::LoadSignatureBd>("LoadSignatureBd(bd)", "Loads a signed document from bytes in the encoding that its declaration names."),
    action<&ClsXmlDSig::CanonicalizeXml>("CanonicalizeXml(xml, version, withComments)", "The canonical form of a document: exclusive for \"EXCL_C14N\", else inclusive C14N 1.0."),
    action<&ClsXmlDSig::CanonicalizeFragment>("CanonicalizeFragment(xml, fragmentId, version, prefixList, withComments)", "The canonical form of the element with that Id."),
    action<&ClsXmlDSig::GetKeyInfo>("GetKeyInfo()", "The KeyInfo of the selected signature."),
    action<&ClsXmlDSig::ReferenceUri>("ReferenceUri(index)", "The URI of a Reference of the selected signature."),
    query<&ClsXmlDSig::IsReferenceExternal>("IsReferenceExternal(index)", "Whether a Reference names data outside the document."),
    action<&ClsXmlDSig::SetPublicKey>("SetPublicKey(key)", "The key that verifies the selected signature; the document's own keys are then not used."),
    action<&ClsXmlDSig::SetHmacKey>("SetHmacKey(key, encoding)", "The key of HMAC signatures, in a binary encoding such as base64, hex or ascii."),
    action<&ClsXmlDSig::GetPublicKey>("GetPublicKey()", "The first key that the selected signature's KeyInfo gives."),
    action<&ClsXmlDSig::GetCerts>("GetCerts(sa)", "Adds the base64 of each certificate that KeyInfo holds or names."),
    query<&ClsXmlDSig::SetHttpObj>("SetHttpObj(http)", "The client for time-stamp requests."),
    query<&ClsXmlDSig::SetRefDataFile>("SetRefDataFile(index, path)", "A file that holds the data of an external reference."),
    query<&ClsXmlDSig::SetRefDataSb>("SetRefDataSb(index, sb, charset)", "The text of an external reference, in a charset."),
    query<&ClsXmlDSig::SetRefDataBd>("SetRefDataBd(index, bd)", "The bytes of an external reference."),
    query<&ClsXmlDSig::VerifyReferenceDigest>("VerifyReferenceDigest(index)", "Whether one reference's digest matches; RefFailReason says why not."),
    action<&ClsXmlDSig::VerifySignature>("VerifySignature(verifyReferenceDigests)", "Whether the selected signature is valid, its references too when asked."),
    action<&ClsXmlDSig::AddEncapsulatedTimeStamp>("AddEncapsulatedTimeStamp(json, sbOut)", "The document with a time stamp over the selected signature's value, from the authority that the JSON names."),
    query<&ClsXmlDSig::HasEncapsulatedTimeStamp>("HasEncapsulatedTimeStamp()", "Whether the selected signature holds an EncapsulatedTimeStamp."),
});

}  // namespace vantrel
