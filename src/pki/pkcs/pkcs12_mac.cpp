/*
 * Checks and writes the MAC that ties a file's content to its password. On a load,
 * verifyHmacIntegrity takes the content and the MacData out of the outer sequence, and compareMac
 * computes the MAC and compares it. Two retries cover writers that differ: compareMac tries a long
 * password without truncation, and verifyMacWithNullRetry tries a null password in place of an
 * empty one. The returned MacCheck tells which form was right, and the reader decrypts keys with
 * that form. Writing goes through the same MacData::compute as checking.
 */
#include "pki/pkcs/pkcs12_mac.h"

#include "core/vantrel_rand.h"
#include "core/xstring.h"
#include "crypto/cipher/pkcs5.h"
#include "crypto/hash/hash.h"
#include "crypto/hash/hmac.h"
#include "crypto/keys/key_encoding.h"

namespace vantrel {
namespace {

using enum MacCheck::Outcome;

constexpr size_t kSaltBytes = 20;
// Counted at two bytes for a character: a password of 16 characters has 32 bytes and gets the
// second try in compareMac, one of 15 has 30 and does not.
constexpr size_t kLongPasswordBytes = 32;

// salt and digest are views, so the file's bytes, or the salt buffer in writeMacData, must outlive
// this.
struct MacData {
    HashId hash = HashId::Sha1;
    ByteView salt;
    int iterations = 1;
    ByteView digest = {};

