/*
 * Runs a table of cases, each a kind and a preferred name, through the choice of a smart card
 * provider from one installed list, then checks which names count as smart card providers.
 */
#include "pki/store/card_providers.h"

#include <gtest/gtest.h>

#include "core/log_base.h"

namespace vantrel {
namespace {

TEST(CardProviders, ChoosesByNameThenVendorThenStandard) {
    constexpr std::string_view kInstalled[] = {"YubiHSM Key Storage Provider", "eToken Base Cryptographic Provider",
                                               "Gemalto One", "Gemalto Two", "SAFENET Provider"};
    // Without a preference the kind alone decides: the second installed name for Cng, the first
    // for Legacy. Case and outer spaces of a preference do not matter. One that yields no
    // installed provider ends in the Microsoft default of its kind, as yubikey does for Cng and
    // safenet for Legacy.
    const struct {
        ProviderKind kind;
        std::string_view preferred;
        std::string_view chosen;
    } cases[] = {
        {ProviderKind::Cng, "", "eToken Base Cryptographic Provider"},
        {ProviderKind::Legacy, "", "YubiHSM Key Storage Provider"},
        {ProviderKind::Cng, " GEMALTO ", "Gemalto Two"},
        {ProviderKind::Legacy, "gemalto one", "Gemalto One"},
        {ProviderKind::Legacy, "yubikey", "YubiHSM Key Storage Provider"},
        {ProviderKind::Cng, "yubikey", "Microsoft Smart Card Key Storage Provider"},
        {ProviderKind::Legacy, "safenet", "Microsoft Base Smart Card Crypto Provider"},
    };
    LogNull log;
    for (const auto& [kind, preferred, chosen] : cases) {
        EXPECT_EQ(chooseSmartcardProvider(kind, preferred, kInstalled, log), chosen) << preferred;
    }
    EXPECT_TRUE(isSmartCardProviderName(kInstalled[0]));
    EXPECT_FALSE(isSmartCardProviderName("Microsoft Software Key Storage Provider"));
}

}  // namespace
}  // namespace vantrel
