// The object identifiers of PKCS#12 (RFC 7292).
#pragma once

#include <string_view>

namespace vantrel::pkcs12 {

// The bag types share a prefix and differ in the last number, 1 to 6. The reader looks them up as
// dotted text, so the spelling must match exactly.
inline constexpr std::string_view kKeyBag = "1.2.840.113549.1.12.10.1.1";
inline constexpr std::string_view kShroudedKeyBag = "1.2.840.113549.1.12.10.1.2";
inline constexpr std::string_view kCertBag = "1.2.840.113549.1.12.10.1.3";
inline constexpr std::string_view kCrlBag = "1.2.840.113549.1.12.10.1.4";
inline constexpr std::string_view kSecretBag = "1.2.840.113549.1.12.10.1.5";
inline constexpr std::string_view kSafeContentsBag = "1.2.840.113549.1.12.10.1.6";

inline constexpr std::string_view kX509Certificate = "1.2.840.113549.1.9.22.1";
// The reader turns this one into the readable kTripleDesSchemeName.
inline constexpr std::string_view kTripleDesScheme = "1.2.840.113549.1.12.1.3";

}  // namespace vantrel::pkcs12
