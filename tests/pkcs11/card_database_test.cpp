#include <gtest/gtest.h>

#include "core/log_base.h"
#include "core/logger.h"
#include "pki/card/card_database.h"
#include "pki/card/pkcs11_names.h"

namespace vantrel {
namespace {

struct Lookup {
    const char* atr;
    const char* name;
    bool readOnly;
    const char* module;  // the file name its path ends with
};

TEST(CardDatabase, FindsCardsByAtr) {
    const Lookup cases[] = {
        // Every ATR of this family maps to one record, given in any case and with a line end.
        {"3b9f958131fe9f006646530501001171df000046000055\n", "TunTrust TN Token ", false, "opensc-pkcs11.so"},
        {"3B9813400AA503010101AD1311", "National Identity Document: Belgian eID", false, "libbeidpkcs11.so.0"},
        {"3B7F960000006A444E4965200101550410039000", "National Identity Document: Spanish eID ", true,
         "opensc-pkcs11.so"},
        // The first of two records with one ATR is found.
        {"3B7D96000080318065B0830201F383009000", "Gemalto IDClassic 340", false, "opensc-pkcs11.so"},
        {"3BDF960081B1FE451F838073CC91CBF9A0000003080000100079", "USG:Executive Office of the President", true,
         "opensc-pkcs11.so"},
        {"  3BF9180000C00A31FE4553462D3443432D303181 ", "National Identity Document: Estonian eID", true,
         "onepin-opensc-pkcs11.so"},
        {"3BFD1300008131FE158073C021C057597562694B657940", "Yubico Yubikey 4 OTP+U2F+CCID", true, "libykcs11.so"},
        // This family's prefix without its marker is looked up as it stands.
        {"3B9F958131FE9F006646530551003371DF000000000061", "HyperSECU", false, "opensc-pkcs11.so"},
    };
    for (const Lookup& wanted : cases) {
        LogNull log;
        const std::optional<CardDriverInfo> found = cardDataLookupAtr(wanted.atr, log);
        ASSERT_TRUE(found) << wanted.atr;
        EXPECT_EQ(found->cardName, wanted.name);
        EXPECT_EQ(found->readOnly, wanted.readOnly) << wanted.name;
        ASSERT_EQ(found->modulePaths.size(), 1u);
        EXPECT_TRUE(found->modulePaths[0].ends_with(wanted.module)) << found->modulePaths[0];
    }
}

TEST(CardDatabase, AnUnknownCardIsNotFoundQuietly) {
    _vnLogger log;
    EXPECT_FALSE(cardDataLookupAtr("3B00", log));
    EXPECT_FALSE(cardDataLookupAtr("", log));
    EXPECT_EQ(log.getText().find("Did not"), std::string::npos);
}

TEST(Pkcs11Names, NamesResultsAndMechanisms) {
    EXPECT_EQ(ckrName(0x191), "CKR_CRYPTOKI_ALREADY_INITIALIZED");
    EXPECT_EQ(ckrName(0x202), "CKR_OPERATION_CANCEL_FAILED");
    EXPECT_EQ(ckrName(0x80000001), "");
    EXPECT_EQ(ckmName(0x1041), "CKM_ECDSA");
    EXPECT_EQ(ckmName(0), "CKM_RSA_PKCS_KEY_PAIR_GEN");
    EXPECT_EQ(ckmName(0x402D), "CKM_SALSA20_KEY_GEN");
    EXPECT_EQ(ckmName(0x80000003), "CKM_CPK_ECDSA");
    EXPECT_EQ(ckmName(0x80000001), "80000001");
    EXPECT_EQ(ckmName(0x3D6), "000003D6");
}

}  // namespace
}  // namespace vantrel
