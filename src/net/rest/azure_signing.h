// The strings that Azure Storage signs with a shared key, and the template of a shared access signature.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/param_set.h"

namespace vantrel {

class MimeHeader;

struct AzureStorageKey {
    /// "SharedKey" or "SharedKeyLite"; any other text selects the Lite strings with the Shared Key resource.
    std::string_view scheme;
    /// Blob, Queue and File have forms of their own; every other service takes the Table forms.
    std::string_view service;
    std::string_view account;
};

/// The canonicalized resource of a request target, query included.
std::string azureCanonicalizedResource(const AzureStorageKey& key, std::string_view target);
/// Each "x-ms-" field, by name, as "name:value\n".
std::string azureCanonicalizedHeaders(const MimeHeader& header);
std::string azureStringToSign(const AzureStorageKey& key, std::string_view verb, const MimeHeader& header,
                              uint64_t contentLength, std::string_view contentMd5, std::string_view target);

/// The parameters of a shared access signature, in the order in which they were first given a value.
struct SasParameters {
    struct Parameter {
        std::string name;
        std::string value;
        /// Empty for a parameter that only the string to sign holds.
        std::string tokenName;
    };
    std::vector<Parameter> items;

    Parameter& named(std::string_view name);
};

struct SasText {
    std::string stringToSign;
    /// The token without its signature.
    std::string token;
};

/// Fills the comma-separated template with the values, one name a line.
SasText buildSasStringToSign(std::string_view templateText, const SasParameters& params);

}  // namespace vantrel
