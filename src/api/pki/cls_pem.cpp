#include "api/pki/cls_pem.h"

#include <algorithm>

#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_chain.h"
#include "api/pki/cls_java_key_store.h"
#include "api/pki/cls_pfx.h"
#include "api/pubkey/cls_private_key.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/file_io.h"
#include "core/item_at.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/password_schemes.h"
#include "frame/method_frame.h"
#include "pki/pkcs/pem_export.h"
#include "pki/x509/cert_chain.h"
#include "text/charset/named_encodings.h"

namespace vantrel {
namespace {

std::string normalized(std::string_view name) {
    return lowerAscii(trimmed(name));
}

KeyForm formNamed(std::string_view name) {
    return keyForm(name == "pkcs1");
}

// The private key alone, without its attributes.
std::optional<_vnPublicKey> barePrivateKey(const _vnPublicKey& key, LogBase& log) {
    const auto der = key.toPrivKeyDer(KeyForm::Traditional, log);
    _vnPublicKey bare;
    if (!der || !bare.loadAnyDer(*der, log)) return std::nullopt;
    return bare;
}

bool addKeyFromDer(ByteView der, std::vector<_vnPublicKey>& keys, LogBase& log) {
    _vnPublicKey key;
    if (!key.loadAnyDer(der, log)) return false;
    keys.push_back(std::move(key));
    return true;
}

void appendBase64Items(std::string_view label, const std::vector<std::string>& items, std::string& out) {
    for (const std::string& item : items) appendPemBlock(label, decodeBase64(item), out);
}

}  // namespace

void ClsPem::put_PrivateKeyFormat(Text format) {
    privateKeyFormat_ = normalized(format);
}

void ClsPem::put_PublicKeyFormat(Text format) {
    publicKeyFormat_ = normalized(format);
}

void ClsPem::beginLoad() {
    if (!AppendMode) contents = {};
}

bool ClsPem::clsLoadPem(Text text, Text password, LogBase& log) {
    beginLoad();
    return contents.loadPem(text, password, &systemCerts(), log);
}

bool ClsPem::LoadPem(Text text, Text password) {
    MethodFrame call(*this, "LoadPem");
    return call.finish(clsLoadPem(text, password, log()));
}

bool ClsPem::LoadPemFile(Text path, Text password) {
    MethodFrame call(*this, "LoadPemFile");
    log().LogData("path", path);
    XBurnAfterUsing text;
    if (!loadFromFile(text.getUtf8Sb_rw(), path, log())) return call.fail("Failed to load PEM file.");
    return call.finish(clsLoadPem(text, password, log()));
}

bool ClsPem::LoadP7b(ByteView der) {
    MethodFrame call(*this, "LoadP7b");
    beginLoad();
    return call.finish(contents.loadP7b(der, &systemCerts(), log()));
}

bool ClsPem::LoadP7bFile(Text path) {
    MethodFrame call(*this, "LoadP7bFile");
    DataBuffer der;
    if (!loadFileUtf8(path, der, log())) return call.finish(false);
    beginLoad();
    return call.finish(contents.loadP7b(der, &systemCerts(), log()));
}

std::optional<CertList> ClsPem::getPrivateKeyChain(const _vnPublicKey& key, LogBase& log) const {
    LogContextExitor context(log, "getPrivateKeyChain");
    const Ref<Certificate> certificate = contents.findCertForKey(key);
    if (!certificate) return log.fail("Failed to find/build certificate chain for a private key.");
    return constructCertChain(certificate, systemCerts(), false, true, log);
}

Ref<ClsCert> ClsPem::GetCert(int index) {
    MethodFrame call(*this, "GetCert");
    const auto* entry = itemAt(contents.certificates, index);
    const Ref<Certificate> certificate = entry ? *entry : nullptr;
    if (certificate) contents.findAndCopyPrivateKeyToCert(*certificate);
    return call.finish(ClsCert::createFromCert(certificate, log()));
}

Ref<ClsPrivateKey> ClsPem::GetPrivateKey(int index) {
    MethodFrame call(*this, "GetPrivateKey");
    log().LogDataLong("index", index);
    const _vnPublicKey* key = itemAt(contents.privateKeys, index);
    auto bare = key ? barePrivateKey(*key, log()) : std::nullopt;
    return call.finish(bare ? makeRef<ClsPrivateKey>(std::move(*bare)) : nullptr);
}

Ref<ClsPublicKey> ClsPem::GetPublicKey(int index) {
    MethodFrame call(*this, "GetPublicKey");
    log().LogDataLong("index", index);
    const _vnPublicKey* key = itemAt(contents.publicKeys, index);
    return call.finish(key ? makeRef<ClsPublicKey>(key->publicHalf()) : nullptr);
}

bool ClsPem::GetEncodedItem(Text itemType, Text itemSubType, Text encoding, int index, std::string& out) {
    MethodFrame call(*this, "GetEncodedItem");
    log().LogData("itemType", itemType);
    log().LogData("itemSubType", itemSubType);
    log().LogData("encoding", encoding);
    log().LogDataLong("index", index);
    return call.finish(getEncodedItem(normalized(itemType), normalized(itemSubType), normalized(encoding), index, out));
}

bool ClsPem::getEncodedItem(Text type, Text subType, Text encoding, int index, std::string& out) const {
    const auto render = [&](const std::optional<DataBuffer>& der) {
        return der && encodeBytesByName(encoding, *der, out);
    };
    if (containsSubstring(type, "public")) {
        const _vnPublicKey* key = itemAt(contents.publicKeys, index);
        return key && render(key->toPubKeyDer(formNamed(subType), log()));
    }
    if (containsSubstring(type, "private")) {
        const _vnPublicKey* key = itemAt(contents.privateKeys, index);
        return key && render(key->toPrivKeyDer(keyForm(subType != "pkcs8"), log()));
    }
    if (containsSubstring(type, "cert")) {
        const auto* entry = itemAt(contents.certificates, index);
        return entry && *entry && encodeBytesByName(encoding, (*entry)->der(), out);
    }
    const bool isRequest = containsSubstring(type, "csr");
    if (!isRequest && !containsSubstring(type, "crl")) return log().fail("Unrecognized item type");
    const std::string* stored = itemAt(isRequest ? contents.csrs : contents.crls, index);
    if (!stored) return false;
    if (encoding != "base64") return render(decodeBase64(*stored));
    out = *stored;  // with the line breaks that it came with
    return true;
}

void ClsPem::addCertificate(const Ref<Certificate>& certificate, LogBase& log) {
    contents.certificates.push_back(certificate);
    systemCerts().addCertificate(certificate, log);
}

bool ClsPem::addPrivateKey2(const _vnPublicKey& key, const CertList& chain, LogBase& log) {
    auto bare = barePrivateKey(key, log);
    if (!bare) return false;
    contents.privateKeys.push_back(std::move(*bare));
    for (const Ref<Certificate>& certificate : chain) addCertificate(certificate, log);
    return true;
}

bool ClsPem::AddCert(ClsCert& cert, bool includeChain) {
    MethodFrame call(*this, "AddCert");
    const std::optional<CertList> certificates = cert.certificateOrChain(includeChain, log());
    if (!certificates) return call.finish(false);
    for (const Ref<Certificate>& certificate : *certificates) addCertificate(certificate, log());
    return call.finish(true);
}

bool ClsPem::AddItem(Text itemType, Text encoding, Text itemData) {
    MethodFrame call(*this, "AddItem");
    DataBuffer der = secretBuffer();
    appendEncoded(der, itemData, encoding);
    if (equalsIgnoreCase(itemType, "publicKey")) return call.finish(addKeyFromDer(der, contents.publicKeys, log()));
    if (equalsIgnoreCase(itemType, "privateKey")) return call.finish(addKeyFromDer(der, contents.privateKeys, log()));
    if (beginsWithIgnoreCase(itemType, "cert")) {
        contents.certificates.push_back(Certificate::certCreateFromDer(der, log()));
    }
    if (equalsIgnoreCase(itemType, "csr")) contents.csrs.push_back(toBase64(der));
    if (equalsIgnoreCase(itemType, "crl")) contents.crls.push_back(toBase64(der));
    return call.finish(true);
}

bool ClsPem::AddPrivateKey(ClsPrivateKey& key) {
    MethodFrame call(*this, "AddPrivateKey");
    return call.finish(addPrivateKey2(key.key, {}, log()));
}

bool ClsPem::AddPrivateKey2(ClsPrivateKey& key, ClsCertChain& chain) {
    MethodFrame call(*this, "AddPrivateKey2");
    return call.finish(addPrivateKey2(key.key, chain.certificates, log()));
}

bool ClsPem::AddPublicKey(ClsPublicKey& key) {
    MethodFrame call(*this, "AddPublicKey");
    const auto der = key.key.toPubKeyDer(KeyForm::Traditional, log());
    return call.finish(der && addKeyFromDer(*der, contents.publicKeys, log()));
}

bool ClsPem::Clear() {
    MethodFrame call(*this, "Clear");
    contents = {};
    return call.finish(true);
}

bool ClsPem::RemoveCert(int index) {
    MethodFrame call(*this, "RemoveCert");
    return call.finish(removeItemAt(contents.certificates, index));
}

bool ClsPem::RemovePrivateKey(int index) {
    MethodFrame call(*this, "RemovePrivateKey");
    return call.finish(removeItemAt(contents.privateKeys, index));
}

bool ClsPem::toPem(PemExport how, std::string& out, LogBase& log) const {
    out.clear();
    if (!how.noKeys) {
        log.LogDataLong("numPublicKeys", contents.publicKeys.size());
        for (const _vnPublicKey& key : contents.publicKeys) {
            if (!key.toPublicKeyPem(formNamed(publicKeyFormat_), out, log)) return false;
        }
        log.LogDataLong("numPrivateKeys", contents.privateKeys.size());
        how.keyForm = formNamed(privateKeyFormat_);
        if (!appendPrivateKeysPem(contents.privateKeys, how, out, log)) return false;
    }
    log.LogDataLong("numCsrs", contents.csrs.size());
    appendBase64Items(PemContents::kRequestLabel, contents.csrs, out);
    log.LogDataLong("numCrls", contents.crls.size());
    appendBase64Items(PemContents::kCrlLabel, contents.crls, out);
    if (!how.noCerts) appendCertificatesPem(contents.certificates, how, out, log);
    return true;
}

bool ClsPem::toText(std::string& out) {
    LogNull quiet;
    return toPem({}, out, quiet);
}

bool ClsPem::ToPem(std::string& out) {
    MethodFrame call(*this, "ToPem");
    return call.finish(toPem({}, out, log()));
}

bool ClsPem::ToPemEx(bool extendedAttrs, bool noKeys, bool noCerts, bool noCaCerts, Text encryptAlg, Text password,
                     std::string& out) {
    MethodFrame call(*this, "ToPemEx");
    PemExport how{extendedAttrs, noKeys, noCerts, noCaCerts};
    logPemExport(how, encryptAlg, log());
    if (!password.empty()) how.cipher = normalizeEncryptAlg(encryptAlg);
    how.password = password;
    return call.finish(toPem(how, out, log()));
}

Ref<ClsJavaKeyStore> ClsPem::ToJks(Text alias, Text password) {
    MethodFrame call(*this, "ToJks");
    auto keyStore = makeRef<ClsJavaKeyStore>();
    keyStore->store.RequireCompleteChain = false;
    return call.finish(keyStore->addClsPem(*this, alias, password, log()) ? keyStore : nullptr);
}

Ref<ClsPfx> ClsPem::ToPfx() {
    MethodFrame call(*this, "ToPfx");
    auto pfx = makeRef<ClsPfx>();
    return call.finish(pfx->loadClsPem(*this, log()) ? pfx : nullptr);
}

}  // namespace vantrel
