/*
 * Derives a master secret in the classic and in the extended way from equal inputs, and expects 48
 * bytes from both in each version tried.
 */
#include <gtest/gtest.h>

#include "net/tls/cipher_suites.h"
#include "net/tls/key_derivation.h"

namespace vantrel::tls {
namespace {

TEST(LegacyKeySchedule, ExtendedMasterSecretOnlyFromTls10) {
    const DataBuffer premaster(asBytes("0123456789abcdef0123456789abcdef0123456789abcdef"));
    const ByteView transcript = premaster.view().first(20);
    for (const Version version : {Version::Ssl30, Version::Tls10, Version::Tls12}) {
        LegacyKeySchedule classic{version, cipherSuiteRow(0x002F)};
        classic.clientRandom.fill(1);
        classic.serverRandom.fill(2);
        // Copied after the randoms are set, so the two schedules differ only in the derivation
        // called on them.
        LegacyKeySchedule extended = classic;
        classic.computeMasterSecret(premaster);
        extended.computeExtendedMasterSecret(premaster, transcript);
        EXPECT_EQ(classic.masterSecret.size(), 48u);
        EXPECT_EQ(extended.masterSecret.size(), 48u);
        // Under SSL 3.0 the extended call must give the classic secret; from TLS 1.0 on, mixing in
        // the transcript must change it.
        EXPECT_EQ(classic.masterSecret == extended.masterSecret, version == Version::Ssl30);
    }
}

}  // namespace
}  // namespace vantrel::tls
