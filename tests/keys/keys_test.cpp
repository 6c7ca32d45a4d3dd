// What PublicKey and PrivateKey do not reach: the SSH writers, the signing entry, and the pieces other formats use.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/file_io.h"
#include "core/hex.h"
#include "crypto/keys/cryptoapi_blobs.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/openssh_keys.h"
#include "crypto/keys/pem_keys.h"
#include "crypto/keys/pkcs8_encryption.h"
#include "crypto/keys/putty_key.h"
#include "crypto/keys/ssh_message.h"
#include "fs/scratch_folder.h"
#include "net/ssh/ssh_fields.h"

namespace vantrel {
namespace {

// A key that stays in its "token".
struct TokenKey : ExternalKey {
    _vnPublicKey key;

    // Always answers with the bare numbers, whatever encoding was asked for. The public key the
    // token is attached to must then put them into the wanted form, which the signing test has
    // openssl check.
    std::optional<DataBuffer> signHash(ByteView digest, const SignatureOptions& how, LogBase& log) override {
        SignatureOptions raw = how;
        raw.rawNumbers = true;
        return key.signHash(digest, raw, log);
    }
    std::optional<DataBuffer> decrypt(ByteView block, const RsaEncryption& how, LogBase& log) override {
        return key.decrypt(block, how, log);
    }
};

class Keys : public ScratchFolderTest {
protected:
    // Runs a peer in the scratch folder, and gives what it printed.
    std::string run(const std::string& command) {
        // The parentheses make the redirections cover a whole pipeline, and the empty input stops
        // a tool from waiting at a prompt. A pipeline reports only the status of its last command,
        // so a failure before "| tee" shows up later, when the key does not load. Each run
        // overwrites the output of the one before.
        EXPECT_EQ(std::system(("cd '" + at("") + "' && (" + command + ") >output 2>errors </dev/null").c_str()), 0)
            << command << contentOf("errors");
        return contentOf("output");
    }

    void write(const std::string& name, std::string_view content) {
        // ASSERT leaves only this helper, not the test that called it; the failure is still
        // recorded.
        ASSERT_TRUE(writeSecretFile(at(name), asBytes(content), log));
    }

    // A failed load is reported and the test goes on with an empty key.
    _vnPublicKey load(std::string_view data, std::string_view password = {}) {
        _vnPublicKey key;
        EXPECT_TRUE(key.loadPrivateKey(asBytes(data), password, log)) << log.getText();
        return key;
    }

    // Also leaves the key in "key.pem".
    _vnPublicKey generate(const std::string& kind) {
        // Any kind not named below is taken as the name of a curve.
        std::string command = "openssl ecparam -genkey -noout -name " + kind;
        if (kind == "rsa") command = "openssl genrsa 1024";
        if (kind == "dsa") command = "openssl dsaparam -genkey -noout 1024";
        if (kind == "ed25519") command = "openssl genpkey -algorithm ed25519";
        return load(run(command + " | tee key.pem"));
    }

