// An ordered list of names with values, such as query parameters or headers to sign. Names are case-sensitive.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct StringPair {
    std::string key;
    std::string value;

    bool operator==(const StringPair&) const = default;
};

class _vnParamSet {
public:
    const std::vector<StringPair>& params() const { return params_; }
    size_t getNumParams() const { return params_.size(); }

    /// Appends the pair; without `allowDuplicates` the earlier pairs of that name go.
    void addParam(std::string_view name, std::string_view value, bool allowDuplicates);
    /// Removes the first pair of that name, or all of them.
    void removeParam(std::string_view name, bool all);
    void clearParams() { params_.clear(); }

    // These find the first pair of that name.
    std::optional<size_t> indexOfParam(std::string_view name) const;
    std::optional<std::string_view> getParamValue(std::string_view name) const;

    /// By the bytes of the names; pairs of one name keep their order.
    void sortByName(bool ascending);

    /// Appends the pairs of "a=1&b=2", percent-decoded. A pair with no name is dropped.
    void loadUrlEncoded(std::string_view text, bool lowerCaseNames);

    /// Pair by pair, replaces every occurrence of the name in the text by the value.
    void replaceAllInSb(std::string& text) const;

private:
    std::vector<StringPair> params_;
};

}  // namespace vantrel
