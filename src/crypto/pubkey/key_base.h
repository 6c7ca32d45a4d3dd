#pragma once

#include <string>

namespace vantrel {

/// What the four kinds of key have in common. Keys are plain values: copy them, and assign {} to clear them.
struct _vnKeyBase {
    /// The attributes of a PKCS#8 key or a PEM preamble as ASN.1-XML, kept from a load to a later save.
    std::string keyAttributes;
};

}  // namespace vantrel
