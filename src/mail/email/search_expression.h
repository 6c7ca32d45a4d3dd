// Search expressions over the fields of an e-mail, such as: subject like "*invoice*" and not body contains "paid".
// There is no precedence: the evaluator reduces its stack as soon as a pattern fits, from left to right.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

class Email2;
class LogBase;

/// Supplies the value of each term that an expression names.
class ExpressionTermSource {
public:
    virtual ~ExpressionTermSource() = default;
    /// Appends the value of the term; nothing for an unknown one.
    virtual void getTermValue(std::string_view name, std::string& out) const;
};

/// The terms of an e-mail: "body" is its main body, any other name the value of its first header field of that name.
class EmailTerms final : public ExpressionTermSource {
public:
    explicit EmailTerms(const Email2& email) : email_(email) {}
    void getTermValue(std::string_view name, std::string& out) const override;

private:
    const Email2& email_;
};

class _vnExpression {
public:
    explicit _vnExpression(std::string_view text) : text_(text) {}
    /// True when the source passes. Parentheses that do not pair are balanced in the stored text first.
    bool evaluate(const ExpressionTermSource& source, LogBase& log);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace vantrel