    DigestValue compute(ByteView data, const PbePassword& password) const {
        // The key is as long as the hash's output, for example 20 bytes with SHA-1.
        const DataBuffer key =
            deriveKey_pfx(password, salt, Pkcs12Purpose::MacKey, iterations, hash, _vnHash::hashLen(hash));
        return Hmac::doHMAC(data, key, hash);
    }
};

// An OID other than these three is not rejected here but computed as SHA-1.
HashId macHashOf(std::string_view oid) {
    const HashId hash = _vnHash::oidToHashId(oid);
    return hash == HashId::Sha256 || hash == HashId::Sha384 || hash == HashId::Sha512 ? hash : HashId::Sha1;
}

std::optional<MacData> readMacData(ByteView der, LogBase& log) {
    DerReader in = DerReader(der).sequence();
    DerReader digestInfo = in.sequence();
    const std::string hashOid = digestInfo.algorithm().oid;
    const ByteView digest = digestInfo.octetString();
    if (!in.ok()) return log.fail("Unexpected ASN.1 (4)");
    const ByteView salt = in.octetString();
    // The count is optional in the file and means 1 when it is left out.
    const int64_t iterations = in.hasMore() ? in.smallInteger() : 1;
    // Tested on the 64-bit value, before the cast to int. The upper limit also bounds the time
    // that a file can make the key derivation take.
    if (!in.ok() || iterations < 0 || iterations > kMaxPbeIterations) {
        return log.fail("Unexpected ASN.1 (5)");
    }
    log.LogDataLong("saltNumBytes", salt.size());
    log.LogDataHex("saltHex", salt);
    log.LogDataLong("numIterations", iterations);
    log.LogData("macHashOid", hashOid);
    return MacData{macHashOf(hashOid), salt, static_cast<int>(iterations), digest};
}

// The result is a view that may point into joined, so the caller has to keep that buffer until the
// MAC is computed.
std::optional<ByteView> readMacInput(ByteView contentInfo, DataBuffer& joined, LogBase& log) {
    DerReader in = DerReader(contentInfo).sequence();
    if (!in.ok()) return log.fail("Unexpected ASN.1 (1)");
    in.skip();
    DerReader content = in.context(0);
    if (!in.ok()) return log.fail("Unexpected ASN.1 (2)");
    const ByteView data = content.berOctetString(joined);
    if (!in.ok()) return log.fail("Unexpected ASN.1 (3)");
    if (data.empty()) log.LogError("Failed to get data to be digested for password verification.");
    return data;
}

MacCheck compareMac(const MacData& mac, ByteView data, std::string_view password, LogBase& log) {
    // kNullPassword is a marker and not a password text, so it counts as zero bytes and never gets
    // the retry for long passwords.
    const size_t passwordBytes = password == kNullPassword ? 0 : 2 * XBurnAfterUsing(password).getNumChars();
    log.LogDataLong("passwordLen", passwordBytes);
    log.LogDataHex("macStoredDigest", mac.digest);
    DigestValue computed = mac.compute(data, {password, true});
    // The comparison takes the same time wherever the first difference is, so timing does not tell
    // how much of the digest was right.
    if (constantTimeEqual(computed, mac.digest)) {
        log.LogInfo("Password and HMAC verified.");
        return {Passed};
    }
    if (passwordBytes < kLongPasswordBytes) {
        log.LogInfo("Failed to verify PFX HMAC with password.");
    } else {
        log.LogInfo("Retrying with no long password truncation..");
        computed = mac.compute(data, {password, false});
        if (constantTimeEqual(computed, mac.digest)) {
            log.LogInfo("Password and HMAC verified..");
            return {.outcome = Passed, .truncate64 = false};
        }
        log.LogInfo("Failed to verify PFX HMAC with password..");
    }
    log.LogDataHex("computedDigest", computed);
    return {Failed};
}

MacCheck verifyHmacIntegrity(ByteView pfx, std::string_view password, LogBase& log) {
    LogContextExitor context(log, "verifyHmacIntegrity");
    const DerElements elements = sequenceElements(pfx);
    // An empty result stands for undecodable input as well as for an empty sequence; the second
    // look tells which message fits.
    if (elements.empty()) {
        const bool isEmptySequence = DerReader(pfx).sequence().finished();
        log.LogError(isEmptySequence ? "Unexpected ASN.1 (0)"
                                     : "Failed to decode PFX ASN.1 for integrity verification.");
        return {Failed};
    }
    // A PFX begins with its version, an integer, while an X.509 certificate begins with a nested
    // sequence.
    if (elements[0].tag == asn::kSequence) {
        log.LogInfo("This is actually cert DER and not PKCS12.");
        return {IsCertificate};
    }
    // Version, content and MacData make three elements; the last is optional.
    if (elements.size() != 3) {
        log.LogInfo("PFX does not have MacData for integrity verification.");
        return {Passed};
    }
    DataBuffer joined;
    const auto data = readMacInput(elements[1].raw, joined, log);
    const auto mac = data ? readMacData(elements[2].raw, log) : std::nullopt;
    return mac ? compareMac(*mac, *data, password, log) : MacCheck{Failed};
}

}  // namespace

MacCheck verifyMacWithNullRetry(ByteView pfx, std::string_view password, LogBase& log) {
    MacCheck check = verifyHmacIntegrity(pfx, password, log);
    // In the PKCS#12 key derivation an empty password still contributes its two-byte terminator
    // and a null one contributes nothing. The keys therefore differ, and writers use either.
    if (check.outcome != Failed || !password.empty()) return check;
    log.LogInfo("Retry with NULL password instead of zero-length password.");
    check = verifyHmacIntegrity(pfx, kNullPassword, log);
    // Set even if the second try failed too, so it has a meaning only together with Passed.
    check.usedNullPassword = true;
    return check;
}

void writeMacData(ByteView authenticatedSafe, const PbePassword& password, int iterations, DerWriter& out) {
    const DataBuffer salt = VantrelRand::randomBytes(kSaltBytes);
    // The digest stays empty here, as compute does not read it.
    const MacData mac{HashId::Sha1, salt, iterations};
    out.sequence([&] {
        out.sequence([&] {
            out.algorithm(_vnHash::hashIdToOidText(mac.hash));
            out.octetString(mac.compute(authenticatedSafe, password));
        });
        out.octetString(salt);
        out.integer(iterations);
    });
}

}  // namespace vantrel
