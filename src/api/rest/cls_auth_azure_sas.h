// AuthAzureSAS: shared access signature tokens of Azure Storage and Service Bus.
#pragma once

#include "core/xstring.h"
#include "frame/cls_base.h"
#include "net/rest/azure_signing.h"

namespace vantrel {

class ClsAuthAzureSAS final : public ClsBase {
public:
    using Text = std::string_view;

    XBurnAfterUsing AccessKey;
    std::string StringToSign;

    bool SetTokenParam(Text name, Text tokenName, Text value);
    bool SetNonTokenParam(Text name, Text value);
    void Clear() { params_.items.clear(); }
    bool GenerateToken(std::string& token);

    /// For a Rest request: takes the object's own lock.
    bool generateSasToken(std::string& token, LogBase& log);

private:
    bool keyIsBase64() const;

    SasParameters params_;
};

}  // namespace vantrel
