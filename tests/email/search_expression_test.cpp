// Search expressions, evaluated over a table of terms: there is no way to them from Python but through a mail server.
#include <gtest/gtest.h>

#include <map>

#include "core/log_base.h"
#include "mail/email/search_expression.h"

namespace vantrel {
namespace {

// The fixed table of values that the expressions under test draw their words from.
class Terms final : public ExpressionTermSource {
public:
    // The value is appended to out, and an unknown name leaves out as it was, so an absent term
    // reads as an empty value.
    void getTermValue(std::string_view name, std::string& out) const override {
        if (const auto found = values.find(std::string(name)); found != values.end()) out += found->second;
    }
    std::map<std::string, std::string> values = {
        {"subject", "hello world"}, {"invoice", "x"}, {"count", " -3"}, {"zero", "0"}, {"body", "the walked body"}};
};

// Parses and evaluates one expression against a fresh table, so the cases cannot affect each
// other.
bool passes(std::string_view text) {
    LogNull log;
    _vnExpression expression(text);
    return expression.evaluate(Terms(), log);
}

TEST(SearchExpression, ComparesTermsWithoutRegardToCase) {
    EXPECT_TRUE(passes(R"(subject = "HELLO WORLD")"));
    EXPECT_TRUE(passes(R"(subject like "*WORLD")"));
    // The question mark is no wildcard for "like"; the star is.
    EXPECT_FALSE(passes(R"(subject like "h?llo*")"));
    EXPECT_FALSE(passes("subject like invoice"));
    EXPECT_TRUE(passes(R"(body contains "WALKED")"));
    // The comparison is by text, not by number: '1' sorts before '9'.
    EXPECT_TRUE(passes(R"("10" < "9")"));
    // This fixes the direction of the case folding: '_' is 0x5F, above 'A' (0x41) but below 'a'
    // (0x61), so it holds when letters are compared in lower case.
    EXPECT_TRUE(passes(R"("_" < "A")"));
    EXPECT_TRUE(passes(R"(subject != "other" and subject <> "x")"));
}

TEST(SearchExpression, HasNoPrecedenceAndBalancesParentheses) {
    // The outer parenthesis is never closed, and the expression is still evaluated.
    EXPECT_TRUE(passes(R"((subject = "hello world" or "x" = "x")"));
    EXPECT_FALSE(passes(R"((subject = "hello world" or zero)"));
    EXPECT_FALSE(passes(R"(not subject = "hello world")"));
    EXPECT_FALSE(passes(R"(not (subject = "hello world"))"));
    EXPECT_TRUE(passes(R"(not (subject = "other"))"));
    EXPECT_TRUE(passes(R"(subject = "hello world" or zero)"));
    // A parenthesis inside a quoted string is text and does not count towards the balance.
    EXPECT_TRUE(passes(R"("a (b" = "a (b")"));
    EXPECT_TRUE(passes("notify"));  // not, then a term "ify" that is absent
}

TEST(SearchExpression, ABareWordIsTrueWhenItsValueIs) {
    EXPECT_TRUE(passes("subject"));
    // The value is " -3": a leading space and a sign do not stop it from counting as true.
    EXPECT_TRUE(passes("count"));
    EXPECT_FALSE(passes("zero"));
    EXPECT_FALSE(passes("absent"));
    EXPECT_FALSE(passes(""));
    // A quoted literal standing alone is false, although it is not empty.
    EXPECT_FALSE(passes(R"("quoted")"));
}

}  // namespace
}  // namespace vantrel
