#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_chain.h"
#include "api/pki/cls_pfx.h"
#include "api/pki/cls_xml_cert_vault.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType xmlCertVaultType = type<ClsXmlCertVault>("XmlCertVault", "Certificates and their private keys in one XML document, one for each subject.", {logMembers()}, {
    action<&ClsXmlCertVault::AddCert>("AddCert(cert)", "Adds the certificate, with its private key if that is loaded."),
    action<&ClsXmlCertVault::AddCertBinary>("AddCertBinary(certBytes)", "Adds a certificate given as DER, PEM or base64."),
    action<&ClsXmlCertVault::AddCertChain>("AddCertChain(chain)", "Adds every certificate of the chain."),
    action<&ClsXmlCertVault::AddCertEncoded>("AddCertEncoded(encodedCert, encoding)", "Adds a certificate given in an encoding such as base64 or hex."),
    action<&ClsXmlCertVault::AddCertFile>("AddCertFile(path)", "Adds the certificate of a file."),
    action<&ClsXmlCertVault::AddCertString>("AddCertString(certText)", "Adds a certificate given as PEM or base64."),
    action<&ClsXmlCertVault::AddPemFile>("AddPemFile(path, password)", "Adds the certificates and keys of a PEM file, or of PEM text."),
    action<&ClsXmlCertVault::AddPfx>("AddPfx(pfx)", "Adds the certificates and keys of a Pfx."),
    action<&ClsXmlCertVault::AddPfxBinary>("AddPfxBinary(pfxBytes, password)", "Adds the certificates and keys of PKCS#12 data."),
    action<&ClsXmlCertVault::AddPfxEncoded>("AddPfxEncoded(encodedPfx, encoding, password)", "The same for data in an encoding such as base64."),
    action<&ClsXmlCertVault::AddPfxFile>("AddPfxFile(path, password)", "Adds the certificates and keys of a PKCS#12 file."),
    action<&ClsXmlCertVault::GetXml>("GetXml()", "The whole document."),
    action<&ClsXmlCertVault::LoadXml>("LoadXml(xml)", "Replaces the document."),
    action<&ClsXmlCertVault::LoadXmlFile>("LoadXmlFile(path)", "Replaces the document by that of a file."),
    action<&ClsXmlCertVault::SaveXml>("SaveXml(path)", "Writes the document to a file."),
    property<&ClsXmlCertVault::get_MasterPassword, &ClsXmlCertVault::put_MasterPassword>("MasterPassword", "Encrypts the keys and passwords in the document. Set it before adding any: the initial value is no secret."),
});

}  // namespace vantrel
