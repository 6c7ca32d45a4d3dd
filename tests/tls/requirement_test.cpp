/*
 * Tries name and value requirements on a server certificate, one pair at a time, and checks both
 * the verdict and the failure code left in the connection parameters.
 */
#include <gtest/gtest.h>

#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "net/tls/server_checks.h"

namespace vantrel {
namespace {

/// For "example.test" and ann@example.test, from "Issuer".
constexpr std::string_view kCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBSDCB76ADAgECAhR0Bk6nLCuC1qsXy7aB64SGjGAd+zAKBggqhkjOPQQDAjAR
MQ8wDQYDVQQDDAZJc3N1ZXIwHhcNMjYxMjI1MTc1MjMyWhcNMjcxMjI2MTc1MjMy
WjA4MRUwEwYDVQQDDAxleGFtcGxlLnRlc3QxHzAdBgkqhkiG9w0BCQEWEGFubkBl
eGFtcGxlLnRlc3QwKjAFBgMrZXADIQDckCT7XRDWH+96WfyaxUtQnr1OY+KUOw/6
DnLGyIikFaMtMCswDAYDVR0TAQH/BAIwADAbBgNVHREEFDASgRBhbm5AZXhhbXBs
ZS50ZXN0MAoGCCqGSM49BAMCA0gAMEUCIAfCKpDxBn5ZqvCTL13NQ44jqzoKmEbE
yLklQxTIi82RAiEAgK3y2K3G/wFU0r1KFpUeVZjdAOKm5QXbcAFBie+eigc=
-----END CERTIFICATE-----)";

TEST(SslCertRequirement, MatchesTheNamedFieldAndRefusesUnknownNames) {
    struct Case {
        std::string_view name;
        std::string_view value;
        bool met;
    };
    // Case does not matter and * stands for other text, but a value must fit the whole field:
    // "ample.test" fails. "*.example.test" is also met by the bare example.test. The alternative
    // names hold only the mail address, so the common name is not found there. An unknown field
    // name fails even with *, yet an empty value asks for nothing and is met.
    constexpr Case kCases[] = {
        {" subjectcn ", "EXAMPLE.*", true},
        {"SubjectCN", "*.example.test", true},
        {"SubjectCN", "ample.test", false},
        {"IssuerDN", "CN=Issuer", true},
        {"IssuerCN", "example.test", false},
        {"SAN", "ann@*", true},
        {"SAN", "example.test", false},
        {"Subject", "*", false},
        {"Subject", "", true},
    };
    LogNull log;
    ProgressMonitor progress;
    const CertList certs{Certificate::createFromPemCertificate(kCertificate, nullptr, log)};
    for (const Case& test : kCases) {
        _clsTls settings;
        settings.setSslCertRequirement(test.name, test.value);
        // New in each pass, so that a code of 108 cannot remain from an earlier failure.
        SocketParams params(progress);
        EXPECT_EQ(tls::checkServerCertRequirement(certs, settings, params, log), test.met) << test.name << test.value;
        EXPECT_EQ(params.connectFailReason, test.met ? 0 : 108);
    }
}

}  // namespace
}  // namespace vantrel
