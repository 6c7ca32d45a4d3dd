#include "api/rest/cls_auth_aws.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType authAwsType = type<ClsAuthAws>("AuthAws", "The AWS credentials with which a Rest object signs its requests.", {logMembers()}, {
    action<&ClsAuthAws::GenPresignedUrl>("GenPresignedUrl(httpVerb, useHttps, domain, path, numSecondsValid, awsService)", "A URL signed by Version 4, good for that many seconds."),
    property<&ClsAuthAws::get_AccessKey, &ClsAuthAws::put_AccessKey>("AccessKey", "The access key id."),
    property<&ClsAuthAws::get_SecretKey, &ClsAuthAws::put_SecretKey>("SecretKey", "The secret access key."),
    property<&ClsAuthAws::get_Region, &ClsAuthAws::put_Region>("Region", "The region of the signature's scope."),
    property<&ClsAuthAws::get_ServiceName, &ClsAuthAws::put_ServiceName>("ServiceName", "The service of the signature's scope; \"s3\" also changes how a path is written."),
    property<&ClsAuthAws::get_SignatureVersion, &ClsAuthAws::put_SignatureVersion>("SignatureVersion", "2 or 4."),
    field<&ClsAuthAws::PrecomputedSha256>("PrecomputedSha256", "The hexadecimal SHA-256 of a body, for Version 4."),
    field<&ClsAuthAws::PrecomputedMd5>("PrecomputedMd5", "The base64 MD5 of a body, for Version 2."),
    field<&ClsAuthAws::CanonicalizedResourceV2>("CanonicalizedResourceV2", "The resource that Version 2 signs."),
});

}  // namespace vantrel
