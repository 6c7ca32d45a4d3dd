#include "net/tls/suite_selection.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_split.h"

namespace vantrel::tls {
namespace {

using Suites = std::vector<const CipherSuite*>;

template <class Predicate>
Suites suitesWhere(Predicate wanted) {
    Suites found;
    for (const CipherSuite& suite : allCipherSuites()) {
        if (wanted(suite)) found.push_back(&suite);
    }
    return found;
}

Suites aesSuites(size_t keySize) {
    return suitesWhere([=](const CipherSuite& suite) { return suite.isAes() && suite.keySize == keySize; });
}

Suites suitesWithCipher(BulkCipher cipher) {
    return suitesWhere([=](const CipherSuite& suite) { return suite.cipher == cipher; });
}

/// Nothing for a word that is not understood. A server knows fewer words than a client.
std::optional<Suites> suitesOfKeyword(std::string_view word, Role role) {
    if (word.starts_with("TLS_")) return suitesWhere([=](const CipherSuite& suite) { return suite.name == word; });
    if (word == "RC4" || word == "ARC4" || word == "ARCFOUR") return suitesWithCipher(BulkCipher::Rc4);
    if (word == "3DES" || word == "3DES-CBC") return suitesWithCipher(BulkCipher::TripleDesCbc);
    if (word == "AES128" || word == "AES128-CBC") return aesSuites(16);
    if (word == "AES256" || word == "AES256-CBC") return aesSuites(32);
    if (word == "AES") {
        Suites suites = aesSuites(32);
        for (const CipherSuite* suite : aesSuites(16)) suites.push_back(suite);
        return suites;
    }
    if (role == Role::Server) return std::nullopt;
    if (word == "GCM") return suitesWithCipher(BulkCipher::AesGcm);
    if (word == "RSA512" || word == "RSA1024" || word == "RSA2048" || word == "SECURE-RENEGOTIATION") return Suites();
    return std::nullopt;
}

/// In the order of the setting; a suite may come more than once.
Suites allowedSuites(std::string_view setting, Role role, bool secondHello, LogBase& log) {
    if (!isKeywordList(setting)) {
        const bool bestPractices = isBestPractices(setting);
        trace(log, bestPractices ? "Using best-practices for TLS cipher suites."
                                 : "Allowing all default SSL/TLS cipher suites.");
        return suitesWhere([=](const CipherSuite& suite) {
            return secondHello ? suite.isAead() : !(bestPractices && suite.isWeak());
        });
    }
    const std::string words = upperAscii(setting);
    trace(log, "allowedTlsCiphers", words);
    Suites suites;
    for (const std::string_view word : splitAndTrim(words, ',')) {
        const auto named = suitesOfKeyword(word, role);
        if (!named) log.LogData("unrecognizedAllowedCipher", word);
        for (const CipherSuite* suite : named.value_or(Suites())) {
            if (!secondHello || !suite->isWeak() || word == suite->name) suites.push_back(suite);
        }
    }
    return suites;
}

/// The log tag that says why the suite cannot be offered; empty when it can.
std::string_view obstacleTo(const CipherSuite& suite, Version offered, const SuiteSwitches& switches) {
    if (suite.isGcm() && offered < Version::Tls12) return "skip_requiresTls12";
    if (suite.isDhe() && !switches.allowDhe) return "skip_requiresDHE";
    if (suite.isEcdhe() && !switches.allowEcdhe) return "skip_requiresECDHE";
    if (suite.isGcm() && !switches.allowGcm) return "skip_requiresGCM";
    return {};
}

bool serverCanUse(const CipherSuite& suite, Version version, KeyType key, const ClientCapabilities& client) {
    if (suite.isTls13() || (suite.needsTls12() && version < Version::Tls12)) return false;
    if (suite.keyExchange == KeyExchange::Rsa) return true;
    if (!client.signedKeyExchange || (suite.isEcdhe() && !client.ecdhe)) return false;
    return key == (suite.keyExchange == KeyExchange::EcdheEcdsa ? KeyType::Ecc : KeyType::Rsa);
}

}  // namespace

bool isBestPractices(std::string_view allowedCiphers) {
    return equalsIgnoreCase(trimmed(allowedCiphers), "best-practices");
}

bool isKeywordList(std::string_view allowedCiphers) {
    const std::string_view text = trimmed(allowedCiphers);
    return !text.empty() && !equalsIgnoreCase(text, "all") && !isBestPractices(text);
}

SuiteIds suitesToOffer(std::string_view allowedCiphers, Version offered, bool secondHello, SuiteSwitches& switches,
                       LogBase& log) {
    if (isKeywordList(allowedCiphers)) {
        if (log.hasUncommonOption("TLS_NO_GCM")) switches.allowGcm = false;
        if (log.hasUncommonOption("TLS_NO_DHE")) switches.allowDhe = false;
        if (log.hasUncommonOption("TLS_NO_ECDHE")) switches.allowEcdhe = false;
    }
    SuiteIds ids;
    for (const CipherSuite* suite : allowedSuites(allowedCiphers, Role::Client, secondHello, log)) {
        if (std::ranges::count(ids, suite->id) != 0) continue;
        const std::string_view obstacle = obstacleTo(*suite, offered, switches);
        if (obstacle.empty()) ids.push_back(suite->id);
        trace(log, obstacle.empty() ? "cipherSuite" : obstacle, suite->name);
    }
    return ids;
}

const CipherSuite* pickCipherSuite(std::string_view allowedCiphers, const SuiteIds& offered, Version version,
                                   KeyType serverKey, const ClientCapabilities& client, LogBase& log) {
    for (const CipherSuite* suite : allowedSuites(allowedCiphers, Role::Server, false, log)) {
        if (serverCanUse(*suite, version, serverKey, client) && std::ranges::count(offered, suite->id) != 0) {
            trace(log, "chosenCipherSuite", suite->name);
            return suite;
        }
    }
    return log.fail("Unable to select suitable cipher suite.");
}

}  // namespace vantrel::tls
