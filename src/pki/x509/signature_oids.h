// The object identifiers of signature algorithms.
#pragma once

#include <string_view>

namespace vantrel::signatureOid {

inline constexpr std::string_view kRsaMd5 = "1.2.840.113549.1.1.4";
inline constexpr std::string_view kRsaSha1 = "1.2.840.113549.1.1.5";
inline constexpr std::string_view kRsaPss = "1.2.840.113549.1.1.10";
inline constexpr std::string_view kRsaSha256 = "1.2.840.113549.1.1.11";
inline constexpr std::string_view kRsaSha384 = "1.2.840.113549.1.1.12";
inline constexpr std::string_view kRsaSha512 = "1.2.840.113549.1.1.13";
inline constexpr std::string_view kEcdsaSha1 = "1.2.840.10045.4.1";
inline constexpr std::string_view kEcdsaSha256 = "1.2.840.10045.4.3.2";
inline constexpr std::string_view kEcdsaSha384 = "1.2.840.10045.4.3.3";
inline constexpr std::string_view kEcdsaSha512 = "1.2.840.10045.4.3.4";
inline constexpr std::string_view kDsaSha256 = "2.16.840.1.101.3.4.3.2";

}  // namespace vantrel::signatureOid
