#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_store.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType certStoreType = type<ClsCertStore>("CertStore", "Finds certificates in a store, or among those of a PFX or PEM.", {logMembers(), optionMembers()}, {
    action<&ClsCertStore::AddCertificate>("AddCertificate(cert)", "Adds the certificate to the open store. Its private key is not saved: see Pfx.ImportToWindows."),
    action<&ClsCertStore::CreateFileStore>("CreateFileStore(filename)", "Opens a PEM file as a store, creating it if need be."),
    action<&ClsCertStore::CreateMemoryStore>("CreateMemoryStore()", "Opens a new store that is never saved."),
    action<&ClsCertStore::CreateRegistryStore>("CreateRegistryStore(regRoot, regPath)", "Opens the store at that path below CurrentUser or LocalMachine, creating it if need be."),
    action<&ClsCertStore::FindCertByKeyContainer>("FindCertByKeyContainer(keyContainerName)", "The certificate whose key is stored under that name."),
    action<&ClsCertStore::FindCertByRfc822Name>("FindCertByRfc822Name(rfc822Name)", "The certificate with that address as its alternative name."),
    action<&ClsCertStore::FindCertBySerial>("FindCertBySerial(serialNumber)", "The certificate with that serial number, in hex."),
    action<&ClsCertStore::FindCertBySha1Thumbprint>("FindCertBySha1Thumbprint(thumbprint)", "The certificate with that thumbprint, in hex."),
    action<&ClsCertStore::FindCertBySubject>("FindCertBySubject(subject)", "The certificate with that common name, address, organization, unit, locality, state or country."),
    action<&ClsCertStore::FindCertBySubjectCN>("FindCertBySubjectCN(subjectCN)", "The certificate with that common name."),
    action<&ClsCertStore::FindCertBySubjectE>("FindCertBySubjectE(subjectE)", "The certificate with that address in its subject, or else as its alternative name."),
    action<&ClsCertStore::FindCertBySubjectO>("FindCertBySubjectO(subjectO)", "The certificate with that organization."),
    action<&ClsCertStore::FindCertForEmail>("FindCertForEmail(emailAddr)", "The certificate for that address, preferably one that is valid and meant for e-mail."),
    action<&ClsCertStore::GetCertificate>("GetCertificate(index)", "The certificate at that position."),
    action<&ClsCertStore::GetEmailCert>("GetEmailCert(index)", "The certificate at that position among those for e-mail."),
    action<&ClsCertStore::LoadPemFile>("LoadPemFile(pemPath)", "Closes the store and adds the certificates and keys of a PEM file to those loaded."),
    action<&ClsCertStore::LoadPemStr>("LoadPemStr(pemString)", "The same for PEM text."),
    action<&ClsCertStore::LoadPfxData>("LoadPfxData(pfxData, password)", "The same for PKCS#12 data."),
    action<&ClsCertStore::LoadPfxFile>("LoadPfxFile(pfxPath, password)", "The same for a PKCS#12 file."),
    action<&ClsCertStore::OpenCurrentUserStore>("OpenCurrentUserStore(readOnly)", "Opens the user's MY store."),
    action<&ClsCertStore::OpenFileStore>("OpenFileStore(filename, readOnly)", "Opens a PEM, DER or P7B file as a store. A change rewrites it as PEM."),
    action<&ClsCertStore::OpenLocalSystemStore>("OpenLocalSystemStore(readOnly)", "Opens the machine's MY store."),
    action<&ClsCertStore::OpenOutlookStore>("OpenOutlookStore(readOnly)", "Opens the user's AddressBook store."),
    action<&ClsCertStore::OpenRegistryStore>("OpenRegistryStore(regRoot, regPath, readOnly)", "Opens the store at that path below CurrentUser or LocalMachine."),
    action<&ClsCertStore::OpenSmartcard>("OpenSmartcard(preferredCsp)", "Opens the store of a smart card through its key provider."),
    action<&ClsCertStore::OpenVantrelStore>("OpenVantrelStore(readOnly)", "Opens the library's own store."),
    action<&ClsCertStore::OpenWindowsStore>("OpenWindowsStore(storeLocation, storeName, readOnly)", "Opens a system store of CurrentUser or LocalMachine. The machine's ROOT is the CA bundle, and read-only; the others are in the user's data folder."),
    action<&ClsCertStore::RemoveCertificate>("RemoveCertificate(cert)", "Removes the certificate from the open store. Its key stays."),
    field<&ClsCertStore::AvoidWindowsPkAccess>("AvoidWindowsPkAccess", "Whether stored keys are used in place instead of being read out when a certificate is found."),
    property<&ClsCertStore::get_NumCertificates>("NumCertificates", "The number of certificates in the open store or, without one, of those loaded."),
    property<&ClsCertStore::get_NumEmailCerts>("NumEmailCerts", "How many certificates of the open store are for e-mail."),
    field<&ClsCertStore::SmartCardPin>("SmartCardPin", "The PIN for OpenSmartcard."),
});

}  // namespace vantrel
