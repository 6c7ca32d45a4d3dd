// The parts of CMS that take a collaborator which Python cannot supply, with the openssl program as the peer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/file_io.h"
#include "core/progress_monitor.h"
#include "crypto/hash/hash.h"
#include "pki/pkcs/cms_signing.h"
#include "pki/pkcs/pkcs7.h"
#include "pki/pkcs/timestamp.h"
#include "pki/store/system_stores.h"

namespace vantrel {
namespace {

const ByteView kContent = asBytes("some content");

// Gives each test a fresh folder with a self-signed certificate and its key, which serve as
// signer, recipient and time-stamp authority. The openssl program has to be on the path. A failed
// assertion in SetUp skips the test body, and TearDown still removes the folder.
class Cms : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the XXXXXX in folder_ itself, so the paths built later name the real
        // folder.
        ASSERT_TRUE(mkdtemp(folder_.data()));
        // openssl signs time stamps only with a certificate whose extended key usage is
        // timeStamping and critical; -nodes leaves the key readable without a password.
        openssl(
            "req -x509 -newkey rsa:2048 -nodes -subj /CN=Test -addext extendedKeyUsage=critical,timeStamping "
            "-keyout key.pem -out cert.pem");
        // Just sha256 and sha384 are accepted in requests, so a sha512 request gets a rejection,
        // which the status test relies on.
        write("tsa.cnf", asBytes("[tsa]\ndefault_tsa = test\n[test]\nserial = serial\ndefault_policy = 1.2.3\n"
                                 "digests = sha256, sha384\nsigner_digest = sha256\n"));
        cert = Certificate::createFromBinary(read("cert.pem"), nullptr, log);
        ASSERT_TRUE(cert && cert->setPrivateKeyPem(read("key.pem").text(), log));
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The arguments pass through a shell as they stand, with relative names resolved in the test's
    // folder. Output is discarded, so a failure shows only the arguments.
    void openssl(const std::string& arguments) {
        EXPECT_EQ(std::system(("cd " + folder_ + " && openssl " + arguments + " >/dev/null 2>&1").c_str()), 0)
            << arguments;
    }
    void write(const std::string& name, ByteView bytes) {
        EXPECT_TRUE(writeFileUtf8(folder_ + "/" + name, bytes, log));
    }
    DataBuffer read(const std::string& name) {
        DataBuffer bytes;
        EXPECT_TRUE(loadFileUtf8(folder_ + "/" + name, bytes, log));
        return bytes;
    }
    // Leaves the reply in the folder, where the time-stamp test picks it up again to replay it.
    DataBuffer stamp(ByteView request) {
        write("request", request);
        openssl("ts -reply -config tsa.cnf -queryfile request -signer cert.pem -inkey key.pem -out reply");
        return read("reply");
    }

    LogNull log;
    ProgressMonitor progress;
    Ref<SystemCerts> finder = makeRef<SystemCerts>(SystemStores::searches());
    Ref<Certificate> cert;
    _clsCades cades;

private:
    std::string folder_ = std::filesystem::temp_directory_path() / "cms-XXXXXX";
};

// Plays the authority's web server and notes the login it was given. answer must be set before the
// first post, since calling an empty std::function throws.
struct Authority final : HttpFetcher {
    std::function<DataBuffer(ByteView)> answer;
    std::string credentials;

    std::optional<Response> get(const Request&, ProgressMonitor&, LogBase&) override { return std::nullopt; }
    std::optional<Response> post(const Request& request, ProgressMonitor&, LogBase&) override {
        credentials = std::string(request.login) + ":" + std::string(request.password);
        return Response{200, answer(request.body)};
    }
};

// Keeps its private half to itself, as a card does.
struct Card final : ExternalKey {
    _vnPublicKey key;

