// One signed request of an Http object to S3.
#pragma once

#include "api/http/cls_http.h"
#include "crypto/hash/hash_id.h"

namespace vantrel {

/// The signature goes into the object's default header fields. Those, and the options that S3 needs changed, are as
/// the caller had them once the request is gone.
class S3Request {
public:
    using Text = std::string_view;

    /// Without an object the request is about the bucket, and without a bucket about the service.
    S3Request(ClsHttp& http, Text verb, Text bucket, Text object, ClsHttp::Call call);
    S3Request(const S3Request&) = delete;
    ~S3Request();

    /// In place of AwsSubResources.
    void setSubResources(Text text);
    /// Parameters that only narrow a listing.
    void setListingQuery(Text text);

    // Each of these signs and sends the request, and looks at an error for a wrong clock.
    /// Gives the text of the response, and fails for a status of 400 or more.
    [[nodiscard]] bool fetchText(std::string& text);
    /// For a DELETE, which must be answered with 204.
    [[nodiscard]] bool expectNoContent();
    // These four need the status 200.
    [[nodiscard]] bool fetchBytes(DataBuffer& body);
    [[nodiscard]] bool fetchFile(Text localPath);
    [[nodiscard]] bool putBytes(ByteView bytes, Text contentType);
    [[nodiscard]] bool putFile(Text localPath, Text contentType);
    /// The response, of whatever status.
    ClsHttp::Response postXml(Text xml);

private:
    /// What is signed of a request's body.
    struct Payload {
        /// Of the whole body, by digestAlgorithm().
        ByteView digest;
        Text contentType;
    };

    bool usesVersion2() const { return http_.awsSigner.signatureVersion == 2; }
    HashId digestAlgorithm() const { return usesVersion2() ? HashId::Md5 : HashId::Sha256; }
    std::string query() const;
    std::string url() const;
    void setField(Text name, Text value);
    /// Without a payload the request has no body.
    bool sign(const std::optional<Payload>& payload);
    std::optional<std::string> authorization(const std::optional<Payload>& payload, Text date);
    bool hashFile(Text localPath, DataBuffer& digest);
    bool put(ByteView bytes, Text localPath, const Payload& payload);
    void keepErrorBody(ByteView body);
    void s3CheckClockSkew(Text errorBody);

    ClsHttp& http_;
    HttpControl& control_;
    ClsHttp::Call call_;
    Text verb_;
    std::string bucket_;
    std::string host_;
    // These three are percent-encoded.
    std::string path_;
    std::string subResources_;
    std::string listingQuery_;

    MimeHeader savedFields_;
    bool savedAddHostHeader_;
    bool savedFolding_;
    bool savedFollowRedirects_;
};

}  // namespace vantrel
