// Jwt: creates, verifies and reads JSON Web Tokens.
#pragma once

#include "frame/cls_base.h"

namespace vantrel {

class ClsPrivateKey;
class ClsPublicKey;

class ClsJwt final : public ClsBase {
public:
    using Text = std::string_view;

    bool AutoCompact = true;

    bool CreateJwt(Text header, Text claims, Text key, std::string& out);
    bool CreateJwtPk(Text header, Text claims, ClsPrivateKey& key, std::string& out);
    bool VerifyJwt(Text token, Text key);
    bool VerifyJwtPk(Text token, ClsPublicKey& key);
    bool GetHeader(Text token, std::string& out);
    bool GetPayload(Text token, std::string& out);
    bool IsTimeValid(Text token, int leewaySeconds);
    int64_t GenNumericDate(int secondsFromNow);
};

}  // namespace vantrel
