/*
 * Checks OCSP requests and replies and the reading of revocation lists, using stored samples
 * instead of a network. A fake fetcher keeps each request and answers with a fixed reply, which
 * lets the test look at what was sent. The parsers are then run directly on whole, bodiless and
 * damaged data.
 */
#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/hex.h"
#include "core/progress_monitor.h"
#include "core/string_search.h"
#include "json/json_object.h"
#include "pki/store/system_stores.h"
#include "pki/x509/crl.h"
#include "pki/x509/http_fetcher.h"
#include "pki/x509/ocsp.h"
#include "pki/x509/system_certs.h"
#include "x509/samples.h"

namespace vantrel {
namespace {

// Stands in for the network. A GET fails, so a check can succeed only by POST.
class Responder final : public HttpFetcher {
public:
    std::optional<Response> get(const Request&, ProgressMonitor&, LogBase&) override { return std::nullopt; }
    std::optional<Response> post(const Request& request, ProgressMonitor&, LogBase&) override {
        requests.emplace_back(request.body);
        return Response{500, decodeBase64(samples::kOcspReply)};
    }

    // The bodies in the order sent; an empty list proves that nothing went out.
    std::vector<DataBuffer> requests;
};

TEST(Ocsp, AsksAboutTheRightCertificateWithFreshNonces) {
    LogNull log;
    ProgressMonitor progress;
    Responder responder;
    const auto finder = makeRef<SystemCerts>(SystemStores::searches());
    DataBuffer reply;
    const auto check = [&] {
        return doOcspCheck(samples::load(samples::kLeaf), responder, "http://ocsp", *finder, reply, progress, log);
    };
    // The issuer is not known yet. A request names a certificate by hashes of its issuer's name
    // and key, so the check must fail before sending anything.
    EXPECT_FALSE(check());
    EXPECT_TRUE(responder.requests.empty());

    finder->addCertificate(samples::load(samples::kRoot), log);
    // Two checks, to have two requests to compare below.
    ASSERT_TRUE(check() && check());
    EXPECT_EQ(reply, decodeBase64(samples::kOcspReply));
    // The part that names the certificate is fixed, so it can be compared with a sample. The whole
    // requests must still differ, because each carries its own nonce.
    EXPECT_TRUE(containsSubstring(responder.requests[0].text(), decodeBase64(samples::kRequestList).text()));
    EXPECT_NE(responder.requests[0], responder.requests[1]);
}

TEST(Ocsp, ReadsAReply) {
    LogNull log;
    JsonObject json;
    json.resetToEmpty();
    CertList certificates;
    ASSERT_EQ(parseOcspReply(decodeBase64(samples::kOcspReply), json, &certificates, log), 0);
    // The serial number keeps the leading zero byte that DER needs, as C5 alone would be negative.
    // The reply has no next update, and the missing member reads as empty text.
    const std::pair<std::string_view, std::string> members[] = {
        {"responseTypeName", "ocspBasic"},
        {"response.responderKeyHash", samples::load(samples::kRoot)->getSubjectKeyId()},
        {"response.cert[0].hashAlg", "SHA-1"},
        {"response.cert[0].serialNumber", "00C5"},
        {"response.cert[0].status", "1"},
        {"response.cert[0].revocationTime", "20240102000000Z"},
        {"response.cert[0].revocationReason", "1"},
        {"response.cert[0].thisUpdate", "20240305130309Z"},
        {"response.cert[0].nextUpdate", ""},
    };
    for (const auto& [path, value] : members) EXPECT_EQ(json.stringOfPath(path), value) << path;
    ASSERT_EQ(certificates.size(), 1u);
    EXPECT_EQ(certificates[0]->subjectCN(), "Root");
}

TEST(Ocsp, RepliesWithoutABody) {
    LogNull log;
    JsonObject json;
    json.resetToEmpty();
    // The bytes are a SEQUENCE around one ENUMERATED, the status. The certificate list is
    // optional, so null is passed.
    EXPECT_EQ(parseOcspReply(fromHex("30030A0106"), json, nullptr, log), 6);
    EXPECT_EQ(parseOcspReply(fromHex("30030A0103"), json, nullptr, log), kInvalidOcspReply);
    EXPECT_EQ(parseOcspReply(fromHex("30040A020000"), json, nullptr, log), kInvalidOcspReply);
    // The third reply has left the document as the second made it.
    EXPECT_EQ(json.emit(), R"({"responseStatus":3})");
}

TEST(Crl, IsIdentified) {
    LogNull log;
    const DataBuffer der = decodeBase64(samples::kCrl);
    const std::optional<_vnCrl> crl = _vnCrl::loadCrlDer(der, log);
    ASSERT_TRUE(crl);
    EXPECT_EQ(crl->issuer, "CN=Root, C=US");
    EXPECT_EQ(crl->thisUpdate, "2024-03-05T13:03:09.000Z");
    // This is 2 to the power of 64 plus 5, so a number kept in 64 bits would come out as 5.
    EXPECT_EQ(crl->crlNumber, "18446744073709551621");
    // A certificate is well-formed DER too, but must not pass for a revocation list.
    EXPECT_FALSE(_vnCrl::loadCrlDer(decodeBase64(samples::kRoot), log));
}

TEST(Revocation, GarbledInputDoesNoHarm) {
    LogNull log;
    for (const std::string_view sample : {samples::kOcspReply, samples::kCrl}) {
        DataBuffer der = decodeBase64(sample);
        for (uint8_t& byte : der) {
            // Damages one byte at a time; the same XOR below restores it before the next. Both
            // samples go through both parsers, and the results are ignored, since the point is
            // only that the calls return.
            byte ^= 0x21;
            JsonObject json;
            json.resetToEmpty();
            CertList certificates;
            parseOcspReply(der, json, &certificates, log);
            _vnCrl::loadCrlDer(der, log);
            byte ^= 0x21;
        }
    }
}

}  // namespace
}  // namespace vantrel
