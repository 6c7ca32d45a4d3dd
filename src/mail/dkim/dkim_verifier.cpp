// DKIM verification of one DKIM-Signature field, and the public keys it needs.
#include "core/ascii.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/json_escape.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "crypto/hash/hash.h"
#include "mail/dkim/canonical_forms.h"
#include "mail/dkim/dkim_signatures.h"
#include "mail/dkim/message_copy.h"
#include "mail/dkim/verify_steps.h"

namespace vantrel {

// Public keys

bool DkimKeySource::addPublicKey(std::string_view selector, std::string_view domain, ByteView keyBytes, LogBase& log) {
    // Stores the key under "selector.domain" with the blanks around both parts removed, for
    // example "s1.example.com". checkPublicKeyHash joins its arguments in the same way, so the two
    // forms must change together.
    _vnPublicKey key;
    if (!key.loadAnyFormat(KeyWanted::Public, keyBytes, log)) return log.fail("Invalid public key");
    std::string name(trimmed(selector));
    name += '.';
    name += trimmed(domain);
    // A key added later under the same name replaces the earlier one.
    preloaded_.insert_or_assign(std::move(name), std::move(key));
    return true;
}

bool DkimKeySource::prefetchPublicKey(std::string_view selector, std::string_view domain, LogBase& log) {
    // DNS is asked for "s1._domainkey.example.com", while addPublicKey stores the result without
    // the "_domainkey" part.
    const std::string_view s = trimmed(selector);
    const std::string_view d = trimmed(domain);
    log.LogData("selector", s);
    log.LogData("domain", d);
    const std::optional<std::string> record = lookUp(std::string(s) + "._domainkey." + std::string(d), log);
    if (!record) return false;
    log.LogData("dnsText", *record);
    std::string p;
    getTrimmedTagValue(*record, "p", p);
    return addPublicKey(s, d, decodeBase64(p), log);
}

const _vnPublicKey* DkimKeySource::checkPublicKeyHash(std::string_view selector, std::string_view domain,
                                                      LogBase& log) const {
    log.LogInfo("Checking pre-loaded public keys...");
    // The match is exact: nothing is trimmed or lowercased here, so the caller has to pass trimmed
    // parts, as findVerificationKey does through tagOf.
    const std::string name = std::string(selector) + "." + std::string(domain);
    log.LogData("hashKey", name);
    const auto found = preloaded_.find(name);
    if (found == preloaded_.end()) {
        log.LogInfo("Pre-loaded public key not found, DNS lookup will be used.");
        return nullptr;
    }
    log.LogInfo("Using pre-loaded public key.  No DNS lookup necessary.");
    // Points at the entry inside preloaded_, so the key source has to outlive the use of the key.
    return &found->second;
}

std::optional<std::string> DkimKeySource::lookUp(const std::string& name, LogBase& log) const {
    return dns_.domainKeyDnsLookup(name, log);
}

bool dkimVerifyBytes(HashId hash, ByteView data, ByteView signature, const _vnPublicKey& key, LogBase& log) {
    LogContextExitor context(log, "dkimVerifyBytes");
    if (!key.isRsa()) return log.fail("Not an RSA public key..");
    log.LogDataLong("DataSize", data.size());
    log.LogDataLong("SignatureSize", signature.size());
    const DigestValue digest = _vnHash::hashBytes(data, hash);
    log.LogDataLong("hashSize", digest.size());
    log.LogDataHex("hashToVerify", digest);
    const SignatureCheck check = key.verifyHash(signature, digest, {.hash = hash}, log);
    // Only Unusable leads to the second try with PSS. A definite verdict, valid or not, is final.
    if (check != SignatureCheck::Unusable) return check == SignatureCheck::Valid;
    log.LogInfo("Retry with PSS padding...");
    return key.verifyHash(signature, digest, {.hash = hash, .usePss = true}, log) == SignatureCheck::Valid;
}

// The steps that DKIM and DomainKeys verification share

void addInfoMember(std::string& info, std::string_view name, std::string_view value) {
    // Callers open the object with "{", so a size of 1 means that no member is there yet and no
    // comma is due.
    if (info.size() > 1) info += ',';
    info += '"';
    info += name;
    info += "\":\"";
    // The value comes from the message or from DNS and is escaped. The name goes in as it is, so
    // it has to be free of quotes and backslashes.
    appendJsonEscaped(info, value);
    info += '"';
}

std::string tagOf(std::string_view fieldValue, std::string_view tag) {
    // A missing tag and an empty one both come back as "". Where the difference matters, as for
    // b=, callers test the result of getTagValue instead.
    std::string value;
    getTrimmedTagValue(fieldValue, tag, value);
    return value;
}

std::string withoutBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (!isWhitespace(c)) out += c;
    }
    return out;
}

