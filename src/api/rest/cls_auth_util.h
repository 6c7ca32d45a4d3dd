// AuthUtil: request signatures that fit no other authenticator.
#pragma once

#include "frame/cls_base.h"

namespace vantrel {

class ClsAuthUtil final : public ClsBase {
public:
    using Text = std::string_view;

    /// The signature, timestamp and correlation id that the Walmart marketplace API wants, as JSON.
    bool WalmartSignature(Text requestedUrl, Text consumerId, Text privateKey, Text requestMethod, std::string& json);
};

}  // namespace vantrel
