// AuthGoogle: an access token for a Google service account, by the JWT bearer grant.
#pragma once

#include "core/xstring.h"
#include "frame/cls_base.h"

namespace vantrel {

// Holds the account settings, the key sources and the resulting token. The key comes from JsonKey
// or from the P12 object, and ObtainAccessToken fills AccessToken and Valid.
class ClsPfx;
class ClsPrivateKey;
class ClsSocket;

class ClsAuthGoogle final : public ClsBase {
public:
    using Text = std::string_view;

    std::string EmailAddress;
    std::string SubEmailAddress;
    std::string Scope;
    XBurnAfterUsing AccessToken;
    XBurnAfterUsing JsonKey;
    int Iat = 0;
    bool Valid = false;

    // Defined in the .cpp file, where ClsPfx is a complete type, as releasing p12_ may need.
    ClsAuthGoogle();
    ~ClsAuthGoogle() override;

    int get_ExpireNumSeconds() const { return expireSeconds_; }
    /// Kept within 1 to 3600.
    void put_ExpireNumSeconds(int seconds);
    int get_NumSecondsRemaining() const;

    bool SetP12(ClsPfx& pfx);
    Ref<ClsPfx> GetP12();
    bool ObtainAccessToken(ClsSocket& connection);

private:
    Ref<ClsPrivateKey> authPrivateKey(std::string& clientEmail, LogBase& log);
    std::optional<std::string> signedAssertion(LogBase& log);

    int expireSeconds_ = 3600;
    // Unix time in seconds; 0 means that no token was obtained.
    int64_t issueTime_ = 0;
    Ref<ClsPfx> p12_;
};

}  // namespace vantrel
