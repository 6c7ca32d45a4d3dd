// The namespace URI that a new description declares for a property's prefix.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class XmpNamespaces {
public:
    /// The well-known prefixes, in any case, come before the added ones. Empty for an unknown prefix.
    std::string_view uriOf(std::string_view prefix) const;

    /// The prefix may be written "xmlns:p".
    void add(std::string_view prefix, std::string_view uri);
    /// Takes the bare prefix, and returns the index that its mapping had, or -1.
    int remove(std::string_view prefix);

private:
    struct Mapping {
        std::string prefix;
        std::string uri;
    };

    std::vector<Mapping> added_;
};

}  // namespace vantrel
