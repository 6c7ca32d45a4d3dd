// The methods of Http for server certificates, OCSP and time stamps.
#include "api/http/cls_http.h"
#include "api/json/cls_json_object.h"
#include "api/pki/cls_cert.h"
#include "api/text/cls_bin_data.h"
#include "core/base64.h"
#include "net/connection/socket2.h"
#include "net/http/header_text.h"
#include "net/url/url.h"
#include "pki/pkcs/timestamp.h"
#include "pki/x509/cert_verification.h"
#include "pki/x509/ocsp.h"

namespace vantrel {
namespace {

constexpr uint32_t kCloseWaitMs = 100;
constexpr int kOcspCheckFailed = -1;
constexpr int kCertStatusUnknown = 2;

std::optional<std::string> domainOfArgument(std::string_view argument, LogBase& log) {
    const std::string_view scheme = argument.substr(0, argument.find("//"));
    if (scheme != "https:" && scheme != "http:" && scheme != "wss:" && scheme != "ws:") return std::string(argument);
    log.LogError("The 1st arg SHOULD be a domain.  It should NOT be a URL.");
    log.LogData("arg1", maskedUrl(argument));
    UrlObject url;
    if (!url.urlObject_loadUrl(argument, log)) {
        return log.fail("Sorry, unable to parse the malformed URL that was passed in arg1.");
    }
    log.LogData("extractedDomain", url.host);
    return url.host;
}

Ref<Certificate> ocspIssuerOf(const Ref<Certificate>& certificate, SystemCerts& finder, LogBase& log) {
    if (certificate->isIssuerSelf()) log.LogInfo("The server's certificate is self-issued.");
    Ref<Certificate> issuer = finder.findIssuerCertificate(certificate, log);
    if (!issuer) return log.fail("Failed to get issuer cert.");
    if (!issuer->getCertPublicKey(log)) return log.fail("Failed to get issuer public key.");
    // Otherwise a server could send an issuer of its own making, and vouch for itself.
    if (!isSignedByKeyOf(*certificate, *issuer)) return log.fail("The issuer has not signed the server's certificate.");
    return issuer;
}

std::optional<int> certStatusIn(ByteView reply, LogBase& log) {
    JsonObject description;
    description.resetToEmpty();
    const int responseStatus = parseOcspReply(reply, description, nullptr, log);
    log.LogDataLong("ocspStatus", responseStatus);
    if (responseStatus > 0) logOcspResponseStatus(responseStatus, log);
    log.LogData("sbReplyJson", description.emit());
    if (responseStatus < 0) return log.fail("Invalid OCSP reply");
    constexpr std::string_view kStatusPath = "response.cert[0].status";
    const int status = description.intOfPath(kStatusPath);
    if (!description.findAtPath(kStatusPath) || status < 0 || status > kCertStatusUnknown) {
        return log.fail("Cert status not found in the OCSP reply.");
    }
    return status;
}

}  // namespace

Ref<Certificate> ClsHttp::serverCertificate(Text domain, int port, Call call) {
    call.log.LogData("domain", domain);
    call.log.LogDataLong("port", port);
    const Ref<Socket2> connection = makeRef<Socket2>();
    SocketParams params(call.progress);
    const bool connected =
        connection->socket2Connect(domain, port, true, *this, control.readTimeoutMs, params, call.log);
    ConnectFailReason = params.connectFailReason;
    if (!connected) return nullptr;
    Ref<Certificate> certificate = connection->getRemoteServerCerts(&systemCerts(), call.log);
    connection->sockCloseQuick(true, kCloseWaitMs, call.progress);
    if (!certificate) call.log.LogError("No SSL certificate.");
    return certificate;
}

Ref<ClsCert> ClsHttp::GetServerSslCert(Text domain, int port) {
    MethodFrame call(*this, "GetServerSslCert");
    const bool required = std::exchange(RequireSslCertVerify, false);
    const Ref<Certificate> certificate = serverCertificate(domain, port, call);
    RequireSslCertVerify = required;
    return call.finish(ClsCert::createFromCert(certificate, call.log(), &systemCerts()));
}

bool ClsHttp::CreateOcspRequest(ClsJsonObject& details, ClsBinData& request) {
    MethodFrame call(*this, "CreateOcspRequest");
    return call.finish(createOcspRequest(details, request.data, call.log()));
}

int ClsHttp::ParseOcspReply(ClsBinData& reply, ClsJsonObject& description) {
    MethodFrame call(*this, "ParseOcspReply");
    description.resetToEmpty();
    return parseOcspReply(reply.data, description, nullptr, call.log());
}

int ClsHttp::OcspCheck(Text domain, int port) {
    MethodFrame call(*this, "OcspCheck");
    const auto host = domainOfArgument(domain, call.log());
    if (!host) return kOcspCheckFailed;
    const Ref<Certificate> certificate = serverCertificate(*host, port, call);
    const auto status = certificate ? askOcspResponder(certificate, call) : std::nullopt;
    if (status) call.log().LogDataLong("certStatus", *status);
    call.finish(status.has_value());
    return status.value_or(kOcspCheckFailed);
}

std::optional<int> ClsHttp::askOcspResponder(const Ref<Certificate>& certificate, Call call) {
    LogBase& log = call.log;
    log.LogData("serverCertSubjectDN", certificate->getSubjectDN(log));
    const std::string url = certificate->getOcspUrl(log);
    if (url.empty()) return log.fail("Cert has no OCSP URL.");
    const Ref<Certificate> issuer = ocspIssuerOf(certificate, systemCerts(), log);
    if (!issuer) return std::nullopt;
    if (certificate->serialBytes().empty()) return log.fail("Failed to get cert serial number.");
    log.LogData("certSerialHex", certificate->getSerialNumber());

    const JsonObject request = describeOcspRequest(*certificate, *issuer);
    log.LogData("sbJson", request.emit());
    Body body{.options = {"application/ocsp-request"}};
    if (!createOcspRequest(request, body.bytes, log)) return log.fail("Failed to create OCSP request.");
    // The server chose this URL, so the caller's credentials must not go there.
    const Response response = sideClient()->binaryRequest("POST", url, std::move(body), call);
    if (!response) return log.fail("POST to OCSP URL failed.");
    const auto status = certStatusIn(response->body, log);
    return status && verifyOcspReply(response->body, request, *issuer, log) ? status : std::nullopt;
}

bool ClsHttp::CreateTimestampRequest(Text hashAlgorithm, Text hashBase64, Text policyOid, bool addNonce,
                                     bool requestTsaCert, ClsBinData& request) {
    MethodFrame call(*this, "CreateTimestampRequest");
    auto der = createTimestampRequest({hashAlgorithm, decodeBase64(hashBase64), policyOid, addNonce, requestTsaCert},
                                      call.log());
    request.data = der ? std::move(*der) : DataBuffer();
    return call.finish(der.has_value());
}

int ClsHttp::VerifyTimestampReply(ClsBinData& reply, ClsCert& tsaCert) {
    MethodFrame call(*this, "VerifyTimestampReply");
    const Ref<Certificate>& authority = tsaCert.certificate();
    if (authority) mergeSysCerts(tsaCert, call.log());
    DataBuffer token;
    return verifyTimestampReply(reply.data, {systemCerts(), authority.get()}, token, call.log());
}

}  // namespace vantrel
