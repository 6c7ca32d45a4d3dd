#include "api/http/cls_http.h"
#include "api/json/cls_json_object.h"
#include "api/pki/cls_cert.h"
#include "api/pubkey/cls_private_key.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "api/xml/cls_xml.h"
#include "api/xmldsig/cls_xml_dsig_gen.h"
#include "frame/binding.h"

namespace vantrel {

using Gen = DSigGenerator;

const PythonType xmlDSigGenType = type<ClsXmlDSigGen>("XmlDSigGen", "Signs XML documents: enveloped, enveloping or detached, with optional XAdES properties. No certificate is checked for trust.", {logMembers(), optionMembers()}, {
    field<&ClsXmlDSigGen::gen, &Gen::Behaviors>("Behaviors", "Comma-separated keywords that adjust the signature, such as IndentedSignature or CompactSignedXml. The enveloped-signature transform comes before the canonicalisation unless EnvelopedTransformAfterC14N is given."),
    property<&ClsXmlDSigGen::get_CustomKeyInfoXml, &ClsXmlDSigGen::put_CustomKeyInfoXml>("CustomKeyInfoXml", "The content of KeyInfo when KeyInfoType is \"Custom\"."),
    field<&ClsXmlDSigGen::gen, &Gen::IncNamespacePrefix>("IncNamespacePrefix", "The prefix of written InclusiveNamespaces elements."),
    field<&ClsXmlDSigGen::gen, &Gen::IncNamespaceUri>("IncNamespaceUri", "The namespace of InclusiveNamespaces."),
    property<&ClsXmlDSigGen::get_KeyInfoId, &ClsXmlDSigGen::put_KeyInfoId>("KeyInfoId", "The Id of KeyInfo; a reference with this id signs the KeyInfo."),
    property<&ClsXmlDSigGen::get_KeyInfoKeyName, &ClsXmlDSigGen::put_KeyInfoKeyName>("KeyInfoKeyName", "The content of KeyName."),
    field<&ClsXmlDSigGen::gen, &Gen::KeyInfoType>("KeyInfoType", "\"KeyName\", \"KeyValue\", \"X509Data\", \"X509Data+KeyValue\", \"Custom\" or \"None\"."),
    property<&ClsXmlDSigGen::get_SigId, &ClsXmlDSigGen::put_SigId>("SigId", "The Id of Signature; a random one is made when it is empty."),
    field<&ClsXmlDSigGen::gen, &Gen::SigLocation>("SigLocation", "The tags from the root down to the element that locates the Signature, joined by '|'."),
    property<&ClsXmlDSigGen::get_SigLocationMod, &ClsXmlDSigGen::put_SigLocationMod>("SigLocationMod", "0: the Signature is the element's last child; 1: its next sibling; 2: its previous sibling."),
    field<&ClsXmlDSigGen::gen, &Gen::SigNamespacePrefix>("SigNamespacePrefix", "The prefix of the signature's elements; empty for none."),
    field<&ClsXmlDSigGen::gen, &Gen::SigNamespaceUri>("SigNamespaceUri", "The namespace declared for that prefix."),
    field<&ClsXmlDSigGen::gen, &Gen::SignedInfoCanonAlg>("SignedInfoCanonAlg", "The canonicalisation of SignedInfo: exclusive when it holds \"EXC\", else inclusive."),
    field<&ClsXmlDSigGen::gen, &Gen::SignedInfoDigestMethod>("SignedInfoDigestMethod", "The hash of the signature, such as sha256."),
    field<&ClsXmlDSigGen::gen, &Gen::SignedInfoId>("SignedInfoId", "The Id of SignedInfo."),
    field<&ClsXmlDSigGen::gen, &Gen::SignedInfoPrefixList>("SignedInfoPrefixList", "The inclusive prefixes of the exclusive canonicalisation of SignedInfo, separated by blanks."),
    field<&ClsXmlDSigGen::gen, &Gen::SigningAlg>("SigningAlg", "With an RSA key, RSASSA-PSS when it holds \"PSS\", else PKCS#1 v1.5."),
    property<&ClsXmlDSigGen::get_SigValueId, &ClsXmlDSigGen::put_SigValueId>("SigValueId", "The Id of SignatureValue."),
    property<&ClsXmlDSigGen::get_X509Type, &ClsXmlDSigGen::put_X509Type>("X509Type", "What X509Data holds: Certificate, CertChain, SubjectName, IssuerSerial, SKI."),

    action<&ClsXmlDSigGen::AddEnvelopedRef>("AddEnvelopedRef(id, content, digestMethod, canonMethod, refType)", "Adds an Object with that content, and a reference to it."),
    action<&ClsXmlDSigGen::AddExternalBinaryRef>("AddExternalBinaryRef(uri, data, digestMethod, refType)", "Adds a reference to bytes outside the document."),
    action<&ClsXmlDSigGen::AddExternalFileRef>("AddExternalFileRef(uri, localFilePath, digestMethod, refType)", "Adds a reference to a file outside the document."),
    action<&ClsXmlDSigGen::AddExternalTextRef>("AddExternalTextRef(uri, content, charset, includeBom, digestMethod, refType)", "Adds a reference to text outside the document, digested in a charset."),
    action<&ClsXmlDSigGen::AddExternalXmlRef>("AddExternalXmlRef(uri, content, digestMethod, canonMethod, refType)", "Adds a reference to XML outside the document, digested in canonical form."),
    action<&ClsXmlDSigGen::AddObject>("AddObject(id, content, mimeType, encoding)", "Adds an Object element to the signature."),
    action<&ClsXmlDSigGen::AddObjectRef>("AddObjectRef(id, digestMethod, canonMethod, prefixList, refType)", "Adds a reference to an element inside an Object of the signature."),
    action<&ClsXmlDSigGen::AddObjectRef2>("AddObjectRef2(id, digestMethod, transforms, refType)", "Adds a reference to an element inside an Object, with the given Transforms."),
    action<&ClsXmlDSigGen::AddSameDocRef>("AddSameDocRef(id, digestMethod, canonMethod, prefixList, refType)", "Adds a reference to the element with that Id, or to the whole document for an empty id."),
    action<&ClsXmlDSigGen::AddSameDocRef2>("AddSameDocRef2(id, digestMethod, transforms, refType)", "Adds a reference to an element of the document, with the given Transforms."),
    action<&ClsXmlDSigGen::AddSignatureNamespace>("AddSignatureNamespace(nsPrefix, nsUri)", "Declares a namespace on the Signature element."),
    action<&ClsXmlDSigGen::ConstructSignedInfo>("ConstructSignedInfo(sbXml)", "The canonical SignedInfo that signing the document would sign."),
    action<&ClsXmlDSigGen::CreateXmlDSig>("CreateXmlDSig(inXml)", "The document with the new signature."),
    action<&ClsXmlDSigGen::CreateXmlDSigSb>("CreateXmlDSigSb(sbXml)", "Signs the document in the StringBuilder."),
    action<&ClsXmlDSigGen::SetHmacKey>("SetHmacKey(key, encoding)", "The key of an HMAC signature, in a binary encoding such as base64, hex or ascii."),
    query<&ClsXmlDSigGen::SetHttpObj>("SetHttpObj(http)", "The client for CRL, OCSP and time-stamp requests."),
    action<&ClsXmlDSigGen::SetPrivateKey>("SetPrivateKey(privKey)", "The key that signs."),
    action<&ClsXmlDSigGen::SetRefIdAttr>("SetRefIdAttr(uri, id)", "The Id attribute of the Reference with that URI."),
    action<&ClsXmlDSigGen::SetTsa>("SetTsa(json)", "The time-stamp authority settings, \"timestampToken.tsaUrl\" and the others."),
    action<&ClsXmlDSigGen::SetX509Cert>("SetX509Cert(cert, usePrivateKey)", "The certificate for KeyInfo, and with usePrivateKey its key for signing."),
});

}  // namespace vantrel
