// A Cert and the system stores: loading from them, and the key container that they name for it.
#include "api/pki/cls_cert.h"
#include "frame/method_frame.h"
#include "pki/store/certificate_store.h"
#include "pki/store/store_keys.h"
#include "text/charset/named_encodings.h"

namespace vantrel {

bool ClsCert::finishStoreLoad(Ref<Certificate> found) {
    if (found && found->hasPrivateKey() && !AvoidWindowsPkAccess) exportStoredKey(*found, log());
    return finishLoad(std::move(found), log());
}

bool ClsCert::LoadByCommonName(Text commonName) {
    MethodFrame call(*this, "LoadByCommonName");
    log().LogData("commonName", commonName);
    beginLoad();
    if (finishStoreLoad(systemCerts().findByCommonName(commonName, log()))) return call.finish(true);
    return call.fail("Failed to find certificate.");
}

bool ClsCert::LoadByEmailAddress(Text address) {
    MethodFrame call(*this, "LoadByEmailAddress");
    log().LogData("emailAddress", address);
    beginLoad();
    return call.finish(finishStoreLoad(systemCerts().findByEmailAddr(address, log())));
}

bool ClsCert::LoadByIssuerAndSerialNumber(Text issuerCN, Text serialHex) {
    MethodFrame call(*this, "LoadByIssuerAndSerialNumber");
    beginLoad();
    if (finishLoad(systemCerts().findCertificate(serialHex, issuerCN, "", log()), log())) return call.finish(true);
    return call.fail("Certificate not found.");
}

bool ClsCert::LoadBySubjectOid(Text oid, Text value) {
    MethodFrame call(*this, "LoadBySubjectOid");
    log().LogData("oid", oid);
    log().LogData("value", value);
    beginLoad();
    return call.finish(finishStoreLoad(systemCerts().findBySubjectOid(oid, value, log())));
}

bool ClsCert::LoadByThumbprint(Text thumbprint, Text encoding) {
    MethodFrame call(*this, "LoadByThumbprint");
    log().LogData("hash", thumbprint);
    log().LogData("encoding", encoding);
    DataBuffer hash;
    if (!appendEncoded(hash, thumbprint, encoding)) hash.clear();
    if (!isThumbprintSize(hash, log())) return call.finish(false);
    beginLoad();
    if (finishLoad(systemCerts().findByHash(hash, log()), log())) return call.finish(true);
    return call.fail("Failed to find certificate.");
}

KeyContainerInfo ClsCert::keyContainer() const {
    return certificate_ ? getKeyProviderInfo(*certificate_, log()).value_or(KeyContainerInfo()) : KeyContainerInfo();
}

bool ClsCert::get_HasKeyContainer() {
    MethodFrame call(*this, "HasKeyContainer");
    return loaded() && getKeyProviderInfo(*certificate_, log());
}

std::string ClsCert::get_KeyContainerName() {
    MethodFrame call(*this, "get_KeyContainerName");
    std::string name = keyContainer().keyName;
    log().LogData("keyContainerName", name);
    return name;
}

std::string ClsCert::get_CspName() {
    MethodFrame call(*this, "get_CspName");
    return keyContainer().storageProvider;
}

bool ClsCert::get_MachineKeyset() {
    MethodFrame call(*this, "MachineKeyset");
    return keyContainer().machineKeyset;
}

bool ClsCert::get_Silent() {
    MethodFrame call(*this, "Silent");
    return keyContainer().silent;
}

}  // namespace vantrel
