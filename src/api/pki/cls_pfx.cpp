#include "api/pki/cls_pfx.h"

#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_chain.h"
#include "api/pki/cls_java_key_store.h"
#include "api/pki/cls_pem.h"
#include "api/pubkey/cls_private_key.h"
#include "core/file_io.h"
#include "core/item_at.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/password_schemes.h"
#include "frame/method_frame.h"
#include "pki/pkcs/pem_export.h"
#include "pki/store/store_import.h"
#include "text/charset/named_encodings.h"

namespace vantrel {

void ClsPfx::registerCertificates(size_t first, LogBase& log) {
    for (const Ref<Certificate>& certificate : std::span(pkcs12.certificates()).subspan(first)) {
        systemCerts().addCertificate(certificate, log);
    }
}

bool ClsPfx::loadPfx(ByteView pfx, Text password) {
    if (!pkcs12.pkcs12FromDb(pfx, password, log())) return false;
    registerCertificates(0, log());
    return true;
}

bool ClsPfx::LoadPfxBytes(ByteView pfx, Text password) {
    MethodFrame call(*this, "LoadPfxBytes");
    return call.finish(loadPfx(pfx, password));
}

bool ClsPfx::LoadPfxEncoded(Text encodedData, Text encoding, Text password) {
    MethodFrame call(*this, "LoadPfxEncoded");
    DataBuffer pfx = secretBuffer();
    return call.finish(appendEncoded(pfx, encodedData, encoding) && loadPfx(pfx, password));
}

bool ClsPfx::LoadPfxFile(Text path, Text password) {
    MethodFrame call(*this, "LoadPfxFile");
    log().LogData("pfxPath", path);
    DataBuffer pfx = secretBuffer();
    return call.finish(loadFileUtf8(path, pfx, log()) && loadPfx(pfx, password));
}

bool ClsPfx::loadClsPem(const ClsPem& pem, LogBase& log) {
    LogContextExitor context(log, "loadClsPem");
    pkcs12.clearAll();
    if (pem.contents.privateKeys.empty()) {
        return log.fail("At least one private key must be present in the PEM to convert to PKCS12/PFX");
    }
    for (const _vnPublicKey& key : pem.contents.privateKeys) {
        const std::optional<CertList> chain = pem.getPrivateKeyChain(key, log);
        if (!chain || !addPfxPrivateKey(key, *chain, log)) return false;
    }
    return true;
}

bool ClsPfx::LoadPem(Text text, Text password) {
    MethodFrame call(*this, "LoadPem");
    const auto pem = makeRef<ClsPem>();
    return call.finish(pem->clsLoadPem(text, password, log()) && loadClsPem(*pem, log()));
}

Ref<ClsCert> ClsPfx::getCert(int index, LogBase& log) const {
    LogContextExitor context(log, "getCert");
    log.LogDataLong("index", index);
    const auto* certificate = itemAt(pkcs12.certificates(), index);
    return certificate ? ClsCert::createFromCert(*certificate, log, &systemCerts()) : nullptr;
}

Ref<ClsCert> ClsPfx::GetCert(int index) {
    MethodFrame call(*this, "GetCert");
    return call.finish(getCert(index, log()));
}

Ref<ClsCert> ClsPfx::FindCertByLocalKeyId(Text localKeyId, Text encoding) {
    MethodFrame call(*this, "FindCertByLocalKeyId");
    DataBuffer id;
    if (!appendEncodedChecked(id, localKeyId, encoding)) {
        return call.fail("Specified encoding (2nd arg) not valid for the value passed in the 1st arg");
    }
    return call.finish(ClsCert::createFromCert(pkcs12.findCertByLocalKeyId(id), log(), &systemCerts()));
}

Ref<ClsPrivateKey> ClsPfx::GetPrivateKey(int index) {
    MethodFrame call(*this, "GetPrivateKey");
    log().LogDataLong("index", index);
    const _vnPublicKey* key = itemAt(pkcs12.privateKeys(), index);
    return call.finish(key ? makeRef<ClsPrivateKey>(*key) : nullptr);
}

bool ClsPfx::GetSafeBagAttr(bool forPrivateKey, int index, Text name, std::string& out) {
    MethodFrame call(*this, "GetSafeBagAttr");
    return deliver(pkcs12.getSafeBagAttribute(forPrivateKey, index, name, log()), out);
}

bool ClsPfx::SetSafeBagAttr(bool forPrivateKey, int index, Text name, Text value, Text encoding) {
    MethodFrame call(*this, "SetSafeBagAttr");
    return pkcs12.setSafeBagAttribute(forPrivateKey, index, name, value, encoding, log());
}

bool ClsPfx::addPfxPrivateKey(const _vnPublicKey& key, const CertList& chain, LogBase& log) {
    const size_t numCertsBefore = pkcs12.certificates().size();
    _vnPublicKey copy;
    if (!copy.copyFrom(key, log) || !pkcs12.addUnshroudedKey(std::move(copy), chain, log)) return false;
    registerCertificates(numCertsBefore, log);
    return true;
}

bool ClsPfx::addCert(ClsCert& cert, bool includeChain, LogBase& log) {
    LogContextExitor context(log, "addCert");
    const std::optional<CertList> chain = cert.certificateOrChain(includeChain, log);
    const Ref<ClsPrivateKey> key = chain ? cert.exportPrivateKey(log) : nullptr;
    return key && addPfxPrivateKey(key->key, *chain, log);
}

void ClsPfx::addCertWithoutKey(const Ref<Certificate>& certificate, LogBase& log) {
    pkcs12.addCertificate(certificate);
    systemCerts().addCertificate(certificate, log);
}

bool ClsPfx::AddCert(ClsCert& cert, bool includeChain) {
    MethodFrame call(*this, "AddCert");
    return call.finish(addCert(cert, includeChain, log()));
}

bool ClsPfx::AddPrivateKey(ClsPrivateKey& key, ClsCertChain& chain) {
    MethodFrame call(*this, "AddPrivateKey");
    return call.finish(addPfxPrivateKey(key.key, chain.certificates, log()));
}

std::optional<DataBuffer> ClsPfx::pfxToDb(Text password, LogBase& log) const {
    LogContextExitor context(log, "pfxToDb");
    return pkcs12.pkcs12ToDb(password, log);
}

bool ClsPfx::ToBinary(Text password, DataBuffer& out) {
    MethodFrame call(*this, "ToBinary");
    return call.finish(deliver(pfxToDb(password, log()), out));
}

bool ClsPfx::ToEncodedString(Text password, Text encoding, std::string& out) {
    MethodFrame call(*this, "ToEncodedString");
    log().LogData("encoding", encoding);
    const auto pfx = pfxToDb(password, log());
    return call.finish(pfx && encodeBytesByName(encoding, *pfx, out));
}

bool ClsPfx::ToFile(Text password, Text path) {
    MethodFrame call(*this, "ToFile");
    log().LogData("outPath", path);
    const auto pfx = pfxToDb(password, log());
    return call.finish(pfx && writeSecretFile(path, *pfx, log()));
}

Ref<ClsJavaKeyStore> ClsPfx::ToJavaKeyStore(Text alias, Text password) {
    MethodFrame call(*this, "ToJavaKeyStore");
    auto keyStore = makeRef<ClsJavaKeyStore>();
    return call.finish(keyStore->addPfx(*this, alias, password, log()) ? keyStore : nullptr);
}

bool ClsPfx::toPem(const PemExport& how, std::string& out) {
    if (!how.noKeys) {
        log().LogDataLong("numKeys", pkcs12.privateKeys().size());
        if (!appendPrivateKeysPem(pkcs12.privateKeys(), how, out, log())) return false;
    }
    if (!how.noCerts) appendCertificatesPem(pkcs12.certificates(), how, out, log());
    return true;
}

bool ClsPfx::ToPem(std::string& out) {
    MethodFrame call(*this, "ToPem");
    return call.finish(toPem({}, out));
}

bool ClsPfx::ToPemEx(bool extendedAttrs, bool noKeys, bool noCerts, bool noCaCerts, Text encryptAlg, Text password,
                     std::string& out) {
    MethodFrame call(*this, "ToPemEx");
    PemExport how{extendedAttrs, noKeys, noCerts, noCaCerts};
    logPemExport(how, encryptAlg, log());
    if (!encryptAlg.empty()) how.cipher = normalizeEncryptAlg(encryptAlg);
    how.password = password;
    return call.finish(toPem(how, out));
}

bool ClsPfx::ImportToWindows(bool exportable, bool userProtected, bool machineKeyset, bool allowOverwriteKey,
                             bool allowExport, Text leafStore, Text intermediateStore, Text rootStore,
                             Text /*extraOptions*/) {
    MethodFrame call(*this, "ImportToWindows");
    const StoreImportOptions options{.exportable = exportable,
                                     .allowExport = allowExport,
                                     .userProtected = userProtected,
                                     .machineKeyset = machineKeyset,
                                     .allowOverwriteKey = allowOverwriteKey,
                                     .leafStore = leafStore,
                                     .intermediateStore = intermediateStore,
                                     .rootStore = rootStore};
    return call.finish(importToSystemStores(pkcs12.certificates(), pkcs12.editablePrivateKeys(), options, call.log()));
}

}  // namespace vantrel
