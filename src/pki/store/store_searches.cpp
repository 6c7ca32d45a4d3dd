// The searches of one certificate store.
#include <algorithm>

#include "core/hex.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "core/unicode_text.h"
#include "crypto/hash/hash.h"
#include "pki/store/certificate_store.h"

namespace vantrel {
namespace {

constexpr std::string_view kExtendedKeyUsageOid = "2.5.29.37";
constexpr std::string_view kCertificatePoliciesOid = "2.5.29.32";

template <class Predicate>
StoreEntryPtr firstWhere(std::span<const StoreEntryPtr> entries, Predicate matches) {
    const auto found = std::ranges::find_if(entries, [&](const auto& entry) { return matches(entry->fields()); });
    return found == entries.end() ? nullptr : *found;
}

bool allowsEmail(const VantrelX509& certificate) {
    return !certificate.getExtensionDer(kExtendedKeyUsageOid) || certificate.hasKeyPurpose(KeyPurpose::EmailProtection);
}

bool passes(const VantrelX509& certificate, StoreFilter filter, LogBase& log) {
    if (certificate.isExpired(log) != filter.expired) return false;
    if (!filter.secureEmailOnly || allowsEmail(certificate)) return true;
    if (log.verbose()) log.LogInfo("Skipping because cert is not for secure email...");
    return false;
}

bool hasValue(ByteView name, std::string_view oid, std::string_view value) {
    return std::ranges::any_of(dnValuesByOid(name, oid), [&](const std::string& held) {
        return oid == dnOid::kEmailAddress ? equalsIgnoreCaseUtf8(held, value) : held == value;
    });
}

std::string firstRfc822Name(const VantrelX509& certificate) {
    LogNull quiet;
    const std::string names = certificate.getRfc822Name(quiet);
    return std::string(trimmed(std::string_view(names).substr(0, names.find(','))));
}

bool hasSerial(const VantrelX509& certificate, std::string_view serialHex) {
    const std::string serial = certificate.getSerialNumber();
    return equalsIgnoreCase(serial, serialHex) ||
           (serial.starts_with("00") && equalsIgnoreCase(serial.substr(2), serialHex));
}

bool hasPolicy(const VantrelX509& certificate, std::string_view oid) {
    const std::optional<ByteView> extension = certificate.getExtensionDer(kCertificatePoliciesOid);
    if (!extension) return false;
    for (DerReader policies = DerReader(*extension).sequence(); policies.hasMore();) {
        if (policies.sequence().oid() == oid) return true;
    }
    return false;
}

}  // namespace

std::span<const StoreEntryPtr> CertificateStore::candidates(Index Indexes::*index, const std::string& key) const {
    if (!indexes_) return entries();
    const Index& buckets = (*indexes_).*index;
    const auto bucket = buckets.find(key);
    return bucket == buckets.end() ? std::span<const StoreEntryPtr>() : bucket->second;
}

StoreEntries CertificateStore::emailEntries() const {
    StoreEntries found;
    for (const StoreEntryPtr& entry : entries()) {
        const VantrelX509& fields = entry->fields();
        const bool hasAddress =
            dnValueByOid(fields.subjectDer(), dnOid::kEmailAddress) || containsChar(firstRfc822Name(fields), '@');
        if (hasAddress && allowsEmail(fields)) found.push_back(entry);
    }
    return found;
}

StoreEntryPtr CertificateStore::findBySubjectPart(Text part, Text value, StoreFilter filter, LogBase& log) const {
    const Text oid = dnOidOfLabel(part);
    return firstWhere(entries(), [&](const VantrelX509& fields) {
        const bool matches =
            part == "DN" ? fields.getSubjectDN(log) == value : hasValue(fields.subjectDer(), oid, value);
        return matches && passes(fields, filter, log);
    });
}

StoreEntryPtr CertificateStore::findBySubjectPartAnyValidity(Text part, Text value, LogBase& log) const {
    const StoreEntryPtr current = findBySubjectPart(part, value, {}, log);
    return current ? current : findBySubjectPart(part, value, {.expired = true}, log);
}

StoreEntryPtr CertificateStore::findBySubjectDN(const std::string& tagFreeDN, Text dn, LogBase& log) const {
    const auto named = candidates(&Indexes::bySubject, tagFreeDN);
    for (const bool expired : {false, true}) {
        const auto matches = [&](const VantrelX509& fields) {
            return fields.getSubjectDN(log) == dn && passes(fields, {.expired = expired}, log);
        };
        if (auto found = firstWhere(named, matches)) return found;
    }
    return nullptr;
}

StoreEntryPtr CertificateStore::findCertByRfc822Name(Text name, StoreFilter filter, LogBase& log) const {
    LogContextExitor context(log, "findCertByRfc822Name");
    if (name.empty()) return nullptr;
    return firstWhere(entries(), [&](const VantrelX509& fields) {
        return equalsIgnoreCaseUtf8(firstRfc822Name(fields), name) && passes(fields, filter, log);
    });
}

StoreEntryPtr CertificateStore::findByEmailAddress(Text address, bool secureEmailOnly, LogBase& log) const {
    for (const bool expired : {false, true}) {
        if (auto found = findBySubjectPart("E", address, {expired, secureEmailOnly}, log)) return found;
        if (auto found = findCertByRfc822Name(address, {expired, secureEmailOnly}, log)) return found;
    }
    return nullptr;
}

StoreEntryPtr CertificateStore::findCertForSecureEmail(Text address, LogBase& log) const {
    LogContextExitor context(log, "findCertForSecureEmail");
    const StoreEntryPtr fit = findByEmailAddress(address, true, log);
    return fit ? fit : findByEmailAddress(address, false, log);
}

StoreEntryPtr CertificateStore::findCertBySubject(Text value, LogBase& log) const {
    if (auto found = findBySubjectPartAnyValidity("CN", value, log)) return found;
    if (auto found = findByEmailAddress(value, false, log)) return found;
    if (auto found = findBySubjectPartAnyValidity("O", value, log)) return found;
    for (const bool expired : {false, true}) {
        for (const Text part : {"OU", "L", "ST", "C"}) {
            if (auto found = findBySubjectPart(part, value, {.expired = expired}, log)) return found;
        }
    }
    return nullptr;
}

StoreEntryPtr CertificateStore::findCertBySerial(Text serialHex) const {
    return firstWhere(entries(),
                      [&](const VantrelX509& fields) { return equalsIgnoreCase(fields.getSerialNumber(), serialHex); });
}

StoreEntryPtr CertificateStore::findCertBySerialAndIssuer(Text serialHex, Text issuer, LogBase& log) const {
    const bool isWholeName = containsSubstring(issuer, "CN=") || containsSubstring(issuer, "OU=");
    const StoreEntryPtr found = firstWhere(entries(), [&](const VantrelX509& fields) {
        if (!hasSerial(fields, serialHex)) return false;
        if (equalsIgnoreCaseUtf8(fields.getIssuerDN(log), trimmed(issuer))) return true;
        return !isWholeName && hasValue(fields.issuerDer(), dnOid::kCommonName, issuer);
    });
    if (found && log.verbose()) log.LogInfo("Found matching certificate.");
    return found;
}

StoreEntryPtr CertificateStore::findCertBySha1Thumbprint(Text thumbprintHex) const {
    const std::string wanted = normalizedThumbprint(thumbprintHex);
    for (const StoreEntryPtr& entry : candidates(&Indexes::byThumbprint, wanted)) {
        if (entry->thumbprint == wanted) return entry;
    }
    return nullptr;
}

StoreEntryPtr CertificateStore::findCertByHash(ByteView hash, LogBase& log) const {
    if (!isThumbprintSize(hash, log)) return nullptr;
    if (hash.size() == _vnHash::hashLen(HashId::Sha1)) return findCertBySha1Thumbprint(toHex(hash));
    return firstWhere(entries(), [&](const VantrelX509& fields) {
        return equalBytes(_vnHash::hashBytes(fields.der(), HashId::Md5), hash);
    });
}

StoreEntryPtr CertificateStore::findCertByKeyContainer(Text containerName) const {
    for (const StoreEntryPtr& entry : entries()) {
        if (entry->key ? entry->key->keyName == containerName : containerName.empty()) return entry;
    }
    return nullptr;
}

StoreEntryPtr CertificateStore::findCertByPolicyOid(Text oid, LogBase& log) const {
    LogContextExitor context(log, "findCertByPolicyOid");
    log.LogData("policyOid", oid);
    const StoreEntryPtr found =
        firstWhere(entries(), [&](const VantrelX509& fields) { return hasPolicy(fields, trimmed(oid)); });
    if (!found) log.LogInfo("No certs with the desired policy OID found.");
    return found;
}

StoreEntryPtr CertificateStore::findCertBySubjectKeyId(const std::string& keyIdBase64, bool preferSelfSigned) const {
    if (keyIdBase64.empty()) return nullptr;
    const auto identified = candidates(&Indexes::byKeyId, keyIdBase64);
    const auto hasKeyId = [&](const VantrelX509& fields) { return fields.getSubjectKeyId() == keyIdBase64; };
    const auto isSelfSigned = [&](const VantrelX509& fields) {
        return hasKeyId(fields) && equalBytes(fields.subjectKeyIdBytes(), fields.authorityKeyIdBytes());
    };
    const StoreEntryPtr preferred = preferSelfSigned ? firstWhere(identified, isSelfSigned) : nullptr;
    return preferred ? preferred : firstWhere(identified, hasKeyId);
}

StoreEntryPtr CertificateStore::findIssuer(const VantrelX509& certificate) const {
    const std::string issuerDN = certificate.getIssuerDN_noTags();
    return firstWhere(candidates(&Indexes::bySubject, issuerDN),
                      [&](const VantrelX509& fields) { return fields.getSubjectDN_noTags() == issuerDN; });
}

StoreEntryPtr CertificateStore::findSameAuthority(const VantrelX509& certificate, LogBase& log) const {
    const auto announce = [&](StoreEntryPtr found, Text how) {
        if (found) log.LogInfo(how);
        return found;
    };
    const std::string keyId = certificate.getSubjectKeyId();
    const auto hasKeyId = [&](const VantrelX509& fields) {
        return !keyId.empty() && fields.hasSameKeyAs(certificate) && fields.getSubjectKeyId() == keyId;
    };
    if (auto found = firstWhere(candidates(&Indexes::byKeyId, keyId), hasKeyId)) {
        return announce(found, "foundRootBySubjectKeyID");
    }
    const std::string subject = certificate.getSubjectDN_noTags();
    const auto hasSubject = [&](const VantrelX509& fields) {
        return fields.hasSameKeyAs(certificate) && fields.getSubjectDN_noTags() == subject;
    };
    return announce(firstWhere(candidates(&Indexes::bySubject, subject), hasSubject), "foundRootBySubjectDN");
}

bool isThumbprintSize(ByteView hash, LogBase& log) {
    if (hash.size() == _vnHash::hashLen(HashId::Md5) || hash.size() == _vnHash::hashLen(HashId::Sha1)) return true;
    return log.fail("Hash must be 16 bytes (md5) or 20 bytes (sha1)");
}

}  // namespace vantrel
