// The host words by which requests to particular services are recognised. An empty word matches nothing.
#pragma once

#include <string_view>

#include "core/ascii.h"

namespace vantrel::hostWords {

/// The common domain of the AWS service endpoints.
inline constexpr std::string_view kAws = "amazonaws.com";
/// The Azure AD login host, and Google's token endpoint.
inline constexpr std::string_view kAzureAdLogin = "login.microsoftonline.com";
inline constexpr std::string_view kGoogleTokenEndpoint = "https://www.googleapis.com/oauth2/v4/token";
inline constexpr std::string_view kGoogleTokenPath = "/oauth2/v4/token";
/// Form bodies to these hosts are encoded as Amazon MWS signs them.
inline constexpr std::string_view kMwsPrefixes[] = {"mws.amazonservices.", "mws-eu.amazonservices."};
/// Where a request has no connection to take its Host field from.
inline constexpr std::string_view kDebugHost = "www.example.com";

// Words that no provider is known by here, and that therefore match nothing.
inline constexpr std::string_view kFileHostingApi = "";
inline constexpr std::string_view kFileHostingUpload = "";
inline constexpr std::string_view kS3CompatibleV4 = "";
inline constexpr std::string_view kS3CompatibleOther = "";

// OAuth2 providers that want a request of their own form.
inline constexpr std::string_view kWix = "wix.com";
inline constexpr std::string_view kWishMerchant = "merchant.wish.com";
inline constexpr std::string_view kFitbit = "fitbit.com";
inline constexpr std::string_view kIntuit = "intuit.com";
inline constexpr std::string_view kGetGo = "getgo.com";
inline constexpr std::string_view kEbay = "ebay.com";
inline constexpr std::string_view kDatev = "datev.de";
inline constexpr std::string_view kXero = "xero.com";
inline constexpr std::string_view kVideoReview = "";

/// A substring test in which an empty word matches nothing.
inline bool hasWord(std::string_view text, std::string_view word) {
    return !word.empty() && text.find(word) != text.npos;
}
inline bool hasWordNoCase(std::string_view text, std::string_view word) {
    return !word.empty() && containsSubstringNoCase(text, word);
}

}  // namespace vantrel::hostWords