    // Keys are compared by this text, which holds the private numbers independent of the file
    // format each key came from.
    std::string jwkOf(const _vnPublicKey& key) { return key.toPrivKeyJwk(log).value_or("no key"); }
};

TEST_F(Keys, OpenSshReadsWhatIsWritten) {
    // The cipher name is meant to be forgiving: upper case with a leading blank, and even a name
    // that does not exist, must still give a file that ssh-keygen opens with the passphrase.
    const std::pair<std::string, std::string> cases[] = {{"ed25519", "none"},
                                                         {"ed25519", "chacha20-poly1305@openssh.com"},
                                                         {"rsa", " AES128-CBC"},
                                                         {"secp521r1", "3des-cbc"},
                                                         {"prime256v1", "unknown"}};
    for (const auto& [kind, cipher] : cases) {
        const _vnPublicKey key = generate(kind);
        std::string pem;
        appendPemBlock("OPENSSH PRIVATE KEY", toOpenSshKeyV1(key, "mine", cipher, "secret", log).value(), pem);
        std::erase(pem, '\r');
        write("id", pem);
        // Rewrites the file in place with an empty passphrase and prints the comment in quotes.
        // That is why the next line can load the key without a password.
        EXPECT_NE(run("ssh-keygen -p -P secret -N '' -f id").find("'mine'"), std::string::npos);
        EXPECT_EQ(jwkOf(load(contentOf("id"))), jwkOf(key));
        const std::string fingerprint = key.getSshFingerprint();
        // Only the part after the last blank is searched for, as ssh-keygen puts its own words
        // around the fingerprint.
        EXPECT_NE(run("ssh-keygen -l -E md5 -f id").find(fingerprint.substr(fingerprint.rfind(' ') + 1)),
                  std::string::npos)
            << kind;
    }
}

TEST_F(Keys, PuttyReadsWhatIsWritten) {
    for (const std::string kind : {"rsa", "secp521r1", "ed25519"}) {
        const _vnPublicKey key = generate(kind);
        // No password, a plain one and one outside ASCII. The empty string is turned into nullopt
        // below, which asks for an unencrypted file. The key comment holds quotes and a line feed
        // and must not break the lines of the file.
        for (const std::string password : {"", "secret", "пароль"}) {
            write("password", password);
            write("key.ppk",
                  toPuttyPrivateKey(key, "a \"b\"\nc",
                                    password.empty() ? std::nullopt : std::optional<std::string_view>(password), log)
                      .value());
            // Both passphrases are read from files, and /dev/null supplies an empty new one, so
            // the converted key loads without a password.
            run("puttygen key.ppk --old-passphrase password --new-passphrase /dev/null -O private-openssh -o id");
            EXPECT_EQ(jwkOf(load(contentOf("id"))), jwkOf(key));
        }
    }
}

// The curve goes through the code's own writer and reader, without puttygen. An empty comment is
// replaced by a generated one. A password that is present but empty is refused, unlike nullopt in
// the test above.
TEST_F(Keys, PuttyFilesKeepOtherCurves) {
    const _vnPublicKey key = generate("brainpoolP256r1");
    _vnPublicKey again;
    std::string comment;
    EXPECT_TRUE(fromPuttyPrivateKey(toPuttyPrivateKey(key, "", "pä", log).value(), "pä", again, comment, log));
    EXPECT_EQ(jwkOf(again), jwkOf(key));
    EXPECT_TRUE(comment.starts_with("ecdsa-key-2"));
    EXPECT_FALSE(toPuttyPrivateKey(key, "", "", log));
}

TEST_F(Keys, OpenSslDecryptsEveryScheme) {
    const _vnPublicKey key = generate("rsa");
    const DataBuffer der = key.toPrivKeyDer(KeyForm::Pkcs8, log).value();
    // True if openssl can decrypt the text and what it prints is the same key. The legacy provider
    // is needed for old ciphers, and naming the default one too keeps the usual algorithms
    // available.
    const auto openSslReads = [&](std::string_view data) {
        write("locked", data);
        return jwkOf(load(run("openssl pkey -provider legacy -provider default -passin pass:pä -in locked"))) ==
               jwkOf(key);
    };
    for (const PbeScheme& scheme : pbeSchemes()) {
        // Three iterations are enough, because the count is stored in the file and read back from
        // there.
        const DataBuffer locked = encapsulate(der, PbeAlgorithm::fresh(scheme, 3), {"pä"}, log).value();
        EXPECT_EQ(jwkOf(load(locked.text(), "pä")), jwkOf(key)) << scheme.oid;
        // Schemes outside this branch of identifiers, and those with MD2, are checked only by the
        // code's own reader in the line above. The condition below then skips the openssl run.
        const bool isKnownToOpenSsl = scheme.oid.starts_with("1.2.840") && scheme.hash != HashId::Md2;
        EXPECT_TRUE(!isKnownToOpenSsl || openSslReads(locked.text())) << scheme.oid;
    }
    for (const Pbes2Encryption& encryption : pbes2Encryptions()) {
        const auto algorithm = PbeAlgorithm::freshPbes2(encryption, 3, 16, pbes2Prfs()[2]);
        const DataBuffer locked = encapsulate(der, algorithm, {"pä"}, log).value();
        // OpenSSL is commonly built without RC5; the files of test_protected_keys.py judge it instead.
        if (encryption.cipher == CipherId::Rc5) {
            EXPECT_EQ(jwkOf(load(locked.text(), "pä")), jwkOf(key));
            continue;
        }
        EXPECT_TRUE(openSslReads(locked.text())) << encryption.name;
    }
    std::string pem;
    // The cipher passed in does not decide the traditional form: Aes128 is asked for, and the
    // header is expected to name DES-EDE3-CBC.
    ASSERT_TRUE(key.toPrivateKeyEncryptedPem(KeyForm::Traditional, "pä", KeyCipher::Aes128, pem, log));
    EXPECT_TRUE(pem.find("DEK-Info: DES-EDE3-CBC,") != std::string::npos && openSslReads(pem));
}

// The public half cannot sign until the token is attached. After that it can, yet it still does
// not count as a private key. Signatures go both ways: openssl verifies those of the software key
// and of the token, and the external key verifies one made by openssl.
TEST_F(Keys, SoftwareAndExternalKeysSignAlike) {
    write("data", "message");
    for (const std::string kind : {"rsa", "dsa", "secp384r1", "ed25519"}) {
        const auto token = std::make_shared<TokenKey>();
        token->key = generate(kind);
        _vnPublicKey external = token->key.publicHalf();
        EXPECT_FALSE(external.signData(asBytes("message"), {}, log));
        external.attachExternalKey(token);
        EXPECT_TRUE(external.canSign() && !external.isPrivateKey() && token->key.matchesPubKey(external, log));

        // With -rawin openssl hashes the data itself. Ed25519 signs the message as a whole, so no
        // digest may be named for it.
        const std::string peer = std::string("openssl pkeyutl -inkey key.pem -rawin -in data ") +
                                 (kind == "ed25519" ? "" : "-digest sha256");
        for (const _vnPublicKey& key : {token->key, external}) {
            write("signature", key.signData(asBytes("message"), {}, log).value().text());
            run(peer + " -verify -sigfile signature");
        }
        const std::string theirs = run(peer + " -sign");
        EXPECT_EQ(external.verifyData(asBytes(theirs), asBytes("message"), {}, log), SignatureCheck::Valid) << kind;
        // One changed letter in the message must be enough to spoil the signature.
        EXPECT_NE(external.verifyData(asBytes(theirs), asBytes("massage"), {}, log), SignatureCheck::Valid) << kind;
        // TLS 1.3 has no DSA signatures, so for such a key the answer is Unusable and not a failed
        // check.
        EXPECT_EQ(external.verifyTls13Signature(asBytes(theirs), asBytes("message"), {}, log),
                  external.isRsa() || external.isEcc() ? SignatureCheck::Valid : SignatureCheck::Unusable);
    }
}

TEST_F(Keys, RsaPssDecryptionAndStrongNameFiles) {
    const _vnPublicKey key = generate("rsa");
    write("data", "message");
    const std::string pss = run("openssl dgst -sha256 -sign key.pem -sigopt rsa_padding_mode:pss data");
    EXPECT_EQ(key.verifyTls13Signature(asBytes(pss), asBytes("message"), {.usePss = true}, log), SignatureCheck::Valid);
    EXPECT_NE(key.verifyTls13Signature(asBytes(pss), asBytes("massage"), {.usePss = true}, log), SignatureCheck::Valid);
    // With no padding option given, openssl encrypts with PKCS #1 v1.5, which the default options
    // here must match.
    EXPECT_EQ(key.decrypt(asBytes(run("openssl pkeyutl -encrypt -inkey key.pem -in data")), {}, log).value().text(),
              "message");

    run("openssl rsa -in key.pem -outform MSBLOB -out key.snk");
    EXPECT_EQ(jwkOf(load(Rsa2::snkToXml(at("key.snk"), log).value())), jwkOf(key));
    // A public strong-name file has twelve bytes in front of the key blob. The digits only fill
    // that space; the key must load whatever they say.
    run("printf 123456789012 >public.snk && openssl rsa -in key.pem -pubout -outform MSBLOB >>public.snk");
    const _vnPublicKey publicKey = load(Rsa2::snkToXml(at("public.snk"), log).value());
    EXPECT_TRUE(!publicKey.isPrivateKey() && key.matchesPubKey(publicKey, log));
    EXPECT_FALSE(generate("rsa").matchesPubKey(publicKey, log));
}

// In the PKCS #12 derivation an empty password still contributes its two-byte terminator, while a
// null one contributes nothing, so the keys differ. With the second field true, 40 letters give
// the same key as 32, so the rest is cut off; with false the full length counts.
TEST(PasswordSchemes, NullEmptyAndLongPasswordsDiffer) {
    const auto derive = [](PbePassword password) {
        return toHex(deriveKey_pfx(password, asBytes("saltsalt"), Pkcs12Purpose::Key, 2, HashId::Sha1, 24));
    };
    EXPECT_NE(derive({""}), derive({kNullPassword}));
    EXPECT_EQ(derive({std::string(40, 'a'), true}), derive({std::string(32, 'a'), true}));
    EXPECT_NE(derive({std::string(40, 'a'), false}), derive({std::string(32, 'a'), true}));
}

TEST(PemArmour, AttributeSectionsBelongToTheNextBlock) {
    LogNull log;
    const std::string section =
        "Bag Attributes\r\n    localKeyID: 01 0A\r\n    friendlyName: a: b\r\n"
        "    Microsoft Local Key set: <No Values>\r\n    1.2.3.4: FF 00\r\n";
    // Two blocks come out of this text. The one with four dashes is no block and CUT never ends,
    // so both are passed over. The first block counts although its END names another label, and
    // the blanks around its own label are trimmed. The attribute section stands before C and must
    // go to that block, not to A.
    const std::string text =
        "---- BEGIN SKIPPED ----\nAA==\n---- END SKIPPED ----\n-----BEGIN  A -----\nAQ==\n-----END B-----\n" + section +
        "subject=/CN=x:y\n-----BEGIN C-----\nName: value\n\nAg==\n-----END C-----\n-----BEGIN CUT-----\nAw==";
    const auto blocks = scanPemBlocks(text, log);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].label, "A");
    EXPECT_TRUE(blocks[0].bagAttributes.empty());
    // The header line "Name: value" and the blank line after it are not part of the data: only
    // Ag== is decoded, which is the byte 02.
    EXPECT_EQ(toHex(blocks[1].getDecodedBody()), "02");
    EXPECT_FALSE(PemCoder::loadPemSb("-----BEGIN A-----\nAQ==\n", log));

