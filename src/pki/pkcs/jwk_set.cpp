#include "pki/pkcs/jwk_set.h"

#include "core/ascii.h"
#include "core/base64.h"
#include "core/string_edit.h"
#include "core/unicode_text.h"
#include "crypto/keys/key_encoding.h"
#include "json/json_object.h"
#include "pki/pkcs/jks_store.h"
#include "pki/x509/cert_chain.h"

namespace vantrel {
namespace {

std::string member(const JsonObject& jwk, std::string_view name) {
    return jwk.stringOfPath(name).value_or("");
}

bool addPrivateJwk(const JsonObject& jwk, std::string alias, std::string_view password, JksStore& store, LogBase& log) {
    _vnPublicKey key;
    if (!key.loadPrivateKey(takeSecret(jwk.emit()), "", log)) return log.fail("Failed to load Nth JWK");
    CertList chain;
    if (!loadX5C(jwk, chain, log)) return log.fail("Failed to load x5c cert chain");
    if (!store.addPrivateKey2(std::move(alias), key, chain, password, log)) {
        return log.fail("Failed to load EC or RSA private key.");
    }
    store.appendTrustedCertBySubject(chain.front(), log);
    return true;
}

bool addJwk(const JsonObject& jwk, std::string_view password, JksStore& store, LogBase& log) {
    std::string alias = lowerUtf8(member(jwk, "kid"));
    const std::string type = member(jwk, "kty");
    if (equalsIgnoreCase(type, "RSA") || equalsIgnoreCase(type, "EC")) {
        return addPrivateJwk(jwk, std::move(alias), password, store, log);
    }
    if (equalsIgnoreCase(type, "oct")) {
        const DataBuffer key = takeSecret(member(jwk, "k"));
        return store.addSecretKey(key.text(), "base64url", member(jwk, "alg"), std::move(alias), password, log) ||
               log.fail("Failed to load symmetric key.");
    }
    log.LogData("unsupportedKeyType", type);
    return false;
}

void addX5c(const JksPrivateKey& entry, JsonObject& jwk) {
    std::optional<JsonArray> chain = jwk.appendArray("x5c");
    for (const Ref<Certificate>& certificate : entry.chain) {
        if (chain && certificate) chain->append(JsonText::string(toBase64(certificate->der())));
    }
}

std::optional<std::string> privateJwk(const JksPrivateKey& entry, std::string_view password, LogBase& log) {
    const auto key = entry.getPrivateKey(password, log);
    const auto members = key ? key->toPrivKeyJwk(log) : std::nullopt;
    JsonObject jwk;
    if (!members || !jwk.loadJson(*members)) return std::nullopt;
    if (const std::string_view alias = trimmed(entry.alias); !alias.empty()) jwk.appendString("kid", alias);
    addX5c(entry, jwk);
    return jwk.emit();
}

std::string secretJwk(const UnsealedKey& unsealed, std::string_view alias) {
    JsonObject jwk;
    jwk.resetToEmpty();
    jwk.appendString("kty", "oct");
    jwk.appendString("alg", unsealed.algorithm);
    jwk.appendString("k", toBase64Url(unsealed.key));
    if (!alias.empty()) jwk.appendString("kid", alias);
    return jwk.emit();
}

}  // namespace

bool loadJwkSet(const JsonObject& set, std::string_view password, JksStore& store, LogBase& log) {
    store.clearEntries();
    const int count = set.sizeOfArrayPath("keys");
    for (int index = 0; index < count; ++index) {
        const std::optional<JsonObject> jwk = set.objectOf("keys[" + std::to_string(index) + ']');
        if (!jwk) log.LogError("Failed to get key at index.");
        if (!jwk || !addJwk(*jwk, password, store, log)) {
            log.LogDataLong("index", index);
            return false;
        }
    }
    return true;
}

std::string toJwkSet(const JksStore& store, std::string_view password, LogBase& log) {
    std::string keys;
    const auto add = [&](std::string_view jwk) { keys.append(keys.empty() ? "" : ",").append(jwk); };
    log.LogDataLong("numPrivateKeys", store.privateKeys.size());
    for (const JksPrivateKey& entry : store.privateKeys) {
        if (const auto jwk = privateJwk(entry, password, log)) add(*jwk);
    }
    log.LogDataLong("numSecretKeys", store.secretKeys.size());
    for (const JksSecretKey& entry : store.secretKeys) {
        const auto unsealed = entry.sealed.unsealKey(password, log);
        if (!unsealed) break;
        add(secretJwk(*unsealed, entry.alias));
    }
    return "{\"keys\":[" + keys + "]}";
}

}  // namespace vantrel