const _vnPublicKey* findVerificationKey(std::string_view value, std::string_view fieldName, const DkimKeySource& keys,
                                        std::string& info, _vnPublicKey& fetched, LogBase& log) {
    // Tries the preloaded keys first and DNS second. The result points either into `keys` or at
    // `fetched`, so the caller must keep both alive while it uses the key. Members already added
    // to `info` stay there when a later step fails.
    const struct {
        std::string domain;
        std::string selector;
    } name{tagOf(value, "d"), tagOf(value, "s")};
    if (name.domain.empty()) return log.fail("No domain found in " + std::string(fieldName) + " header.");
    log.LogData("domain", name.domain);
    addInfoMember(info, "domain", name.domain);
    log.LogData("selector", name.selector);
    addInfoMember(info, "selector", name.selector);
    if (const _vnPublicKey* preloaded = keys.checkPublicKeyHash(name.selector, name.domain, log)) return preloaded;
    std::string fullDomain = name.selector;
    // An empty selector is let through, and the name must then not begin with a dot: it becomes
    // "_domainkey.example.com".
    if (!fullDomain.empty()) fullDomain += '.';
    fullDomain += "_domainkey." + name.domain;
    const std::optional<std::string> record = keys.lookUp(fullDomain, log);
    if (!record) {
        log.LogError("Failed to DNS lookup public key.");
        log.LogData("fullDomain", fullDomain);
        return nullptr;
    }
    const std::string p = tagOf(*record, "p");
    log.LogData("publicKey", p);
    addInfoMember(info, "publicKey", p);
    if (!fetched.loadAnyFormat(KeyWanted::Public, decodeBase64(p), log)) return nullptr;
    return &fetched;
}

const std::string& recordTag(const std::string& value, std::string_view name, std::string& info, LogBase& log) {
    // Returns its own argument by reference. Callers pass a temporary, so they must copy the
    // result into a string within the same statement. An absent tag is reported as "default" in
    // `info`, but the caller still gets the empty string and picks the default itself.
    log.LogData(name, value);
    addInfoMember(info, name, value.empty() ? "default" : value);
    return value;
}

bool checkSignatureIndex(std::string_view fieldName, int index, std::string_view message, LogBase& log) {
    // A negative index passes this check when fields are present; the functions that fetch the
    // field refuse it later.
    const int count = countHeaderFields(message, fieldName);
    if (count == 0) return log.fail("No " + std::string(fieldName) + " header fields are present.");
    if (index >= count) {
        log.LogDataLong(fieldName == "DKIM-Signature" ? "NumDkimSignatures" : "NumDomainKeySignatures", count);
        log.LogDataLong("index", index);
        return log.fail("Index out of range.");
    }
    return true;
}

void emptySignatureValue(std::string& field) {
    // The b= tag, not bh=: a tag name stands after the start of the value, a ';' or white space.
    const size_t colon = field.find(':');
    size_t at = colon == std::string::npos ? 0 : colon + 1;
    while (at < field.size()) {
        const size_t equals = field.find('=', at);
        if (equals == std::string::npos) return;
        // The name is what stands between the last delimiter and the '='. When there is no
        // delimiter, npos + 1 wraps to 0, the start of the field.
        const size_t nameStart = field.find_last_of("; \t\r\n:", equals - 1) + 1;
        const size_t semicolon = field.find(';', equals);
        if (field.substr(nameStart, equals - nameStart) == "b") {
            size_t end = semicolon == std::string::npos ? field.size() : semicolon;
            // When b= is the last tag, the final line break is not part of its value: "b=QUJD\r\n"
            // becomes "b=\r\n", and "b=QUJD; d=x" becomes "b=; d=x".
            if (semicolon == std::string::npos && field.ends_with("\r\n")) end -= 2;
            field.erase(equals + 1, end - equals - 1);
            return;
        }
        if (semicolon == std::string::npos) return;
        // Going on behind the ';' keeps the '=' padding of a base64 value, as in "bh=QUI=;", from
        // being taken for another tag.
        at = semicolon + 1;
    }
}

// DKIM

