/*
 * Checks that EventHistorian gives its own abort answer until a sink is attached, then the sink's,
 * and that an exception thrown by the sink goes no further.
 */
#include "net/http/event_historian.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantrel {
namespace {

struct ThrowingSink : ProgressEvent {
    bool PercentDone(uint32_t percent) override { return percent == 50; }
    void ProgressInfo(Text, Text) override { throw std::runtime_error("from the sink"); }
};

TEST(EventHistorianTest, RecordsOnRequestAndLetsTheSinkAnswer) {
    EventHistorian historian;
    historian.abortAnswer = true;
    EXPECT_TRUE(historian.PercentDone(1));

    ThrowingSink sink;
    historian.sink = &sink;
    historian.records = true;
    EXPECT_FALSE(historian.AbortCheck());
    EXPECT_TRUE(historian.PercentDone(50));
    historian.ProgressInfo("name", "value");
    // AbortCheck leaves no record, and PercentDone(1) came before recording was switched on.
    EXPECT_EQ(historian.history.records(), (std::vector<StringPair>{{"PercentDone", "50"}, {"name", "value"}}));
}

}  // namespace
}  // namespace vantrel
