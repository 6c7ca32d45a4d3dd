// DomainKeys (RFC 4870): the DomainKey-Signature field, with "simple" or "nofws" canonicalisation and the body
// hashed together with the signed fields.
#include <map>

#include "core/ascii.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "crypto/hash/digest.h"
#include "mail/dkim/canonical_forms.h"
#include "mail/dkim/dkim_signatures.h"
#include "mail/dkim/message_copy.h"
#include "mail/dkim/verify_steps.h"

namespace vantrel {
namespace {

constexpr std::string_view kSignatureField = "DomainKey-Signature";

std::string withoutSpaces(std::string_view text) {
    std::string out(text);
    // Removes SP only; tabs and line breaks stay, unlike in withoutBlanks.
    removeCharOccurances(out, ' ');
    return out;
}

/// Appends the named fields, `skip` names left out at the front. A name listed once takes the bottom-most field of
/// that name, as DKIM does; a name listed k times takes the k bottom-most fields, in message order, so that a list of
/// every field name signs each field once, where it stands.
void addDomainKeyHeaders(std::string_view message, bool nofws, const std::vector<std::string>& names, size_t skip,
                         std::string& out, LogBase& log) {
    LogContextExitor context(log, "addDomainKeyHeaders");
    std::map<std::string, size_t> listed;
    // Counts every listing, the skipped ones too, because the choice of field below is worked out
    // from the bottom.
    for (const std::string& name : names) ++listed[lowerAscii(name)];
    std::map<std::string, size_t> taken;
    const HeaderFieldIndex index(message, names);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const std::string key = lowerAscii(name);
        // The turn is counted before the skip test, so a skipped listing still uses up its field.
        // For Received, DomainKey-Signature, Received with a skip of 2, the last listing then
        // takes the lower Received field and not the upper one.
        const size_t listing = taken[key]++;
        if (i < skip || name.empty()) continue;
        const std::vector<std::string_view>& fields = index.of(name);
        // With three fields of a name that is listed twice, the first listing gives 2 and takes
        // fields[1], and the second gives 1 and takes fields[2]. If a name is listed more often
        // than it occurs, the first listings are the ones that find nothing.
        const size_t below = listed[key] - listing;  // this listing and the later ones of the same name
        if (below > fields.size()) {
            log.LogData("headerNotFound", name);
            continue;
        }
        const std::string_view found = fields[fields.size() - below];
        std::string field;
        // "nofws" drops all white space, the line breaks of folded lines included, while "simple"
        // keeps the folds and loses only the line break at the end. Both then get exactly one CR
        // LF.
        if (nofws) {
            for (const char c : found) {
                if (!isWhitespace(c)) field += c;
            }
        } else {
            field = trimmedRight(found, "\r\n");
        }
        field += "\r\n";
        log.LogData("headerValue", field);
        out += field;
    }
}

/// The text that the signature covers: the canonical fields, and after an empty line the canonical body unless it is
/// empty.
bool domainKeyHashInput(std::string_view message, std::string_view whole, bool nofws,
                        const std::vector<std::string>& names, size_t skip, std::string& input, LogBase& log) {
    input.clear();
    addDomainKeyHeaders(message, nofws, names, skip, input, log);
    input += "\r\n";
    // The position is found in `message` but used in `whole`, so `message` has to be a prefix of
    // `whole`. On failure `input` already holds the fields, and callers must not use it.
    const size_t separator = message.find("\r\n\r\n");
    if (separator == std::string_view::npos) return log.fail("Failed to find end of MIME header (double-CRLF)");
    const size_t fieldsEnd = input.size();
    const std::string_view body = whole.substr(separator + 4);
    if (!body.empty() && body != "\r\n") {
        if (nofws) {
            input.reserve(input.size() + body.size());
            // Line breaks stay in the body, unlike in the nofws header fields.
            for (const char c : body) {
                if (!isSpaceOrTab(c)) input += c;
            }
            // Trailing empty lines are counted after the blanks are gone, so a last line made up
            // of spaces counts as empty: "Hi \r\n \t\r\n" becomes "Hi\r\n\r\n" and then "Hi\r\n".
            // The count starts at fieldsEnd so that it cannot reach back into the header part.
            input.resize(input.size() - countTrailingEmptyLines(std::string_view(input).substr(fieldsEnd)));
        } else {
            input.append(body.substr(0, body.size() - countTrailingEmptyLines(body)));
        }
    }
    // An empty body adds nothing, not even the separating line.
    if (input.size() == fieldsEnd || std::string_view(input).substr(fieldsEnd) == "\r\n") input.resize(fieldsEnd - 2);
    return true;
}

bool computeDomainKeyMessageHash(std::string_view message, std::string_view whole, bool nofws, HashId hash,
                                 const std::vector<std::string>& names, DigestValue& digest, LogBase& log) {
    LogContextExitor context(log, "computeDomainKeyMessageHash");
    digest = {};
    std::string input;
    // Signing names its fields outright in h=, so nothing is skipped.
    if (!domainKeyHashInput(message, whole, nofws, names, 0, input, log)) return false;
    digest = Digest(hash).update(asBytes(input)).finalize();
    log.LogDataLong("hashSize", digest.size());
    return true;
}

bool verifyDomainKeySignedMime(int index, const WithFinalCrlf& copy, const DkimKeySource& keys, std::string& info,
                               LogBase& log) {
    LogContextExitor context(log, "verifyDomainKeySignedMime");
    const std::string_view message = copy.scanned();
    std::string value;
    if (!getNthHeaderFieldValue(index, message, kSignatureField, value)) return false;
    _vnPublicKey fetched;
    const _vnPublicKey* key = findVerificationKey(value, kSignatureField, keys, info, fetched, log);
    if (!key) return false;

    const std::string c = recordTag(tagOf(value, "c"), "canonicalization", info, log);
    // Anything but "simple" is handled as nofws, an absent c= tag included.
    const bool nofws = !equalsIgnoreCase(c, "simple");
    const std::string a = recordTag(lowerAscii(tagOf(value, "a")), "algorithm", info, log);
    std::string b;
    if (!getTagValue(value, "b", b)) return log.fail("No signature found in DomainKey-Signature header.");
    b = withoutBlanks(b);
    log.LogData("signature", b);

    std::string h;
    std::vector<std::string> names;
    size_t skip = 0;
    // Without an h= tag the list is made from all field names of the message. The names above the
    // signature stay in the list and are passed over by `skip`, because addDomainKeyHeaders needs
    // them to count repeated names.
    if (getTrimmedTagValue(value, "h", h)) {
        names = splitHeaderList(h);
    } else {
        getHeaderFieldNames(message, h);
        log.LogData("AllHeaderFields", h);
        // Only the fields below the first signature field are signed.
        names = splitHeaderList(h);
        for (size_t i = 0; i < names.size(); ++i) {
            if (equalsIgnoreCase(names[i], kSignatureField)) {
                // For Received, DomainKey-Signature, From, To this gives 2, so From and To are
                // hashed.
                skip = i + 1;
                break;
            }
        }
    }
    log.LogData("signedHeaders", h);
    addInfoMember(info, "signedHeaders", h);

    // Any algorithm that does not end in "-sha256", and an absent a= tag, means SHA-1; the DKIM
    // check refuses such values instead.
    const HashId hash = a.ends_with("-sha256") ? HashId::Sha256 : HashId::Sha1;
    std::string input;
    const bool verified = domainKeyHashInput(message, copy.whole(), nofws, names, skip, input, log) &&
                          dkimVerifyBytes(hash, asBytes(input), decodeBase64(b), *key, log);
    addInfoMember(info, "verified", verified ? "yes" : "no");
    return verified;
}

}  // namespace

