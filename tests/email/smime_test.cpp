// The protected forms that the mail sender builds from an e-mail, which no Email method returns; the openssl program
// verifies and decrypts them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/file_io.h"
#include "core/progress_monitor.h"
#include "mail/email/email_loader.h"
#include "mail/email/email_smime.h"
#include "mail/email/email_writer.h"
#include "pki/pkcs/cades.h"
#include "pki/store/system_stores.h"
#include "pki/x509/system_certs.h"

namespace vantrel {
namespace {

// The text stops after the headers of the attachment; SetUp adds its base64 body and the closing
// boundary. The 'e' after \x9F is written as \x65 because a plain e would be read as one more
// digit of the hex escape. There is a VNX- field at the top and another inside a part, so that the
// tests can tell at which levels such fields are dropped.
constexpr std::string_view kMessage =
    "From: Ann <ann@example.com>\r\nTo: bob@example.org\r\nSubject: signed\r\nVNX-Internal: 1\r\n"
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\nVNX-Part: 1\r\n\r\n"
    "Gr\xC3\xBC\xC3\x9F\x65 line one\r\n.line starting with a dot\r\n"
    "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=a.bin\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\n";

// Gives each test a parsed message, a certificate with its private key, and a folder in which the
// openssl program exchanges files with the code under test.
class Smime : public testing::Test {
protected:
    // The steps depend on each other: the folder must exist before openssl writes the key and the
    // certificate there, and both are loaded before a test can sign or decrypt.
    void SetUp() override {
        ASSERT_TRUE(mkdtemp(folder_.data()));
        // The certificate is self-signed, and its e-mail address equals the From address of
        // kMessage, which is what the lookup of the signer relies on.
        openssl(
            "req -x509 -newkey rsa:2048 -nodes -subj /CN=Ann/emailAddress=ann@example.com -keyout key.pem "
            "-out cert.pem");
        cert = Certificate::createFromBinary(read("cert.pem"), nullptr, log);
        ASSERT_TRUE(cert && cert->setPrivateKeyPem(read("key.pem").text(), log));
        common = std::make_shared<EmailCommon>();
        // 57 bytes make one whole base64 line, the length that once added an empty line to the signed text.
        std::string text =
            std::string(kMessage) + "MDEyMzQ1Njc4OTAxMjM0NTY3ODkwMTIzNDU2Nzg5MDEyMzQ1Njc4OTAxMjM0NTY3\r\n--b--\r\n";
        source = createFromMimeText(common, text, false, {.unwrap = false}, log);
        ASSERT_TRUE(source);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Runs in the test's folder, so file names in the arguments are relative to it. The result is
    // 0 when the program succeeds. Each call overwrites out.txt, so its text has to be read before
    // the next call.
    int openssl(const std::string& arguments) {
        return std::system(("cd " + folder_ + " && openssl " + arguments + " >out.txt 2>&1").c_str());
    }
    void write(const std::string& name, ByteView bytes) {
        EXPECT_TRUE(writeFileUtf8(folder_ + "/" + name, bytes, log));
    }
    // A failed load is reported but does not stop the test; the caller then goes on with what was
    // loaded.
    DataBuffer read(const std::string& name) {
        DataBuffer bytes;
        EXPECT_TRUE(loadFileUtf8(folder_ + "/" + name, bytes, log));
        return bytes;
    }
    // Turns a tree into the text that would be sent, dropping header fields that begin with VNX-.
    std::string written(Email2& tree) {
        std::string mime;
        EXPECT_TRUE(assembleMimeBody(tree, mime, {.dropPrefix = "VNX-"}, log));
        return mime;
    }
    SmimeSigning signing(std::string_view name) {
        return {.cades = cades, .attachFilename = name, .certs = *finder, .progress = progress};
    }

    LogNull log;
    ProgressMonitor progress;
    // Ann's certificate is not added here; a test that wants it found by address adds it itself.
    Ref<SystemCerts> finder = makeRef<SystemCerts>(SystemStores::searches());
    Ref<Certificate> cert;
    _clsCades cades;
    EmailCommonPtr common;
    Email2Ptr source;

private:
    // mkdtemp overwrites the six X characters in place with a unique suffix, so the string holds
    // the real folder name from SetUp on.
    std::string folder_ = std::filesystem::temp_directory_path() / "smime-XXXXXX";
};

TEST_F(Smime, AClearSignedMessageVerifiesAndCarriesTheBytesThatWereSigned) {
    // The tree shares this object, so naming the signer here spares the search by address.
    common->signingCert = cert;
    Email2Ptr signedTree = createMultipartSigned(*source, signing("smime.p7s"), log);
    ASSERT_TRUE(signedTree);
    std::string mime = written(*signedTree);
    write("signed.eml", asBytes(mime));
    // Here -noverify leaves out the check of the signer's certificate, which no authority has
    // issued; the signature over the content is still checked.
    EXPECT_EQ(openssl("cms -verify -noverify -in signed.eml -out content.txt"), 0) << read("out.txt").text();
    const std::string content(read("content.txt").text());
    EXPECT_NE(content.find("line one"), std::string::npos);
    EXPECT_EQ(mime.find("VNX-"), std::string::npos) << "internal fields stay out at every level";
    EXPECT_NE(mime.find("X-MS-Has-Attach: yes"), std::string::npos);
    EXPECT_NE(mime.find("micalg=sha1"), std::string::npos);

    // One letter changes case while the length and structure stay the same, so only the signature
    // can reveal the difference.
    mime[mime.find("line one")] = 'L';
    write("changed.eml", asBytes(mime));
    EXPECT_NE(openssl("cms -verify -noverify -in changed.eml"), 0);
}

TEST_F(Smime, AnOpaqueSignedMessageFindsItsSignerByTheFromAddress) {
    // No signer is set in common, so the certificate has to come from the finder.
    ASSERT_TRUE(finder->addCertificate(cert, log));
    Email2Ptr signedTree = createSignedData(*source, signing("smime.p7m"), log);
    ASSERT_TRUE(signedTree);
    // The lookup leaves its result in common, as the very object that was added.
    EXPECT_EQ(common->signingCert.get(), cert.get());
    write("opaque.eml", asBytes(written(*signedTree)));
    EXPECT_EQ(openssl("cms -verify -noverify -in opaque.eml -out content.txt"), 0) << read("out.txt").text();
    EXPECT_NE(read("content.txt").text().find("VNX-Part"), std::string_view::npos) << "sub-parts keep their fields";
}

TEST_F(Smime, AnEncryptedMessageOpensWithTheRecipientsKey) {
    // Neither encryptCerts nor the finder has been given a certificate for the recipient, so
    // nothing is built.
    Email2Ptr none = createPkcs7Mime(*source, {.certs = *finder}, log);
    EXPECT_FALSE(none) << "bob has no certificate";
    // A certificate listed here is used as it is: it belongs to Ann although the message goes to
    // bob, and her key opens the result.
    common->encryptCerts.push_back(cert);
    Email2Ptr encrypted = createPkcs7Mime(*source, {.attachFilename = "smime.p7m", .certs = *finder}, log);
    ASSERT_TRUE(encrypted);
    write("encrypted.eml", asBytes(written(*encrypted)));
    EXPECT_EQ(openssl("cms -decrypt -recip cert.pem -inkey key.pem -in encrypted.eml -out content.txt"), 0)
        << read("out.txt").text();
    EXPECT_NE(read("content.txt").text().find("line one"), std::string_view::npos);
    // The Subject field is not part of the encrypted content.
    EXPECT_EQ(read("content.txt").text().find("Subject:"), std::string_view::npos);
}

}  // namespace
}  // namespace vantrel