    SafeBagAttributes fromText;
    ASSERT_TRUE(fromText.setBagAttributes(blocks[1].bagAttributes, log));
    DerWriter der;
    // The attributes go from text to DER and back, and must give the same text again, with order,
    // spacing and hex digits unchanged.
    der.sequence([&] { fromText.addSafeBagAttrsToAsn(der); });
    SafeBagAttributes fromDer;
    for (const DerElement& attribute : sequenceElements(der.bytes())) fromDer.addAttribute(attribute.raw);
    std::string written;
    fromDer.exportPemBagAttributes(written, log);
    EXPECT_EQ(written, section);
    EXPECT_EQ(dnToSlashForm("CN=a, OU=b, OU=c, X=d"), "CN=a/OU=b/OU=c, X=d");
}

TEST(BagAttributes, NamedAccess) {
    LogNull log;
    SafeBagAttributes bag;
    EXPECT_TRUE(bag.setAttr("LocalKeyID", "0100", "hex", log));
    EXPECT_FALSE(bag.setAttr("localKeyId", "not hex", "hex", log));
    // The two bytes 01 00 are read as one big-endian number, 256. The refused value before it has
    // changed nothing, and the name is matched whatever its case.
    EXPECT_EQ(bag.getAttr("localKeyId"), "256");
    EXPECT_TRUE(bag.setAttr("enhancedKeyUsage", "codeSigning", "", log));
    EXPECT_TRUE(bag.setAttr("enhancedKeyUsage", "clientAuth, 1.2.3.4,serverAuth", "", log));
    // Setting the attribute a second time replaces the first value and does not add another entry.
    ASSERT_EQ(bag.others.size(), 1u);
    EXPECT_TRUE(toHex(bag.others[0]).ends_with("300F06082B0601050507030206032A0304"));
}