    // Refuses PSS, in line with supportsPss, so a caller has to ask for the other RSA padding.
    std::optional<DataBuffer> signHash(ByteView digest, const SignatureOptions& how, LogBase& log) override {
        return how.usePss ? std::nullopt : key.signHash(digest, how, log);
    }
    std::optional<DataBuffer> decrypt(ByteView block, const RsaEncryption& how, LogBase& log) override {
        return key.decrypt(block, how, log);
    }
    bool supportsPss() const override { return false; }
};

TEST_F(Cms, TakesOnlyTheTimeStampThatWasAskedFor) {
    const auto authority = std::make_shared<Authority>();
    cades.tsaHttp = authority;
    cades.put_CmsOptions(R"({"ValidateTimestampTokens": true})");
    // options is spliced in as the last members of the inner object, so it needs commas between
    // its members and none at the end.
    const auto sign = [&](std::string_view options, ByteView content) {
        cades.SigningAttributes = R"({"timestampToken": {"enabled": true, "tsaUrl": "u", "requestTsaCert": true, )";
        cades.SigningAttributes.append(options).append("}}");
        return createPkcs7Signature(content, CmsContent::Detached, {cert}, {cades, *finder, progress}, log);
    };
    constexpr std::string_view kWithNonce = R"("addNonce": true, "tsaUsername": "me", "tsaPassword": "pw")";

    authority->answer = [&](ByteView request) { return stamp(request); };
    const auto signature = sign(kWithNonce, kContent);
    Pkcs7 message;
    ASSERT_TRUE(signature && message.loadPkcs7Der(*signature, {.sysCerts = finder.get()}, log));
    EXPECT_TRUE(message.verifyDetachedSignature(kContent, cades, *finder, log));
    EXPECT_EQ(message.signedData()->timestampCerts().value_or(CertList()).size(), 1U);
    EXPECT_EQ(authority->credentials, "me:pw");

    // Without signed attributes the same content has the same RSA signature, so that only the nonce differs.
    authority->answer = [reply = read("reply")](ByteView) { return reply; };
    // The replayed reply still carries the nonce and the hash of the first request. A request
    // without a nonce can take it, one with a new nonce cannot, and other content fails on the
    // hash.
    EXPECT_TRUE(sign(R"("addNonce": false)", kContent));
    EXPECT_FALSE(sign(kWithNonce, kContent));
    EXPECT_FALSE(sign(R"("addNonce": false)", asBytes("other content")));
}

TEST_F(Cms, TellsTheStatusOfATimeStampReply) {
    const auto statusFor = [&](std::string_view hashName, bool requestTsaCert) {
        const DigestValue hash = _vnHash::hashBytes(kContent, _vnHash::hashId(hashName));
        const auto request = createTimestampRequest({hashName, hash, " 1.2.3 ", true, requestTsaCert}, log);
        DataBuffer token;
        return verifyTimestampReply(stamp(request.value()), {*finder}, token, log);
    };
    // sha512 is not in tsa.cnf, so the authority answers with status 2, rejection. Without
    // requestTsaCert the token lacks the certificate, and finder was not given it either, so a
    // granted token stays unverified.
    EXPECT_EQ(statusFor("sha512", true), 2);
    EXPECT_EQ(statusFor("sha384", false), kTimestampNotVerified);
    EXPECT_EQ(statusFor("sha384", true), 0);
    DataBuffer token;
    EXPECT_EQ(verifyTimestampReply(asBytes("<html>"), {*finder}, token, log), kTimestampUnreadable);
}

TEST_F(Cms, SignsAndDecryptsWithAnExternalKey) {
    const auto card = std::make_shared<Card>();
    card->key = *cert->privateKey();
    // finder must hold the certificate, since unEnvelopeEncrypted is handed no key and has to find
    // the recipient there.
    ASSERT_TRUE(cert->setExternalKey(card, log) && finder->addCertificate(cert, log));

    const CmsSigning how{cades, *finder, progress, HashId::Sha256, true};
    write("signed", createPkcs7Signature(kContent, CmsContent::Attached, {cert}, how, log).value());
    // -noverify skips the chain, as the certificate is self-signed, but the signature itself is
    // still checked.
    openssl("cms -verify -noverify -inform DER -in signed");

    const DataBuffer envelope = createPkcs7Enveloped(kContent, {cert}, {}, log).value();
    Pkcs7 message;
    DataBuffer content;
    ASSERT_TRUE(message.loadPkcs7Der(envelope, {}, log) && message.unEnvelopeEncrypted(*finder, content, log));
    EXPECT_EQ(content.text(), asText(kContent));
}

TEST_F(Cms, PasswordEncryptedDataOpensAgain) {
    for (const PbeScheme& scheme : pbeSchemes()) {
        const auto der =
            Pkcs7_EncryptedData::buildEncryptedData({"secret"}, PbeAlgorithm::fresh(scheme, 3), kContent, log);
        // Schemes of other families must give no value and end their round here; the rest must
        // open with the same password.
        ASSERT_EQ(der.has_value(), scheme.family == PbeFamily::Pkcs12 || scheme.family == PbeFamily::Pbes2);
        if (!der) continue;
        Pkcs7 message;
        ASSERT_TRUE(message.loadPkcs7Der(*der, {.password = {"secret"}}, log)) << scheme.oid;
        EXPECT_EQ(asText(message.getData(log)), asText(kContent)) << scheme.oid;
    }
}

}  // namespace
}  // namespace vantrel
