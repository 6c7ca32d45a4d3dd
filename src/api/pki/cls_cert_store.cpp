#include "api/pki/cls_cert_store.h"

#include "api/pki/cls_cert.h"
#include "core/string_edit.h"
#include "frame/method_frame.h"
#include "pki/card/smartcard_search.h"
#include "pki/store/card_providers.h"
#include "pki/store/store_keys.h"

namespace vantrel {
namespace {

std::optional<StoreLocation> registryLocation(std::string_view root, std::string_view path, LogBase& log) {
    if (trimmed(path).empty()) return log.fail("No registry path specified");
    root = trimmed(root);
    if (root.empty()) return log.fail("No registry hive specified");
    if (equalsIgnoreCase(root, "CurrentUser")) return StoreLocation::CurrentUser;
    if (equalsIgnoreCase(root, "LocalMachine")) return StoreLocation::LocalMachine;
    return log.fail("Registry hive must be 'CurrentUser' or 'LocalMachine'");
}

}  // namespace

bool ClsCertStore::replaceStore(CertificateStore::Opened store) {
    if (!store) return false;
    store_ = std::move(store);
    card_.reset();
    return true;
}

bool ClsCertStore::checkStoreIsOpen() {
    if (!store_) return log().fail("No certificate store has been opened.");
    return true;
}

bool ClsCertStore::CreateFileStore(Text filename) {
    MethodFrame call(*this, "CreateFileStore");
    log().LogData("filename", filename);
    return replaceStore(CertificateStore::openFileStore(filename, StoreAccess::ReadWrite, log()));
}

bool ClsCertStore::OpenFileStore(Text filename, int readOnly) {
    MethodFrame call(*this, "OpenFileStore");
    log().LogData("filename", filename);
    return replaceStore(CertificateStore::openFileStore(filename, storeAccess(readOnly), log()));
}

bool ClsCertStore::CreateMemoryStore() {
    MethodFrame call(*this, "CreateMemoryStore");
    return replaceStore(CertificateStore::createMemoryStore());
}

bool ClsCertStore::CreateRegistryStore(Text regRoot, Text regPath) {
    MethodFrame call(*this, "CreateRegistryStore");
    log().LogData("regRoot", regRoot);
    log().LogData("regPath", regPath);
    const std::optional<StoreLocation> location = registryLocation(regRoot, regPath, log());
    return location && replaceStore(CertificateStore::createRegistryStore(*location, trimmed(regPath), log()));
}

bool ClsCertStore::OpenRegistryStore(Text regRoot, Text regPath, int readOnly) {
    MethodFrame call(*this, "OpenRegistryStore");
    const std::optional<StoreLocation> location = registryLocation(regRoot, regPath, log());
    return location &&
           replaceStore(CertificateStore::openRegistryStore(*location, trimmed(regPath), storeAccess(readOnly), log()));
}

bool ClsCertStore::OpenCurrentUserStore(int readOnly) {
    MethodFrame call(*this, "OpenCurrentUserStore");
    log().LogDataLong("readOnly", int{readOnly != 0});
    return replaceStore(
        CertificateStore::openCertStore(StoreLocation::CurrentUser, "MY", storeAccess(readOnly), log()));
}

bool ClsCertStore::OpenLocalSystemStore(int readOnly) {
    MethodFrame call(*this, "OpenLocalSystemStore");
    auto store = CertificateStore::openCertStore(StoreLocation::LocalMachine, "MY", storeAccess(readOnly), log());
    if (!store) log().LogError("Failed to open local machine certificate store");
    return replaceStore(std::move(store));
}

bool ClsCertStore::OpenOutlookStore(int readOnly) {
    constexpr Text kPath = "Software/Microsoft/SystemCertificates/AddressBook";
    MethodFrame call(*this, "OpenOutlookStore");
    return replaceStore(
        CertificateStore::openRegistryStore(StoreLocation::CurrentUser, kPath, storeAccess(readOnly), log()));
}

bool ClsCertStore::OpenVantrelStore(int readOnly) {
    MethodFrame call(*this, "OpenVantrelStore");
    return replaceStore(CertificateStore::openVantrelRegistryStore(storeAccess(readOnly), log()));
}

bool ClsCertStore::OpenWindowsStore(Text storeLocation, Text storeName, int readOnly) {
    MethodFrame call(*this, "OpenWindowsStore");
    log().LogData("storeLocation", storeLocation);
    log().LogData("storeName", storeName);
    log().LogDataLong("readOnly", int{readOnly != 0});
    const bool isUser = equalsIgnoreCase(trimmed(storeLocation), "CurrentUser");
    const auto location = isUser ? StoreLocation::CurrentUser : StoreLocation::LocalMachine;
    return call.finish(
        replaceStore(CertificateStore::openCertStore(location, storeName, storeAccess(readOnly), log())));
}

bool ClsCertStore::OpenSmartcard(Text preferredCsp) {
    MethodFrame call(*this, "OpenSmartcard");
    log().LogData("preferredCsp", preferredCsp);
    SmartCardPin = XBurnAfterUsing(trimmed(SmartCardPin));
    if (replaceStore(openSmartcardStore(preferredCsp, SmartCardPin, log()))) return call.finish(true);
    // Without card providers of the operating system, PKCS#11 modules reach the card.
    std::optional<SmartcardStore> opened = openPkcs11CardStore(preferredCsp, SmartCardPin, log());
    if (!opened || !replaceStore(std::move(opened->store))) return call.finish(false);
    card_ = std::move(opened->pkcs11);
    return call.finish(true);
}

bool ClsCertStore::LoadPemFile(Text path) {
    MethodFrame call(*this, "LoadPemFile");
    log().LogData("pemPath", path);
    store_.reset();
    return call.finish(vault_.importPemFile(path, "", log()));
}

bool ClsCertStore::LoadPemStr(Text pem) {
    MethodFrame call(*this, "LoadPemStr");
    store_.reset();
    return vault_.importPem(pem, "", log());
}

bool ClsCertStore::LoadPfxData(ByteView data, Text password) {
    MethodFrame call(*this, "LoadPfxData");
    store_.reset();
    return call.finish(vault_.importPfxData(data, password, log()));
}

bool ClsCertStore::LoadPfxFile(Text path, Text password) {
    MethodFrame call(*this, "LoadPfxFile");
    log().LogData("pfxPath", path);
    store_.reset();
    return call.finish(vault_.importPfxFile(path, password, log()));
}

bool ClsCertStore::AddCertificate(ClsCert& cert) {
    MethodFrame call(*this, "AddCertificate");
    const Ref<Certificate>& certificate = cert.certificate();
    if (!certificate) return log().fail("No internal certificate.");
    const bool added =
        checkStoreIsOpen() && store_->addCertificate(*certificate, getKeyProviderInfo(*certificate, log()), log());
    std::ignore = vault_.importCertificate(*certificate, log());
    return call.finish(added);
}

bool ClsCertStore::RemoveCertificate(ClsCert& cert) {
    MethodFrame call(*this, "RemoveCertificate");
    if (!checkStoreIsOpen()) return false;
    const Ref<Certificate>& certificate = cert.certificate();
    log().LogData("certificateDN", certificate ? certificate->getSubjectDN(log()) : "");
    if (!certificate) return call.fail("Internal error.");
    return call.finish(store_->removeCertificate(*certificate, log()));
}

}  // namespace vantrel
