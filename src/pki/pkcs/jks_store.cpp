#include "pki/pkcs/jks_store.h"

#include <algorithm>

#include "core/string_edit.h"
#include "core/unicode_text.h"
#include "crypto/keys/key_encoding.h"
#include "platform/clock.h"
#include "text/charset/named_encodings.h"

namespace vantrel {
namespace {

constexpr size_t kLeastSecretKeyBytes = 4;

JksEntry newEntry(std::string alias) {
    constexpr int64_t kMsPerSecond = 1000;
    return {std::move(alias), static_cast<uint64_t>(unixTimeMs() / kMsPerSecond * kMsPerSecond)};
}

}  // namespace

std::optional<_vnPublicKey> JksPrivateKey::getPrivateKey(std::string_view password, LogBase& log) const {
    _vnPublicKey key;
    if (!key.loadPrivateKey(protectedKey, password, log)) return std::nullopt;
    return key;
}

std::optional<CertList> JksPrivateKey::getCertChain(LogBase& log) const {
    if (std::ranges::any_of(chain, [](const auto& certificate) { return !certificate; })) {
        return log.fail("Failed to parse cert bytes.");
    }
    return chain;
}

bool JksPrivateKey::reKey(std::string_view oldPassword, std::string_view newPassword, LogBase& log) {
    const auto key = getPrivateKey(oldPassword, log);
    if (!key) return log.fail("Failed to load private key.");
    auto reprotected = key->toJksProtectedKey(newPassword, log);
    if (!reprotected) return log.fail("Failed to create JKS protected key..");
    protectedKey.secureClear();
    protectedKey = std::move(*reprotected);
    return true;
}

void JksStore::clearEntries() {
    trustedCerts.clear();
    privateKeys.clear();
    secretKeys.clear();
}

void JksStore::appendTrustedCert(std::string alias, const Ref<Certificate>& certificate) {
    trustedCerts.push_back({newEntry(std::move(alias)), certificate, {}});
}

void JksStore::appendTrustedCertBySubject(const Ref<Certificate>& certificate, LogBase& log) {
    appendTrustedCert(lowerUtf8(certificate->getSubjectDN(log)), certificate);
}

bool JksStore::appendPrivateKey(std::string alias, const _vnPublicKey& key, CertList chain, std::string_view password,
                                LogBase& log) {
    auto protectedKey = key.toJksProtectedKey(password, log);
    if (!protectedKey) return log.fail("Failed to create JKS protected key.");
    if (RequireCompleteChain && (chain.empty() || !chain.back()->isIssuerSelf())) {
        return log.fail("The certificate chain was not completed to a root.");
    }
    log.LogDataLong("privateKeyCertChainLen", chain.size());
    privateKeys.push_back({newEntry(std::move(alias)), std::move(chain), std::move(*protectedKey)});
    log.LogInfo("success.");
    return true;
}

bool JksStore::addPrivateKey2(std::string alias, const _vnPublicKey& key, const CertList& chain,
                              std::string_view password, LogBase& log) {
    LogContextExitor context(log, "addPrivateKey2");
    if (log.verbose()) log.LogData("xAlias0", alias);
    log.LogDataLong("numCertsInChain", chain.size());
    if (chain.empty()) return log.fail("The certificate chain is empty.");
    if (alias.empty()) alias = lowerUtf8(trimmed(chain.front()->getSubjectDN(log)));
    std::erase_if(alias, [](char c) { return c == '\'' || c == '"'; });
    log.LogData("alias", alias);
    return appendPrivateKey(std::move(alias), key, chain, password, log);
}

bool JksStore::addSecretKey(std::string_view encodedKey, std::string_view encoding, std::string_view algorithm,
                            std::string alias, std::string_view password, LogBase& log) {
    DataBuffer key = secretBuffer();
    if (!appendEncodedChecked(key, encodedKey, encoding)) {
        log.LogError("Invalid encoded string.");
        log.LogData("encoding", encoding);
        return false;
    }
    if (key.size() < kLeastSecretKeyBytes) return log.fail("Invalid secret key.");
    auto sealed = JksSealedKey::sealKey(password, key, algorithm, log);
    if (!sealed) return log.fail("Unable to seal key.");
    secretKeys.push_back({newEntry(std::move(alias)), std::move(*sealed)});
    return true;
}

}  // namespace vantrel
