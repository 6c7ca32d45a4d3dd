// One Reference of a SignedInfo, as it is read from a signature and as a signer describes it.
#pragma once

#include <string>

#include "crypto/hash/hash_id.h"

namespace vantrel {

class LogBase;
class TreeNode;

struct DSigReference {
    /// No URI attribute at all; an empty one leaves this false.
    bool noUri = false;
    std::string uri;
    std::string id;
    std::string digestMethod;
    /// The whole Transforms element, or empty.
    std::string transformsXml;
    /// Without line ends, tabs and blanks.
    std::string digestValue;

    void parseReference(const TreeNode& reference, LogBase& log);
    HashId getHashAlg() const;
    /// The URI without blanks and without its '#'.
    std::string sameDocumentId() const;
};

}  // namespace vantrel