namespace {

bool parseBodyLength(std::string_view text, uint64_t& out, LogBase& log) {
    out = 0;
    if (text.empty()) return true;
    // At most 18 digits: the largest such number, 10^18 - 1, fits into 64 bits, so std::stoull
    // below cannot throw for a number out of range.
    if (!isDecimalNumber(text) || text.size() > 18) {
        log.LogData("bodyLengthCount", text);
        return log.fail("Invalid body length count.");
    }
    out = std::stoull(std::string(text));
    log.LogDataLong("bodyLengthCount", out);
    return true;
}

bool verifyDkimSignedMime(int index, const WithFinalCrlf& copy, const DkimKeySource& keys, std::string& info,
                          LogBase& log) {
    LogContextExitor context(log, "verifyDkimSignedMime");
    const std::string_view message = copy.scanned();
    const std::vector<std::string_view> fields = rawHeaderFields(message, "DKIM-Signature");
    // The range is checked again because the earlier count uses headerBlockOf, which also accepts
    // LF LF or no separator, while rawHeaderFields wants CR LF CR LF and may find fewer fields.
    if (index < 0 || static_cast<size_t>(index) >= fields.size()) return false;
    const std::string_view rawField = fields[index];
    std::string value;
    copyRawHeaderFieldValue(rawField, value);

    _vnPublicKey fetched;
    const _vnPublicKey* key = findVerificationKey(value, "DKIM-Signature", keys, info, fetched, log);
    if (!key) return false;

    const std::string c = recordTag(tagOf(value, "c"), "canonicalization", info, log);
    const std::string a = recordTag(lowerAscii(tagOf(value, "a")), "algorithm", info, log);
    std::string b;
    if (!getTagValue(value, "b", b)) return log.fail("No signature found in DKIM-Signature header.");
    b = withoutBlanks(b);
    std::string l;
    uint64_t bodyLength = 0;
    if (getTrimmedTagValue(value, "l", l) && !parseBodyLength(l, bodyLength, log)) return false;

    // The part before the '/' rules the header and the part after it the body; without a '/' the
    // body is simple. So "relaxed" gives a relaxed header and a simple body, "simple/relaxed" the
    // reverse, and an empty c= gives simple for both.
    const bool relaxedHeader = !c.empty() && !c.starts_with("simple");
    const bool relaxedBody = c.find('/') != std::string::npos && !c.ends_with("/simple");
    std::string h;
    if (!getTrimmedTagValue(value, "h", h)) return log.fail("Missing DKIM-Signature 'h' sub-header.");
    addInfoMember(info, "signedHeaders", h);

    // Rebuilds the bytes that were signed: the fields listed in h=, then the signature field
    // itself with an empty b= value. DKIM puts that field last and without its final line break,
    // so the order and the trimming both decide whether the signature matches.
    std::string block;
    appendSignedFields(message, h, relaxedHeader, block, log);
    std::string field(rawField);
    emptySignatureValue(field);
    if (relaxedHeader) relaxHeaderField(field);
    if (field.ends_with("\r\n")) field.resize(field.size() - 2);
    block += field;

    HashId hash;
    // The hash follows from the ending alone; `a` was lowercased above, so "RSA-SHA256" works too.
    // An absent a= tag is refused here.
    if (a.ends_with("-sha1")) {
        hash = HashId::Sha1;
    } else if (a.ends_with("-sha256")) {
        hash = HashId::Sha256;
    } else {
        return log.fail("Unrecognized hash algorithm");
    }
    BodyHash bodyHash;
    if (!computeBodyHash(copy.whole(), relaxedBody, hash, bodyLength, bodyHash, log)) return false;
    log.LogData("computedBodyHash", bodyHash.base64);

    // Both sides are compared as base64 text, so blanks from folding have to be taken out of bh=
    // first. On a mismatch the public key check is not run at all.
    bool verified = bodyHash.base64 == withoutBlanks(tagOf(value, "bh"));
    if (!verified) {
        log.LogError("The body hash does not match the bh= value: the body was changed after signing.");
    } else {
        log.LogInfo("Verifying canonicalized message...");
        verified = dkimVerifyBytes(hash, asBytes(block), decodeBase64(b), *key, log);
    }
    // Reached only once both hashes could be worked out; after an earlier return `info` has no
    // "verified" member.
    addInfoMember(info, "verified", verified ? "yes" : "no");
    return verified;
}

}  // namespace

bool verifyDkimSig(int index, DataBuffer& message, const DkimKeySource& keys, std::string& info, LogBase& log) {
    info.clear();
    const WithFinalCrlf copy(message);
    if (!checkSignatureIndex("DKIM-Signature", index, copy.scanned(), log)) return false;
    // The braces are set here, around the whole check, so `info` is a closed JSON object even when
    // the check stops early. When the index check fails, it stays empty.
    info = "{";
    const bool verified = verifyDkimSignedMime(index, copy, keys, info, log);
    info += '}';
    return verified;
}

}  // namespace vantrel
