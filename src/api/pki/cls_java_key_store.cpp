#include "api/pki/cls_java_key_store.h"

#include <algorithm>

#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_chain.h"
#include "api/pki/cls_pem.h"
#include "api/pki/cls_pfx.h"
#include "api/pubkey/cls_private_key.h"
#include "core/ascii.h"
#include "core/item_at.h"
#include "core/string_edit.h"
#include "core/unicode_text.h"
#include "frame/method_frame.h"
#include "text/charset/named_encodings.h"

namespace vantrel {
namespace {

// As RemoveEntry and SetAlias number them, which is not how the file does.
constexpr int kTrustedCertType = 1;
constexpr int kPrivateKeyType = 2;

template <class Entry>
const Entry* findByAlias(const std::vector<Entry>& entries, std::string_view alias, bool caseSensitive) {
    const auto found = std::ranges::find_if(entries, [&](const Entry& entry) {
        return caseSensitive ? entry.alias == alias : equalsIgnoreCase(entry.alias, alias);
    });
    return found == entries.end() ? nullptr : &*found;
}

bool aliasOf(const JksEntry* entry, std::string& out) {
    if (entry) out = entry->alias;
    return entry != nullptr;
}

Ref<ClsPrivateKey> keyOf(const JksPrivateKey* entry, std::string_view password, LogBase& log) {
    auto key = entry ? entry->getPrivateKey(password, log) : std::nullopt;
    return key ? makeRef<ClsPrivateKey>(std::move(*key)) : nullptr;
}

Ref<ClsCertChain> chainOf(const JksPrivateKey* entry, LogBase& log) {
    auto chain = entry ? entry->getCertChain(log) : std::nullopt;
    return chain ? makeRef<ClsCertChain>(std::move(*chain)) : nullptr;
}

std::string aliasForKey(std::string_view given, const Certificate& certificate) {
    LogNull quiet;
    std::string alias;
    for (const std::string& candidate :
         {std::string(given), certificate.subjectCN(), certificate.getSubjectPart("E", quiet).value_or(""),
          certificate.bagAttributes().friendlyName, certificate.getSerialNumber()}) {
        if (alias.empty()) alias = trimmed(candidate);
    }
    std::erase_if(alias, [](char c) { return c == '\'' || c == '"' || c == '='; });
    return alias;
}

}  // namespace

bool ClsJavaKeyStore::addJksPrivateKey(ClsCert& cert, Text givenAlias, Text password, LogBase& log) {
    log.LogInfo("has private key...");
    LogContextExitor context(log, "addJksPrivateKey");
    std::string alias = aliasForKey(givenAlias, *cert.certificate());
    log.LogData("alias", alias);
    const Ref<ClsPrivateKey> key = cert.exportPrivateKey(log);
    if (!key) return log.fail("Failed to export private key.");
    cert.mergeSysCerts(*this, log);
    const Ref<ClsCertChain> chain = cert.getCertChain(store.RequireCompleteChain, log);
    if (!chain) return log.fail("Failed to get cert chain.");
    return store.appendPrivateKey(std::move(alias), key->key, chain->certificates, password, log);
}

bool ClsJavaKeyStore::AddPrivateKey(ClsCert& cert, Text alias, Text password) {
    MethodFrame call(*this, "AddPrivateKey");
    if (cert.certificate()) log().LogData("certSubjectDN", cert.certificate()->getSubjectDN(log()));
    if (!cert.hasPrivateKey(log())) return call.fail("This cert has no private key.");
    return call.finish(addJksPrivateKey(cert, lowerUtf8(alias), password, log()));
}

bool ClsJavaKeyStore::addPfx(const ClsPfx& pfx, Text alias, Text password, LogBase& log) {
    log.LogDataLong("numPfxCerts", pfx.get_NumCerts());
    log.LogDataLong("numPfxPrivateKeys", pfx.get_NumPrivateKeys());
    int numAdded = 0;
    for (int index = 0; index < pfx.get_NumCerts(); ++index) {
        LogContextExitor context(log, "certWithinPfx");
        const Ref<ClsCert> cert = pfx.getCert(index, log);
        log.LogData("certSubjectDN", cert->certificate()->getSubjectDN(log));
        if (!cert->hasPrivateKey(log)) continue;
        if (!addJksPrivateKey(*cert, numAdded == 0 ? alias : Text(), password, log)) return false;
        store.appendTrustedCertBySubject(cert->certificate(), log);
        ++numAdded;
    }
    log.LogDataLong("numCertsWithPrivateKeys", numAdded);
    return true;
}

bool ClsJavaKeyStore::AddPfx(ClsPfx& pfx, Text alias, Text password) {
    MethodFrame call(*this, "AddPfx");
    return call.finish(addPfx(pfx, alias, password, log()));
}

bool ClsJavaKeyStore::addClsPem(const ClsPem& pem, Text alias, Text password, LogBase& log) {
    const PemContents& items = pem.contents;
    log.LogDataLong("numPrivateKeys", items.privateKeys.size());
    for (size_t index = 0; index < items.privateKeys.size(); ++index) {
        const _vnPublicKey& key = items.privateKeys[index];
        const std::optional<CertList> chain = pem.getPrivateKeyChain(key, log);
        if (!chain) log.LogDataLong("failedToGetCertChain", index);
        if (!chain || !store.addPrivateKey2(std::string(index == 0 ? alias : ""), key, *chain, password, log)) {
            return false;
        }
    }
    if (!items.privateKeys.empty()) return true;

    log.LogDataLong("numTrustedCerts", items.certificates.size());
    const size_t numBefore = store.trustedCerts.size();
    for (size_t index = 0; index < items.certificates.size(); ++index) {
        if (items.certificates[index]) {
            store.appendTrustedCert(lowerUtf8(alias), items.certificates[index]);
        } else {
            log.LogDataLong("failedToGetTrustedCert", index);
        }
    }
    return store.trustedCerts.size() > numBefore;
}

bool ClsJavaKeyStore::AddSecretKey(Text encodedKey, Text encoding, Text algorithm, Text alias, Text password) {
    MethodFrame call(*this, "AddSecretKey");
    return call.finish(store.addSecretKey(encodedKey, encoding, algorithm, lowerUtf8(alias), password, log()));
}

bool ClsJavaKeyStore::AddTrustedCert(ClsCert& cert, Text alias) {
    MethodFrame call(*this, "AddTrustedCert");
    if (!cert.certificate()) return call.fail("no certificate.");
    store.appendTrustedCert(lowerUtf8(alias), cert.certificate());
    return call.finish(true);
}

JksEntry* ClsJavaKeyStore::entryOfType(int entryType, int index) {
    JksEntry* entry = nullptr;
    if (entryType == kTrustedCertType) {
        entry = itemAt(store.trustedCerts, index);
    } else if (entryType == kPrivateKeyType) {
        entry = itemAt(store.privateKeys, index);
    } else {
        log().LogDataLong("invalidEntryType", entryType);
        return nullptr;
    }
    if (!entry) log().LogDataLong("indexOutOfRange", index);
    return entry;
}

bool ClsJavaKeyStore::ChangePassword(int index, Text oldPassword, Text newPassword) {
    MethodFrame call(*this, "ChangePassword");
    oldPassword = trimmed(oldPassword);
    newPassword = trimmed(newPassword);
    if (oldPassword.empty() || newPassword.empty()) return call.fail("Password cannot be the empty string.");
    JksPrivateKey* entry = itemAt(store.privateKeys, index);
    if (!entry) log().LogDataLong("indexOutOfRange", index);
    return call.finish(entry && entry->reKey(oldPassword, newPassword, log()));
}

bool ClsJavaKeyStore::RemoveEntry(int entryType, int index) {
    MethodFrame call(*this, "RemoveEntry");
    if (!entryOfType(entryType, index)) return call.finish(false);
    return call.finish(entryType == kTrustedCertType ? removeItemAt(store.trustedCerts, index)
                                                     : removeItemAt(store.privateKeys, index));
}

bool ClsJavaKeyStore::SetAlias(int entryType, int index, Text alias) {
    MethodFrame call(*this, "SetAlias");
    alias = trimmed(alias);
    if (alias.empty()) return call.fail("Alias cannot be the empty string.");
    JksEntry* entry = entryOfType(entryType, index);
    if (entry) entry->alias = alias;
    return call.finish(entry != nullptr);
}

Ref<ClsCert> ClsJavaKeyStore::certOf(const JksTrustedCert* entry) {
    return entry ? ClsCert::createFromCert(entry->certificate, log(), &systemCerts()) : nullptr;
}

Ref<ClsCertChain> ClsJavaKeyStore::FindCertChain(Text alias, bool caseSensitive) {
    MethodFrame call(*this, "FindCertChain");
    return call.finish(chainOf(findByAlias(store.privateKeys, alias, caseSensitive), log()));
}

Ref<ClsPrivateKey> ClsJavaKeyStore::FindPrivateKey(Text password, Text alias, bool caseSensitive) {
    MethodFrame call(*this, "FindPrivateKey");
    return call.finish(keyOf(findByAlias(store.privateKeys, alias, caseSensitive), password, log()));
}

Ref<ClsCert> ClsJavaKeyStore::FindTrustedCert(Text alias, bool caseSensitive) {
    MethodFrame call(*this, "FindTrustedCert");
    return call.finish(certOf(findByAlias(store.trustedCerts, alias, caseSensitive)));
}

Ref<ClsCertChain> ClsJavaKeyStore::GetCertChain(int index) {
    MethodFrame call(*this, "GetCertChain");
    return call.finish(chainOf(itemAt(store.privateKeys, index), log()));
}

Ref<ClsPrivateKey> ClsJavaKeyStore::GetPrivateKey(Text password, int index) {
    MethodFrame call(*this, "GetPrivateKey");
    return call.finish(keyOf(itemAt(store.privateKeys, index), password, log()));
}

bool ClsJavaKeyStore::GetPrivateKeyAlias(int index, std::string& out) {
    MethodFrame call(*this, "GetPrivateKeyAlias");
    return call.finish(aliasOf(itemAt(store.privateKeys, index), out));
}

bool ClsJavaKeyStore::GetSecretKey(Text password, int index, Text encoding, std::string& out) {
    MethodFrame call(*this, "GetSecretKey");
    log().LogDataLong("index", index);
    const JksSecretKey* entry = itemAt(store.secretKeys, index);
    if (!entry) return call.fail("No secret key at the given index.");
    const auto unsealed = entry->sealed.unsealKey(password, log());
    if (!unsealed) return call.fail("Failed to unseal key.");
    return call.finish(encodeBytesByName(encoding, unsealed->key, out));
}

bool ClsJavaKeyStore::GetSecretKeyAlias(int index, std::string& out) {
    MethodFrame call(*this, "GetSecretKeyAlias");
    return call.finish(aliasOf(itemAt(store.secretKeys, index), out));
}

Ref<ClsCert> ClsJavaKeyStore::GetTrustedCert(int index) {
    MethodFrame call(*this, "GetTrustedCert");
    return call.finish(certOf(itemAt(store.trustedCerts, index)));
}

bool ClsJavaKeyStore::GetTrustedCertAlias(int index, std::string& out) {
    MethodFrame call(*this, "GetTrustedCertAlias");
    return call.finish(aliasOf(itemAt(store.trustedCerts, index), out));
}

}  // namespace vantrel
