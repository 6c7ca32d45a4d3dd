// AuthAws: the AWS settings with which a Rest object signs, and the corrections that the host name calls for.
#include "api/rest/cls_auth_aws.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "frame/method_frame.h"

namespace vantrel {
namespace {

// Keeps the credentials, region and service for AWS requests, and brings region and service into
// line with the host that a request goes to. The setters store trimmed text, matchHost compares it
// with the tables below and overwrites what disagrees, and signer fills a signing object from the
// result. The order matters: matchHost has to run before signer for its corrections to be used.
// GenPresignedUrl takes its own route, with the service given by its caller and no matching
// against the host.
constexpr std::string_view kRegions[] = {
    "us-east-1",      "us-east-2",      "us-west-1",     "us-west-2",      "ap-northeast-1",
    "ap-northeast-2", "ap-northeast-3", "ap-south-1",    "ap-southeast-1", "ap-southeast-2",
    "ca-central-1",   "eu-central-1",   "eu-west-1",     "eu-west-2",      "eu-west-3",
    "eu-north-1",     "sa-east-1",      "us-gov-west-1", "cn-north-1",     "cn-northwest-1",
};

/// Host prefixes of the AWS services; the service is the prefix without its dot. Longer names come before the names
/// they begin with where both are services ("cognito-identity." before "cognito.").
constexpr std::string_view kServicePrefixes[] = {
    "apigateway.",
    "autoscaling.",
    "appstream.",
    "appstream2.",
    "athena.",
    "awis.",
    "batch.",
    "acm.",
    "clouddirectory.",
    "cloudformation.",
    "cloudhsmv2.",
    "cloudhsm.",
    "cloudsearch.",
    "cloudtrail.",
    "monitoring.",
    "events.",
    "logs.",
    "codebuild.",
    "codecommit.",
    "codedeploy.",
    "codepipeline.",
    "codestar.",
    "cognito-identity.",
    "cognito-sync.",
    "cognito.",
    "config.",
    "datapipeline.",
    "dms.",
    "devicefarm.",
    "directconnect.",
    "ds.",
    "dynamodb.",
    "streams.",
    "ecr.",
    "ecs.",
    "ssm.",
    "elasticbeanstalk-health.",
    "elasticbeanstalk.",
    "ec2.",
    "elasticfilesystem.",
    "elasticloadbalancing.",
    "elasticcloudbalancing.",
    "elastictranscoder.",
    "elasticcache.",
    "es.",
    "elasticmaproduce.",
    "gamelift.",
    "glacier.",
    "glue.",
    "greengrass.",
    "health.",
    "iam.",
    "importexport.",
    "inspector.",
    "iot.",
    "kms.",
    "kinesisanalytics.",
    "firehose.",
    "kinesis.",
    "lambda.",
    "lightsail.",
    "machinelearning.",
    "mturk.",
    "mgh.",
    "mobilityanalytics.",
    "opsworks-cm.",
    "opsworks.",
    "pinpoint.",
    "polly.",
    "quicksight.",
    "redshift.",
    "rekognition.",
    "rds.",
    "route53.",
    "route53domains.",
    "sts.",
    "secretsmanager.",
    "servicecatalog.",
    "sns.",
    "sqs.",
    "s3.",
    "swf.",
    "sdb.",
    "snowball.",
    "states.",
    "storagegateway.",
    "support.",
    "waf.",
    "workdocs.",
    "workspaces.",
    "xray.",
};

std::string trimmedText(std::string_view text) {
    return std::string(trimmed(text));
}

}  // namespace

// Spaces or a line end copied along with a key would otherwise become part of what is signed, and
// the service would compute a different signature.
void ClsAuthAws::put_AccessKey(Text key) {
    accessKey_ = trimmedText(key);
}
void ClsAuthAws::put_SecretKey(Text key) {
    secretKey_ = XBurnAfterUsing(trimmed(key));
}
void ClsAuthAws::put_Region(Text region) {
    region_ = trimmedText(region);
}
void ClsAuthAws::put_ServiceName(Text name) {
    serviceName_ = trimmedText(name);
}

// Admits only 2 and 4. Anything up to 2 becomes 2, and anything above becomes 4, so 0 gives 2 and
// 3 gives 4.
void ClsAuthAws::put_SignatureVersion(int version) {
    signatureVersion_ = version < 2 ? 2 : version == 2 ? 2 : 4;
}

// Gathers the settings as they are at the time of the call, with no clock correction.
_vnAwsS3 ClsAuthAws::signer() const {
    _vnAwsS3 signer;
    signer.signatureVersion = signatureVersion_;
    signer.accessKey = accessKey_;
    signer.secretKey = secretKey_;
    signer.region = region_;
    signer.service = serviceName_;
    signer.clockOffset = 0;
    return signer;
}

bool ClsAuthAws::isServiceS3() const {
    return equalsIgnoreCase(serviceName_, "s3");
}

// Corrects region_ and serviceName_ from the host name and logs each correction from the tables.
// With an empty region and a host that begins "s3.eu-west-1.", the region becomes "eu-west-1" and
// the service "s3". Comparison is in lower case, so a difference in case alone changes nothing.
void ClsAuthAws::matchHost(std::string_view hostText, LogBase& log) {
    const std::string host = lowerAscii(trimmed(hostText));
    std::string region = lowerAscii(trimmed(region_));
    // The default serves the comparison only. If the host names us-east-1 or no listed region,
    // region_ itself stays empty.
    if (region.empty()) region = "us-east-1";
    // Hosts with "dualstack" in their name keep the configured region; their service is still
    // checked below.
    if (!containsSubstring(host, "dualstack")) {
        for (const std::string_view name : kRegions) {
            // The name may stand anywhere in the host. No listed region is part of another, so
            // "ap-south-1" is not found in "ap-southeast-1".
            if (!containsSubstring(host, name)) continue;
            if (name != region) {
                log.LogError("Inconsistency between AwsAuth.Region and region in domain.");
                log.LogData("AwsAuth.Region", region_);
                log.LogData("domain", host);
                log.LogError("Auto-correcting AwsAuth.Region to match domain.");
                region_ = name;
            }
            break;
        }
    }
    // The service name for signing differs from the host prefix here, so the table, which derives
    // one from the other, cannot serve. The name is set without a comparison or a log entry.
    if (host.starts_with("email.")) {
        serviceName_ = "ses";
        return;
    }
    const std::string service = lowerAscii(trimmed(serviceName_));
    for (const std::string_view prefix : kServicePrefixes) {
        // The dot is part of the match, so "s3." does not match a host that begins "s3-". A host
        // that begins with a bucket name matches no entry for its service, and serviceName_ is
        // then left alone.
        if (!host.starts_with(prefix)) continue;
        // Drops the final dot, so "s3." gives "s3".
        const std::string_view name = prefix.substr(0, prefix.size() - 1);
        if (name != service) {
            log.LogError("Inconsistency between AwsAuth.ServiceName and the service sub-domain of the AWS host.");
            log.LogData("AwsAuth.ServiceName", serviceName_);
            log.LogData("domain", host);
            log.LogError("Auto-correcting AwsAuth.ServiceName to match domain.");
            serviceName_ = name;
        }
        return;
    }
}

// Makes a version 4 URL whatever SignatureVersion says. Region and keys come from the object, so
// the region must already fit the domain.
std::string ClsAuthAws::GenPresignedUrl(Text verb, bool useHttps, Text domain, Text path, int numSecondsValid,
                                        Text awsService) {
    MethodFrame call(*this, "GenPresignedUrl");
    LogBase& log = call.log();
    log.LogData("domain", domain);
    log.LogData("path", path);
    log.LogData("awsService", awsService);
    _vnAwsS3 awsSigner = signer();
    // Changes only the local signer, so ServiceName keeps its value for later requests.
    awsSigner.service = std::string(awsService);
    std::string_view bare = path;
    while (bare.starts_with('/')) bare.remove_prefix(1);
    // Gives the path exactly one leading slash: "a/b" and "//a/b" both become "/a/b", and an empty
    // path becomes "/".
    const std::string withSlash = "/" + std::string(bare);
    return awsSigner.presignedUrlV4({.verb = trimmed(verb),
                                     .https = useHttps,
                                     .host = domain,
                                     .path = withSlash,
                                     .secondsValid = numSecondsValid,
                                     .service = awsService},
                                    log);
}

}  // namespace vantrel
