// AuthAws: the AWS credentials and signing choices with which a Rest object signs its requests.
#pragma once

#include "frame/cls_base.h"
#include "net/aws/aws_signer.h"

namespace vantrel {

class ClsAuthAws final : public ClsBase {
public:
    using Text = std::string_view;

    const std::string& get_AccessKey() const { return accessKey_; }
    void put_AccessKey(Text key);
    std::string get_SecretKey() const { return secretKey_.getUtf8(); }
    void put_SecretKey(Text key);
    int get_SignatureVersion() const { return signatureVersion_; }
    /// Only 2 and 4 are kept: 3 and anything above 4 become 4, anything below 2 becomes 2.
    void put_SignatureVersion(int version);
    const std::string& get_Region() const { return region_; }
    void put_Region(Text region);
    const std::string& get_ServiceName() const { return serviceName_; }
    void put_ServiceName(Text name);

    std::string PrecomputedSha256;
    std::string PrecomputedMd5;
    std::string CanonicalizedResourceV2;

    std::string GenPresignedUrl(Text verb, bool useHttps, Text domain, Text path, int numSecondsValid, Text awsService);

    /// A signer with these credentials, region and service.
    _vnAwsS3 signer() const;
    bool isServiceS3() const;

    /// Makes the region and the service agree with an AWS host name, logging each correction.
    void matchHost(std::string_view host, LogBase& log);

private:
    std::string accessKey_;
    XBurnAfterUsing secretKey_;
    int signatureVersion_ = 4;
    std::string region_ = "us-east-1";
    std::string serviceName_;
};

}  // namespace vantrel
