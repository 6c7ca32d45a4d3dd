// AuthAzureStorage: the account and key with which a Rest object signs Azure Storage requests.
#pragma once

#include "core/xstring.h"
#include "frame/cls_base.h"

namespace vantrel {

class ClsAuthAzureStorage final : public ClsBase {
public:
    std::string Scheme;
    std::string Service;
    XBurnAfterUsing AccessKey;
    std::string Account;
    std::string XMsVersion = "2014-02-14";
};

}  // namespace vantrel