TEST(SshWire, LimitsAndEncodings) {
    LogNull log;
    DataBuffer out;
    for (const std::string_view magnitude : {"00007F", "0080", "0000"})
        SshMessage::pack_mpintBytes(fromHex(magnitude), out);
    // Leading zeros are dropped, so 00007F is written with length 1. One zero stays in 0080,
    // because a set top bit would make the number negative. Zero itself is a length of 0 with no
    // bytes.
    EXPECT_EQ(toHex(out), "000000017F00000002008000000000");

    out.clear();
    SshMessage::pack_string(std::string(65001, 'a'), out);
    // The binary reader takes a string this long, but parseString refuses it, gives an empty
    // result and leaves the reader marked as failed.
    EXPECT_EQ(SshReader(out).parseBinaryString(log).size(), 65001u);
    SshReader in(out);
    EXPECT_TRUE(in.parseString().empty() && !in.ok());

    // Each mode becomes one opcode byte and a four-byte value, and a zero byte ends the list. A
    // name that is not known is left out, and lower case works as well.
    const TtyMode modes[] = {{"echo", 0}, {"unknown", 5}, {"VDISCARD", 1}, {"TTY_OP_OSPEED", 2}};
    EXPECT_EQ(toHex(encodeTtyModes(modes)),
              "3500000000"
              "1200000001"
              "8100000002"
              "00");
    EXPECT_EQ(splitPipePair("|a|b|").value().second, "b");
    // Both parts must be there and not empty, and a third part is refused too.
    EXPECT_FALSE(splitPipePair("|||") || splitPipePair("|a|b|c|"));
}

}  // namespace
}  // namespace vantrel
