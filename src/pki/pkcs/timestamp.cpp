/*
 * Builds time-stamp requests, posts them over HTTP and checks what comes back. getTimestampToken
 * runs the whole path: it hashes the data, writes the request, posts it, has verifyTimestampReply
 * check the status and the signature, and then has checkAnswersRequest compare the token with the
 * request. The signature says nothing about which request was answered, so both checks are needed.
 * Results are plain numbers, either a PKIStatus from the reply or one of two negative constants.
 */
#include "pki/pkcs/timestamp.h"

#include <algorithm>
#include <climits>

#include "asn1/der_writer.h"
#include "core/string_edit.h"
#include "core/vantrel_rand.h"
#include "crypto/hash/hash.h"
#include "pki/pkcs/cades.h"
#include "pki/pkcs/cms_oids.h"
#include "pki/pkcs/pkcs7.h"
#include "pki/x509/cert_verification.h"

namespace vantrel {
namespace {

constexpr size_t kNonceSize = 12;
constexpr size_t kMaxLoggedReply = 50000;
constexpr size_t kMaxChainLength = 8;

DataBuffer freshNonce() {
    DataBuffer nonce = VantrelRand::randomBytes(kNonceSize);
    // Clearing the top bit makes the number positive as a DER INTEGER. Leading zero bytes are then
    // dropped because TstInfo holds its nonce without them and checkAnswersRequest compares byte
    // by byte. For example, 80 00 5A and nine more bytes become 00 00 5A and so on, then ten bytes
    // beginning with 5A. At least one byte remains.
    nonce[0] &= 0x7F;
    while (nonce.size() > 1 && nonce[0] == 0) nonce.removeHead(1);
    return nonce;
}

// request.hash must already be the digest made with request.hashName, as it is written unchanged.
// The nonce is a parameter so that getTimestampToken can keep it and look for it in the token.
std::optional<DataBuffer> writeRequest(const TimestampRequest& request, ByteView nonce, LogBase& log) {
    LogContextExitor context(log, "createTimestampRequest");
    log.LogData("hashAlg", request.hashName);
    log.LogDataBase64("hashVal64", request.hash);
    log.LogData("policyOid", request.policyOid);
    log.LogDataLong("addNonce", int{request.addNonce});
    log.LogDataLong("reqTsaCert", int{request.requestTsaCert});
    const HashId hash = _vnHash::hashId(request.hashName);
    if (_vnHash::hashIdToOidText(hash).empty()) return log.fail("The hash algorithm cannot be used for a time stamp.");

    DerWriter out;
    out.sequence([&] {
        out.integer(1);
        out.sequence([&] {
            writeDigestAlgorithm(out, hash, true);
            out.octetString(request.hash);
        });
        // The policy and the nonce are optional fields, left out altogether when they are not
        // wanted. Their order is that of the SEQUENCE and must stay.
        if (!trimmed(request.policyOid).empty()) out.oid(trimmed(request.policyOid));
        if (request.addNonce) out.unsignedInteger(nonce);
        out.boolean(request.requestTsaCert);
    });
    if (!out.ok()) return log.fail("The policy is not an object identifier.");
    return out.take();
}

// 0 is granted and 1 is granted with modifications. The negative constants fail this test too, so
// callers need no separate check for them.
bool isGranted(int status) {
    return status == 0 || status == 1;
}

// From the inside of a SEQUENCE that begins with it.
int readStatus(DerReader in, LogBase& log) {
    static constexpr std::string_view kMeanings[] = {"granted", "grantedWithMods",   "rejection",
                                                     "waiting", "revocationWarning", "revocationNotification"};
    // A negative status is refused so that a reply cannot produce the values of
    // kTimestampUnreadable or kTimestampNotVerified itself: a -2 in the reply comes back as -1.
    // The upper bound keeps the cast to int exact.
    const int64_t status = in.smallInteger();
    if (!in.ok() || status < 0 || status > INT_MAX) {
        log.LogError("Unexpected ASN.1");
        return kTimestampUnreadable;
    }
    log.LogDataLong("PKI_status", status);
    const CmsReport report(log, "timestampReply.pkiStatus");
    report.setNumber("value", status);
    // The table covers 0 to 5, so 5 gives "revocationNotification" and 6 gives "unknown". The
    // number itself is returned in either case.
    report.setText("meaning", status < std::ssize(kMeanings) ? kMeanings[status] : "unknown");
    return static_cast<int>(status);
}

// Climbs from the signer towards signers.authority, which must not be null here. The same key is
// enough for a direct match. Otherwise each round asks whether the authority signed the current
// certificate before moving to its issuer, so at most eight signatures lie between signer and
// authority. The limit also ends the climb at a self-signed root that is found as its own issuer.
bool leadsToAuthority(Ref<Certificate> current, const TimestampSigners& signers, LogBase& log) {
    if (current->hasSameKeyAs(*signers.authority)) return true;
    for (size_t links = 0; links < kMaxChainLength; ++links) {
        if (isSignedByKeyOf(*current, *signers.authority)) return true;
        Ref<Certificate> issuer = signers.sysCerts.sysCertsFindIssuer(*current, log);
        // An issuer that was merely found is not enough: it must be a certificate authority and
        // its key must really have signed the current certificate.
        if (!issuer || !issuer->isCertificateAuthority() || !isSignedByKeyOf(*current, *issuer)) break;
        current = std::move(issuer);
    }
    return log.fail("The signer is neither the given TSA certificate nor issued under it.");
}

// Nothing when the signature holds, else the result of the whole check.
std::optional<int> findTokenFault(ByteView der, const TimestampSigners& signers, DataBuffer& content, LogBase& log) {
    Pkcs7 token;
    if (!token.loadPkcs7Der(der, {.bareContentType = CmsType::SignedData, .sysCerts = &signers.sysCerts}, log)) {
        log.LogError("Failed to load timestamp DER.");
        return kTimestampUnreadable;
    }
    // RFC 3161 reserves a time-stamping key to that purpose, so a certificate under the authority that was issued
    // for anything else does not speak for it.
    const auto isAdmitted = [&](const FoundSigner& signer) -> bool {
        if (!signer.certificate->hasKeyPurpose(KeyPurpose::TimeStamping)) {
            return log.fail("The signer's certificate is not for time stamping.");
        }
        return leadsToAuthority(signer.certificate, signers, log);
    };
    // The signers are looked at only after the signature holds. Without an authority isAdmitted is
    // not called at all; with one, a single admitted signer suffices.
    if (token.verifyOpaqueSignature(content, _clsCades(), signers.sysCerts, log) &&
        (!signers.authority || std::ranges::any_of(token.signedData()->foundSigners(), isAdmitted))) {
        return std::nullopt;
    }
    log.LogError("Timestamp token verification failed.");
    return kTimestampNotVerified;
}

int verifyResponse(DerReader in, const TimestampSigners& signers, DataBuffer& token, LogBase& log) {
    // Taking the status SEQUENCE moves the reader past it, so the next element is the token. A
    // refusal returns before that, with the token still empty.
    const int status = readStatus(in.sequence(), log);
    if (!isGranted(status)) return status;
    // The raw bytes include the tag and length, so the token is a complete DER structure that
    // checkAnswersRequest can load again. It is filled before the signature is checked, so callers
    // must go by the result and not by whether there is a token.
    token.assign(in.element().raw);
    if (token.empty()) {
        log.LogError("Unexpected ASN.1 (2)");
        return kTimestampUnreadable;
    }
    DataBuffer content;
    if (const auto fault = findTokenFault(token, signers, content, log)) return *fault;
    log.LogDataBase64("timestampTokenOriginalData", content);
    log.LogInfo("Timestamp token signature is valid.");
    return status;
}

// Some authorities answer with a SignedData that holds the status.
int verifySignedStatus(ByteView reply, const TimestampSigners& signers, LogBase& log) {
    log.LogInfo("This is PKCS7 signedData.");
    DataBuffer content;
    if (const auto fault = findTokenFault(reply, signers, content, log)) return *fault;
    log.LogInfo("Extracted contents of PKCS7 signed data.");
    log.LogDataBase64("contents", content);
    // The status stands directly in the outer SEQUENCE here, one level higher than in
    // verifyResponse. This path fills no token, so the caller's buffer stays empty even for status
    // 0.
    const DerReader inner = DerReader(content).sequence();
    if (inner.ok()) return readStatus(inner, log);
    log.LogError("Failed to ASN.1 decode inner timestamp reply.");
    return kTimestampUnreadable;
}

// Expects a token whose signature has already been verified; only its statements are compared
// here. The request must be the one that was sent, with the same nonce.
bool checkAnswersRequest(ByteView der, const TimestampRequest& request, ByteView nonce, LogBase& log) {
    LogNull quiet;
    Pkcs7 token;
    if (!token.loadPkcs7Der(der, {}, quiet) || !token.signedData() || !token.signedData()->tstInfo()) {
        return log.fail("Failed to decode the received timestamp token.");
    }
    const TstInfo& info = *token.signedData()->tstInfo();
    // Algorithm and digest must both agree, since equal bytes mean nothing under different hash
    // algorithms.
    if (info.imprintHash() != _vnHash::hashId(request.hashName) || !equalBytes(info.imprint, request.hash)) {
        return log.fail("The timestamp token is for other data.");
    }
    const std::string_view policy = trimmed(request.policyOid);
    if (!policy.empty() && info.policyOid != policy) {
        log.LogData("tokenPolicyOid", info.policyOid);
        return log.fail("The timestamp token is not under the policy of the request.");
    }
    // A token without a nonce has an empty one, which cannot equal ours because freshNonce gives
    // at least one byte.
    return !request.addNonce || equalBytes(info.nonce, nonce) ||
           log.fail("The timestamp token does not carry the nonce of the request.");
}

std::optional<HttpFetcher::Response> post(const JsonObject& options, std::string_view url, ByteView body,
                                          HttpFetcher& http, ProgressMonitor& progress, LogBase& log) {
    HttpFetcher::Request request{url, "application/timestamp-query", body};
    const std::optional<std::string> login = options.stringOfPath("timestampToken.tsaUsername");
    std::optional<std::string> password = options.stringOfPath("timestampToken.tsaPassword");
    // Credentials are sent only when both are present; one alone is ignored.
    if (login && password) {
        request.login = *login;
        request.password = *password;
    }
    auto response = http.post(request, progress, log);
    // The password is wiped only after the post has returned, because the request needs it until
    // then.
    if (password) secureClear(*password);
    return response;
}

}  // namespace

// The nonce is found only in the returned bytes. A caller who wants to compare it with the token
// must read it from there.
std::optional<DataBuffer> createTimestampRequest(const TimestampRequest& request, LogBase& log) {
    return writeRequest(request, freshNonce(), log);
}

int verifyTimestampReply(ByteView reply, const TimestampSigners& signers, DataBuffer& token, LogBase& log) {
    LogContextExitor context(log, "verifyTimestampReply");
    token.clear();
    log.LogDataLong("szReply", reply.size());
    if (log.verbose() && reply.size() < kMaxLoggedReply) log.LogDataBase64("tspReply", reply);
    DerReader in = DerReader(reply).sequence();
    if (!in.ok()) {
        log.LogError("Failed to ASN.1 decode timestamp reply.");
        return kTimestampUnreadable;
    }
    // The first element tells the two forms of reply apart: a TimeStampResp begins with the status
    // SEQUENCE, a signed message with the identifier of its content type. The signed form is
    // passed on whole, since findTokenFault loads it from its beginning.
    if (in.nextIs(asn::kSequence)) return verifyResponse(in, signers, token, log);
    const std::string oid = in.oid();
    if (in.ok()) log.LogData("sbOid", oid);
    if (oid == cms::kSignedData) return verifySignedStatus(reply, signers, log);
    log.LogError("Unexpected ASN.1");
    return kTimestampUnreadable;
}

std::optional<DataBuffer> getTimestampToken(const JsonObject& signingAttributes, ByteView data, const _clsCades& cades,
                                            const SystemStoreSearches& stores, ProgressMonitor& progress,
                                            LogBase& log) {
    LogContextExitor context(log, "getTimestampToken");
    const std::optional<std::string> url = signingAttributes.stringOfPath("timestampToken.tsaUrl");
    if (!url) {
        return log.fail(
            "timestampToken.tsaUrl is missing.  "
            "(The SigningAttributes property must include a timestampToken.tsaUrl member.)");
    }
    if (!cades.tsaHttp) return log.fail("There is no HTTP client with which to reach the timestamp server.");

    std::string hashName = signingAttributes.stringOfPath("timestampToken.hashAlg").value_or("sha256");
    // The name is replaced before hashing so that the imprint and the algorithm named in the
    // request agree.
    if (_vnHash::hashId(hashName) == HashId::None) hashName = "sha256";
    const DigestValue imprint = _vnHash::hashBytes(data, _vnHash::hashId(hashName));
    const std::string policy = signingAttributes.stringOfPath("timestampToken.policyOid").value_or("");
    // The request holds views of hashName, imprint and policy, so these must stay unchanged until
    // checkAnswersRequest is done.
    const TimestampRequest request{hashName, imprint, policy, signingAttributes.boolOfPath("timestampToken.addNonce"),
                                   signingAttributes.boolOfPath("timestampToken.requestTsaCert")};
    const DataBuffer nonce = freshNonce();
    const std::optional<DataBuffer> body = writeRequest(request, nonce, log);
    const auto response = body ? post(signingAttributes, *url, *body, *cades.tsaHttp, progress, log) : std::nullopt;
    // Covers both a request that could not be written, in which case nothing was posted, and a
    // post that failed.
    if (!response) return std::nullopt;

    const Ref<SystemCerts> authorities = cades.tsaCerts ? cades.tsaCerts : makeRef<SystemCerts>(stores);
    DataBuffer token;
    if (!isGranted(verifyTimestampReply(response->body, {*authorities}, token, log))) {
        return log.fail("Timestamp server reply does not indicate success.");
    }
    if (!checkAnswersRequest(token, request, nonce, log)) return std::nullopt;
    return token;
}

}  // namespace vantrel
