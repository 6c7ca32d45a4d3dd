/*
 * Checks how the PC/SC helpers turn numbers into names and words into numbers. Results, reader
 * states and card states become text; attribute names and connection keywords become values. The
 * cases probe the edges: codes without a name, bits that must be ignored and text that nearly
 * matches.
 */
#include "pki/card/pcsc_names.h"

#include <gtest/gtest.h>

#include "core/logger.h"
#include "pki/card/pcsc_context.h"

namespace vantrel {
namespace {

TEST(PcscNames, NamesResults) {
    const struct {
        uint32_t result;
        std::string_view name;
    } cases[] = {
        {0, "SCARD_S_SUCCESS"},
        {0x80100001, "SCARD_F_INTERNAL_ERROR"},
        {0x8010000A, "SCARD_E_TIMEOUT"},
        {0x8010001F, "SCARD_E_UNSUPPORTED_FEATURE"},
        {0x80100034, "SCARD_E_READ_ONLY_CARD"},
        {0x80100035, "0035"},
        {0x80100065, "SCARD_W_UNSUPPORTED_CARD"},
        {0x80100072, "SCARD_W_CACHE_ITEM_TOO_BIG"},
        {0x80100073, "0073"},
        {6, "0006"},
    };
    // A code without a name is shown as its low 16 bits in four hex digits, so 0x80100035 gives
    // 0035 and 6 gives 0006.
    for (const auto& [result, name] : cases) EXPECT_EQ(pcscResultName(result), name) << std::hex << result;
}

TEST(PcscNames, ExplainsCommonFailures) {
    _vnLogger log;
    // The service's results are longs here; only the low 32 bits count.
    logScardError(static_cast<pcsc::Result>(0x80100017), log);
    EXPECT_NE(log.getText().find("PcscErrorCode: 0x80100017"), std::string::npos);
    EXPECT_NE(log.getText().find("The reader has been removed(SCARD_E_READER_UNAVAILABLE)"), std::string::npos);

    _vnLogger timeout;
    // A code sign-extended to 64 bits, as a negative long holds it. The log must show the low half
    // alone, and a timeout gets its number but no name.
    logScardError(static_cast<pcsc::Result>(0xFFFFFFFF8010000A), timeout);
    EXPECT_NE(timeout.getText().find("PcscErrorCode: 0x8010000a"), std::string::npos);
    EXPECT_EQ(timeout.getText().find("SCARD_E_TIMEOUT"), std::string::npos);
}

TEST(PcscNames, NamesStates) {
    EXPECT_EQ(readerStateNames(pcsc::state::unaware), "unaware");
    // Neither `changed` nor the bit above the low 16 has a name here, so the text falls back to
    // `unaware`.
    EXPECT_EQ(readerStateNames(pcsc::state::changed | 0x10000), "unaware");
    EXPECT_EQ(readerStateNames(pcsc::state::present | pcsc::state::inUse | pcsc::state::changed), "present,inuse");
    EXPECT_EQ(readerStateNames(pcsc::state::atrMatch | pcsc::state::ignore | pcsc::state::mute),
              "ignore,mute,atrMatch");

    using namespace pcsc::card;
    // Several bits may be set and the furthest state wins: negotiable over powered and present,
    // and below, present over absent.
    EXPECT_EQ(pcsc::cardStateName(present | powered | negotiable, 0), "negotiable");
    EXPECT_EQ(pcsc::cardStateName(present | powered, pcsc::protocol::t1), "specific");
    EXPECT_EQ(pcsc::cardStateName(unknown | absent | present, 0), "present");
    EXPECT_EQ(pcsc::cardStateName(absent, 0), "absent");
    EXPECT_EQ(pcsc::cardStateName(unknown, 0), "0001");
}

TEST(PcscNames, FindsAttributesInAnyText) {
    EXPECT_EQ(pcsc::attributeIdOf("SCARD_ATTR_ATR_STRING"), 0x90303u);
    EXPECT_EQ(pcsc::attributeIdOf("vendor_name"), 0x10100u);
    EXPECT_EQ(pcsc::attributeIdOf("VENDOR_IFD_SERIAL_NO"), 0x10103u);
    // The first entry whose name the text contains wins: CURRENT_D is inside CURRENT_DATA.
    EXPECT_EQ(pcsc::attributeIdOf("CURRENT_DATA"), 0x80204u);
    // The text must contain an entry's whole name; a fragment of one finds nothing.
    EXPECT_EQ(pcsc::attributeIdOf("ATR"), std::nullopt);
}

TEST(PcscNames, ReadsKeywords) {
    EXPECT_EQ(pcsc::preferredProtocolsOf("t1"), pcsc::protocol::t1);
    // Case is ignored but spaces are not: ` T1` matches no keyword and gets both protocols, just
    // as ` direct` below falls back to shared.
    EXPECT_EQ(pcsc::preferredProtocolsOf(" T1"), pcsc::protocol::t0 | pcsc::protocol::t1);
    EXPECT_EQ(pcsc::preferredProtocolsOf("0"), 0u);
    EXPECT_EQ(pcsc::preferredProtocolsOf("RAW"), pcsc::protocol::raw);
    EXPECT_EQ(pcsc::shareModeOf("Exclusive"), pcsc::share::exclusive);
    EXPECT_EQ(pcsc::shareModeOf(" direct"), pcsc::share::shared);
    EXPECT_EQ(pcsc::dispositionOf("UNPOWER"), pcsc::disposition::unpower);
    // The same text gives `leave` here and `reset` as an initialization, so the two calls are not
    // interchangeable.
    EXPECT_EQ(pcsc::dispositionOf("reset now"), pcsc::disposition::leave);
    EXPECT_EQ(pcsc::initializationOf("reset now"), pcsc::disposition::reset);
    EXPECT_EQ(pcsc::sendProtocolOf(""), pcsc::protocol::t0);
    EXPECT_EQ(pcsc::scopeOf("system"), pcsc::scope::system);
    EXPECT_EQ(pcsc::scopeOf("other"), pcsc::scope::user);
}

}  // namespace
}  // namespace vantrel
