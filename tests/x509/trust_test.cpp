/*
 * Checks certificate trust against the list of active roots, then certificate lookup, pin sets and
 * the text and JSON forms of names. The active list is shared by the whole process: activate()
 * replaces it, verification and chain building consult it, and the fixture clears it when a test
 * ends. Having no list active differs from having an empty one, so the order of activate() and the
 * checks within a test matters.
 */
#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/hex.h"
#include "pki/store/system_stores.h"
#include "pki/x509/cert_chain.h"
#include "pki/x509/cert_summary.h"
#include "pki/x509/cert_verification.h"
#include "pki/x509/trusted_roots.h"
#include "x509/samples.h"

namespace vantrel {
namespace {

class Trust : public testing::Test {
protected:
    // The active roots outlive the fixture object, so without this call the next test would start
    // with the roots of the last one.
    ~Trust() override { trustedRootsDeactivate(); }

    static void activate(const CertList& roots) {
        TrustedRootList list;
        for (const auto& one : roots) list.add(*one);
        trustedRootsActivate(std::move(list));
    }

    LogNull log;
    const Ref<Certificate> root = samples::load(samples::kRoot);
    const Ref<Certificate> impostor = samples::load(samples::kImpostor);
    const Ref<Certificate> leaf = samples::load(samples::kLeaf);
    const Ref<SystemCerts> finder = makeRef<SystemCerts>(SystemStores::searches());
};

// With no list active, the default form accepts a self-signed root and the strict form refuses it.
// Once a list is active, even an empty one, the default form refuses unknown roots too.
TEST_F(Trust, OnlyTheStrictFormRefusesAnUnknownRoot) {
    EXPECT_TRUE(verifyX509CertSignature(*root, nullptr, SystemStores::rootStores(), log));
    EXPECT_FALSE(verifyX509CertSignature(*root, nullptr, SystemStores::rootStores(), log, RootTrust::Strict));
    activate({});
    EXPECT_FALSE(verifyX509CertSignature(*root, nullptr, SystemStores::rootStores(), log));
}

TEST_F(Trust, ARootsNameProvesNothing) {
    activate({root});
    EXPECT_TRUE(verifyX509CertSignature(*root, nullptr, SystemStores::rootStores(), log, RootTrust::Strict) &&
                isRootTrusted({root}, log));
    // The impostor has the active root's name and a valid signature by its own key, so a
    // comparison by name alone would accept it. The || makes both checks have to refuse.
    EXPECT_FALSE(verifyX509CertSignature(*impostor, nullptr, SystemStores::rootStores(), log) ||
                 isRootTrusted({impostor}, log));
    // Roots of one name are each trusted once added, by their keys.
    activate({root, impostor});
    EXPECT_TRUE(verifyX509CertSignature(*impostor, nullptr, SystemStores::rootStores(), log, RootTrust::Strict) &&
                isRootTrusted({impostor}, log));
}

TEST_F(Trust, AChainEndsInAnActiveRoot) {
    // Just the leaf goes into the finder, so the root that ends the chain below must come from the
    // active list.
    finder->addCertificate(leaf, log);
    CertList chain;
    EXPECT_EQ(buildCertChain(leaf, *finder, {}, chain, log), ChainEnd::MissingIssuer);
    activate({root});
    // Drops whatever the first attempt left, so that the comparison with {leaf} sees this build
    // alone.
    chain.clear();
    EXPECT_EQ(buildCertChain(leaf, *finder, {.includeRoot = false}, chain, log), ChainEnd::Root);
    EXPECT_EQ(chain, CertList{leaf});
    // An issuer of the right name is found now, but its key did not sign the leaf. That gives
    // Failed, where no issuer at all gives MissingIssuer.
    activate({impostor});
    EXPECT_EQ(buildCertChain(leaf, *finder, {}, chain, log), ChainEnd::Failed);
}

TEST_F(Trust, TheFinderKeepsTheKeyWhateverCopiesFollow) {
    const Ref<Certificate> withKey = samples::load(samples::kLeaf);
    ASSERT_TRUE(withKey->setPrivateKeyFromDer(decodeBase64(samples::kLeafKey), log));
    // The copy with the key stands between two without, so the key has to survive both an earlier
    // and a later copy.
    ASSERT_TRUE(finder->addCertificates({leaf, withKey, samples::load(samples::kLeaf)}, log));
    // The serial 00C5 is found as "c5", so neither case nor leading zeros count. The issuer may be
    // given by its common name or, as in the next line, by its full name.
    EXPECT_EQ(finder->findPrivateKey("c5", "Root", "", log), leaf);
    EXPECT_EQ(finder->findCertificate("00C5", "", "C=US, CN=Root", log), leaf);
    EXPECT_EQ(finder->findByEmailAddr("ann@EXAMPLE.com", log), leaf);
    EXPECT_TRUE(finder->findPrivateKeyBySubjectKeyId(leaf->getSubjectKeyId(), log));
    EXPECT_FALSE(finder->findCertificate("C5", "Other", "", log) || finder->findByEmailAddr("", log));
}

TEST_F(Trust, PinSets) {
    const std::string pin(samples::kLeafPin);
    // A pin set is a hash name, an encoding and then the pins. One matching pin is enough, so the
    // wrong AAAA in front does no harm; with no pins nothing matches.
    EXPECT_TRUE(leaf->matchesPinSet("sha256, base64, AAAA, " + pin, log));
    EXPECT_TRUE(leaf->matchesPinSet("SHA-256,hex," + toHexLower(decodeBase64(pin)), log));
    EXPECT_FALSE(leaf->matchesPinSet("sha256, base64", log) || root->matchesPinSet("sha256, base64, " + pin, log));
}

TEST(Names, TextFormsAndBack) {
    LogNull log;
    const std::string text = R"(CN="a, b", XX=dropped, C=US, E=a@b)";
    const DataBuffer der = DistinguishedName::dnStringToDer(text, log);
    EXPECT_EQ(dnToText(der, {}, log), R"(CN="a, b", C=US, E=a@b)");
    // The value after # is the DER in hex: 16 is the IA5String tag, 03 the length, and 61 40 62
    // spell a@b.
    EXPECT_EQ(dnToText(der, {.reverse = true, .oidForm = DnOidForm::Prefixed}, log),
              R"(OID.1.2.840.113549.1.9.1=#1603614062, C=US, CN="a, b")");
    EXPECT_EQ(DistinguishedName::stripDnTags(dnToText(der, {}, log)), dnToTagFreeText(der));
    EXPECT_EQ(DistinguishedName::dnToShortDnText(text), "CN=a, b,C=US");
}

TEST(Names, DescriptiveJson) {
    LogNull log;
    std::string members;
    appendDescriptiveJson(*samples::load(samples::kLeaf), members, log);
    // The start and the end are compared separately, leaving out the part between them. The order
    // is part of the check: the names list their parts in reverse, so C=US, CN=Root gives CN
    // first.
    EXPECT_TRUE(members.starts_with(R"("serial":"00C5","validFrom":"20)"));
    EXPECT_TRUE(members.ends_with(R"("expired":false,"subject": {"E":"Ann@Example.com","CN":"Leaf"}, )"
                                  R"("issuer": {"CN":"Root","C":"US"},"san":"Ann@Example.com","keyType":"ECDSA",)"
                                  R"("keySize":"256")"))
        << members;
}

}  // namespace
}  // namespace vantrel
