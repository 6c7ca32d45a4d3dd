#pragma once

#include <memory>

#include "json/json_object.h"
#include "pki/x509/http_fetcher.h"
#include "pki/x509/system_certs.h"

namespace vantrel {

/// The options of CMS signing and verification: a mixin of every public class that makes or checks such signatures.
class _clsCades {
public:
    bool CadesEnabled = false;
    std::string CadesSigPolicyId;
    std::string CadesSigPolicyUri;
    std::string CadesSigPolicyHash;  ///< base64
    /// JSON that selects the attributes of a signer. The reader gives a member without a colon the next value.
    std::string SigningAttributes = R"({ "contentType": 1, "signingTime", "messageDigest": 1 })";

    /// The way to time-stamp authorities, and where their certificates are sought besides their replies.
    std::shared_ptr<HttpFetcher> tsaHttp;
    Ref<SystemCerts> tsaCerts;

    /// For long-term validation: what the owner has gathered before it signs.
    bool ltvRevocationInfo = false;
    std::vector<DataBuffer> ocspResponses;
    std::vector<DataBuffer> crlResponses;
    CertList extraCerts;

    std::string get_CmsOptions() const;
    void put_CmsOptions(std::string_view json);
    /// Whether the member of CmsOptions is true.
    bool cmsOption(std::string_view name) const { return cmsOptions_ && cmsOptions_->boolOfPath(name); }

    bool validateTimestampTokens() const { return cmsOption("ValidateTimestampTokens"); }
    bool digestDataOption() const { return cmsOption("DigestData"); }
    bool constructedOctetsOption() const { return cmsOption("ConstructedOctets"); }
    /// Whether digest and RSA identifiers are written with their NULL parameter.
    bool includeAlgIdNull(const LogBase& log) const;

    bool icpBrasil() const;
    bool signingAttrsHaveIcpBrasil() const;
    bool hasLegacyPolicy() const { return CadesEnabled && !CadesSigPolicyUri.empty() && !CadesSigPolicyId.empty(); }

private:
    std::optional<JsonObject> cmsOptions_;
};

}  // namespace vantrel