std::string getDomainKeysHdrFieldOrder(std::string_view message, std::string_view wanted, LogBase& log) {
    LogContextExitor context(log, "getDomainKeysHdrFieldOrder");
    // The colons at both ends let each name be searched for as ":name:", so that "to" is not found
    // inside "reply-to".
    std::string remaining = ":" + lowerAscii(withoutSpaces(wanted)) + ":";
    std::string all;
    getHeaderFieldNames(message, all);
    std::string ordered;
    for (const std::string& name : splitHeaderList(lowerAscii(all))) {
        // Walks the message's names and picks the wanted ones. With "From:Subject:To" wanted and a
        // message holding To, Received and From, the result is "to:from": Received is not wanted,
        // and Subject does not occur.
        const size_t at = remaining.find(":" + name + ":");
        if (name.empty() || at == std::string::npos) continue;
        if (!ordered.empty()) ordered += ':';
        ordered += name;
        // Takes the name out so that each wanted entry is used once, and leaves one colon for its
        // neighbours: ":from:subject:to:" becomes ":from:subject:" after "to".
        remaining.replace(at, name.size() + 2, ":");
    }
    return ordered;
}

bool addDomainKeySig(DataBuffer& message, const DomainKeySettings& settings, const _vnPublicKey& key, DataBuffer& out,
                     LogBase& log) {
    LogContextExitor context(log, "addDomainKeySig");
    const WithFinalCrlf copy(message);
    out.clear();
    log.LogData("hashAlgorithm", settings.alg);
    log.LogData("canonicalization", settings.canon);
    log.LogData("domain", settings.domain);
    log.LogData("headers", settings.headers);
    log.LogData("selector", settings.selector);
    if (settings.domain.empty()) {
        // Only a warning; signing goes on with an empty d= tag.
        log.LogInfo(
            "Warning: The DomainKeyDomain is empty.  Make sure to set the DomainKeyDomain property (not the DkimDomain "
            "property)");
    }
    // The same ordered list goes into h= and into the hash. A verifier reads the fields in the
    // order of h=, so the two must not differ.
    const std::string ordered = getDomainKeysHdrFieldOrder(copy.scanned(), settings.headers, log);
    log.LogData("UnorderedHeaders", settings.headers);
    log.LogData("OrderedHeaders", ordered);

    const HashId hash = dkimSigningHash(settings.alg);
    std::string field = "DomainKey-Signature: q=dns; a=rsa-sha";
    field += hash == HashId::Sha256 ? "256" : "1";
    field += "; c=" + settings.canon + ";\r\n";
    field += " d=" + settings.domain + "; s=" + settings.selector + ";\r\n";
    field += " h=" + ordered + ";\r\n";
    // The field stops at "b=", and the signature is handed to writeSignedMessage separately.
    // Unlike in DKIM, the new field is not part of the hashed text.
    field += " b=";
    log.LogData("domainKeyHeader", field);

    DigestValue digest;
    std::string signature;
    const bool nofws = settings.canon != "simple";
    bool success =
        computeDomainKeyMessageHash(copy.scanned(), copy.whole(), nofws, hash, splitHeaderList(ordered), digest, log);
    if (success) log.LogDataHex("messageHash", digest);
    if (success && !signCanonicalized(digest, key, hash, signature, log)) success = false;
    // Called after a failure too, so callers must go by the return value and not by whether `out`
    // was filled.
    writeSignedMessage(field, signature, copy.whole(), out, log);
    return success;
}

bool verifyDomainKeySig(int index, DataBuffer& message, const DkimKeySource& keys, std::string& info, LogBase& log) {
    info.clear();
    // The verifier works with views into this object, so it has to live until the result is known.
    const WithFinalCrlf copy(message);
    if (!checkSignatureIndex(kSignatureField, index, copy.scanned(), log)) return false;
    info = "{";
    const bool verified = verifyDomainKeySignedMime(index, copy, keys, info, log);
    info += '}';
    return verified;
}

}  // namespace vantrel
