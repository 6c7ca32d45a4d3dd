/*
 * Checks HTTP Digest, the SASL answers for CRAM-MD5 and DIGEST-MD5, and an NTLM logon within one
 * process. Digest and SASL answers are compared with published examples or with hashes recomputed
 * from the client nonce in the answer. The NTLM test plays both ends: VantrelSSPI is the client,
 * and NtlmServer passes its messages to an NtlmEngine.
 */
#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/log_base.h"
#include "core/string_search.h"
#include "net/auth/digest_common.h"
#include "net/auth/http_digest.h"
#include "net/auth/ntlm.h"
#include "net/auth/sasl.h"
#include "net/auth/sspi.h"

namespace vantrel {
namespace {

constexpr DigestRequest kMufasa{"Mufasa", "Circle Of Life", "GET", "/dir/index.html"};

std::string digestAnswer(std::string_view challenge, const DigestRequest& request = kMufasa) {
    LogNull log;
    std::string answer;
    return calcDigestAuthHeader(request, challenge, answer, log) ? answer : "refused";
}

// The two inner hashes are those of RFC 2617, section 3.5.
TEST(HttpDigest, AnswersTheExampleChallenge) {
    const std::string ha1 = "939e7578ed9e3c518a452acee763bce9";
    const std::string ha2 = "39aff3a2bab6126f332b942af96d3366";
    for (const bool session : {false, true}) {
        const std::string algorithm = session ? ", algorithm=\"MD5-sess\"" : "";
        // The Digest challenge stands between two other schemes whose realms must not leak in. Its
        // nonce holds a comma, and auth must be picked although auth-int comes first.
        const std::string answer = digestAnswer(
            R"(Basic realm="b", Digest realm="testrealm@host.com", qop="auth-int, auth", nonce="n,1", opaque="o")" +
            algorithm + R"(, Bearer realm="c")");
        const std::string cnonce(getBetween(answer, "cnonce=\"", "\"").value());
        // For MD5-sess the key is a hash over ha1, nonce and client nonce instead of ha1 itself.
        const std::string key = session ? hexMd5OfJoined({ha1, "n,1", cnonce}) : ha1;
        EXPECT_EQ(answer,
                  R"(Digest username="Mufasa", realm="testrealm@host.com", nonce="n,1", uri="/dir/index.html")" +
                      algorithm + ", qop=auth, nc=00000001, cnonce=\"" + cnonce + "\", response=\"" +
                      hexMd5OfJoined({key, "n,1", "00000001", cnonce, "auth", ha2}) + R"(", opaque="o")");
    }
}

TEST(HttpDigest, WithoutQopAndWithHostileNames) {
    EXPECT_TRUE(digestAnswer(R"(Digest realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093")")
                    .ends_with(R"(uri="/dir/index.html", response="670fd8c2df070c60b045671b8b24ff02")"));
    // Only auth-int is offered. The missing nonce is not what causes the refusal, since the next
    // challenge lacks it too and is answered.
    EXPECT_EQ(digestAnswer(R"(Digest realm="r", qop="auth-int")"), "refused");
    // The quote in the name is escaped and the line break dropped, so the name cannot begin a
    // header line of its own.
    EXPECT_TRUE(digestAnswer(R"(Digest realm="a\"b")", {"x\"\r\ny", "", "GET", "/"})
                    .starts_with(R"(Digest username="x\"y", realm="a\"b", )"));
}

TEST(Sasl, MatchesTheExamplesOfTheRfcs) {
    EXPECT_EQ(cramMd5Response("tim", "tanstaaftanstaaf", asBytes("<1896.697170952@postoffice.reston.mci.net>")),
              "tim b913a602c7eda7a495b4e6e7334d3890");

    LogNull log;
    const std::string challenge = toBase64(asBytes(
        R"(realm="elwood.innosoft.com",nonce="OA6MG9tEQGm2hh",qop="auth,auth-int",algorithm=md5-sess,charset=utf-8)"));
    // The client nonce is fixed so that the response can be compared. The request names no host,
    // and the one in digest-uri equals the realm.
    EXPECT_EQ(
        digestMd5_calc({.userName = "chris", .password = "secret", .clientNonce = "OA6MHXh6VqTrRk"}, challenge, log),
        R"(charset=utf-8,username="chris",realm="elwood.innosoft.com",nonce="OA6MG9tEQGm2hh",nc=00000001,)"
        R"(cnonce="OA6MHXh6VqTrRk",digest-uri="imap/elwood.innosoft.com",)"
        R"(response=d388dad90d4bbd760a152321f2143af7,qop=auth)");
}

// Both calls must use the same engine, because the Type 3 message answers the challenge made for
// Type 2. Messages arrive as raw bytes while the engine takes Base64, hence the conversions.
struct NtlmServer : PackageExchange3 {
    std::optional<DataBuffer> exchangePackage(ByteView outbound, LogBase& log) override {
        engine.targetName = "Target";
        std::string challenge;
        if (!engine.genType2Msg(toBase64(outbound), challenge, log)) return std::nullopt;
        return decodeBase64(challenge);
    }

    bool sendFinal(ByteView outbound, LogBase& log) override {
        return engine.parseType3Msg(toBase64(outbound), log).value().userName == "alice";
    }

    NtlmEngine engine;
};

TEST(Sspi, RunsAnNtlmLogonAndRefusesWhatItCannotDo) {
    LogNull log;
    VantrelSSPI sspi;
    NtlmServer server;
    DataBuffer token;
    // No exchange has begun, so there is nothing to continue; the last call expects the same once
    // a logon has ended.
    EXPECT_FALSE(sspi.sspiNext(token, log));
    EXPECT_FALSE(sspi.sspiBegin("Nonesuch", "localhost", {}, token, log));
    EXPECT_TRUE(sspi.authenticate("ntlm", "imap@localhost", {"EXAMPLE", "alice", "secret"}, server, log));
    EXPECT_FALSE(sspi.sspiNext(token, log));
}

}  // namespace
}  // namespace vantrel
