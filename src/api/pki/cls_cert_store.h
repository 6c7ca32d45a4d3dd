// CertStore: searches an open certificate store, and the certificates that were loaded into the object.
#pragma once

#include "frame/cls_base.h"
#include "pki/store/cert_mgr.h"
#include "pki/store/certificate_store.h"

namespace vantrel {

class ClsCert;
class Pkcs11Module;

/// The open store is asked first. A failed open leaves the earlier store open; loading closes it.
class ClsCertStore final : public ClsBase {
public:
    using Text = std::string_view;

    bool AvoidWindowsPkAccess = false;
    XBurnAfterUsing SmartCardPin;

    int get_NumCertificates() const;
    int get_NumEmailCerts();

    // Opening and changing (cls_cert_store.cpp)

    bool CreateFileStore(Text filename);
    bool CreateMemoryStore();
    bool CreateRegistryStore(Text regRoot, Text regPath);
    bool OpenCurrentUserStore(int readOnly);
    bool OpenFileStore(Text filename, int readOnly);
    bool OpenLocalSystemStore(int readOnly);
    bool OpenOutlookStore(int readOnly);
    bool OpenRegistryStore(Text regRoot, Text regPath, int readOnly);
    bool OpenSmartcard(Text preferredCsp);
    bool OpenVantrelStore(int readOnly);
    bool OpenWindowsStore(Text storeLocation, Text storeName, int readOnly);

    bool LoadPemFile(Text path);
    bool LoadPemStr(Text pem);
    bool LoadPfxData(ByteView data, Text password);
    bool LoadPfxFile(Text path, Text password);

    bool AddCertificate(ClsCert& cert);
    bool RemoveCertificate(ClsCert& cert);

    // Finding (cls_cert_store_find.cpp)

    Ref<ClsCert> FindCertByKeyContainer(Text name);
    Ref<ClsCert> FindCertByRfc822Name(Text name);
    Ref<ClsCert> FindCertBySerial(Text serialNumber);
    Ref<ClsCert> FindCertBySha1Thumbprint(Text thumbprint);
    Ref<ClsCert> FindCertBySubject(Text subject);
    Ref<ClsCert> FindCertBySubjectCN(Text commonName);
    Ref<ClsCert> FindCertBySubjectE(Text address);
    Ref<ClsCert> FindCertBySubjectO(Text organization);
    Ref<ClsCert> FindCertForEmail(Text address);
    Ref<ClsCert> GetCertificate(int index);
    Ref<ClsCert> GetEmailCert(int index);

private:
    /// Takes the store if it was opened.
    bool replaceStore(CertificateStore::Opened store);
    bool checkStoreIsOpen();

    Ref<ClsCert> wrap(const StoreEntryPtr& entry, LogBase& log) const;
    Ref<ClsCert> findBySubjectPart(Text part, Text value, LogBase& log) const;
    Ref<ClsCert> findByRfc822Name(Text name, LogBase& log) const;
    Ref<ClsCert> findInVaultBySubject(Text value) const;

    CertificateStore::Opened store_;
    /// The token whose certificates the store lists, when a smart card was opened through PKCS#11.
    std::shared_ptr<Pkcs11Module> card_;
    CertMgr vault_;
};

}  // namespace vantrel
