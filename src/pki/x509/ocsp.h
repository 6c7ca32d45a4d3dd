// Asking an OCSP responder about a certificate, and reading its reply (RFC 6960).
#pragma once

#include "pki/x509/certificate.h"

namespace vantrel {

class HttpFetcher;
class JsonObject;
class ProgressMonitor;

inline constexpr std::string_view kOcspBasicOid = "1.3.6.1.5.5.7.48.1.1";
inline constexpr std::string_view kOcspNonceOid = "1.3.6.1.5.5.7.48.1.2";
/// What parseOcspReply gives for bytes that are no usable reply.
inline constexpr int kInvalidOcspReply = -1;

/// The description of a request about one certificate, with a fresh nonce.
JsonObject describeOcspRequest(const VantrelX509& certificate, const VantrelX509& issuer);
/// Replaces `der` with the request that "request[i].cert" and "extensions.ocspNonce" describe.
[[nodiscard]] bool createOcspRequest(const JsonObject& description, DataBuffer& der, LogBase& log);

/// Posts a request and hands back whatever the responder answered.
[[nodiscard]] bool doOcspCheck(const Ref<Certificate>& certificate, HttpFetcher& http, std::string_view url,
                               SystemCerts& finder, DataBuffer& reply, ProgressMonitor& progress, LogBase& log);

/// Sets "responseStatus", "response.cert[i].status" and the rest in `json`, appends the responder's certificates to
/// `certificates` if given, and returns the response status. Neither the signature nor the dates are checked.
int parseOcspReply(ByteView reply, JsonObject& json, CertList* certificates, LogBase& log);
void logOcspResponseStatus(int status, LogBase& log);

/// Whether the first response of a reply answers the first request of the description, is current, and was signed by
/// the issuer or by a responder that the issuer has authorized.
[[nodiscard]] bool verifyOcspReply(ByteView reply, const JsonObject& request, const VantrelX509& issuer, LogBase& log);

}  // namespace vantrel
