// AuthAzureAD: an access token of Azure Active Directory, by the client-credentials grant.
#pragma once

#include <atomic>

#include "core/xstring.h"
#include "frame/cls_base.h"

namespace vantrel {

class ClsSocket;

class ClsAuthAzureAD final : public ClsBase {
public:
    std::string TenantId;
    std::string ClientId;
    XBurnAfterUsing ClientSecret;
    std::string Resource;
    XBurnAfterUsing AccessToken;
    bool Valid = false;

    bool ObtainAccessToken(ClsSocket& connection);
    int get_NumSecondsRemaining() const;

private:
    bool checkSettings(LogBase& log) const;

    int lifetimeSeconds_ = 0;
    int64_t issueTime_ = 0;
};

}  // namespace vantrel
