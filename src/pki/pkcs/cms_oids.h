// The object identifiers of CMS (RFC 5652), its attributes and its algorithms.
#pragma once

#include <string_view>

namespace vantrel::cms {

// Content types
inline constexpr std::string_view kData = "1.2.840.113549.1.7.1";
// The signing code gives this type to each ContentInfo it finishes, and co-signing refuses a
// message whose outer type is anything else.
inline constexpr std::string_view kSignedData = "1.2.840.113549.1.7.2";
inline constexpr std::string_view kEnvelopedData = "1.2.840.113549.1.7.3";
inline constexpr std::string_view kSignedAndEnvelopedData = "1.2.840.113549.1.7.4";
// Can also stand as the type of the content inside a SignedData: the signing code writes it there
// in place of kData when digestDataOption() is set, and then gives version 3 instead of 1.
inline constexpr std::string_view kDigestedData = "1.2.840.113549.1.7.5";
inline constexpr std::string_view kEncryptedData = "1.2.840.113549.1.7.6";
inline constexpr std::string_view kTstInfo = "1.2.840.113549.1.9.16.1.4";

// Attributes
inline constexpr std::string_view kContentType = "1.2.840.113549.1.9.3";
// Co-signing depends on this attribute: the new signer's digest is read from the first signer's
// value, so a first signer without it makes co-signing fail.
inline constexpr std::string_view kMessageDigest = "1.2.840.113549.1.9.4";
inline constexpr std::string_view kSigningTime = "1.2.840.113549.1.9.5";
inline constexpr std::string_view kSmimeCapabilities = "1.2.840.113549.1.9.15";
inline constexpr std::string_view kAlgorithmProtection = "1.2.840.113549.1.9.52";
inline constexpr std::string_view kContentHint = "1.2.840.113549.1.9.16.2.4";
inline constexpr std::string_view kEncryptionKeyPreference = "1.2.840.113549.1.9.16.2.11";
inline constexpr std::string_view kSigningCertificate = "1.2.840.113549.1.9.16.2.12";
inline constexpr std::string_view kTimestampToken = "1.2.840.113549.1.9.16.2.14";
inline constexpr std::string_view kSignaturePolicy = "1.2.840.113549.1.9.16.2.15";
// As text, kContentHint (ending in 2.4) is a prefix of this one (2.47), so identifiers have to be
// compared whole and not by how they begin.
inline constexpr std::string_view kSigningCertificateV2 = "1.2.840.113549.1.9.16.2.47";
inline constexpr std::string_view kMicrosoftRecipientInfo = "1.3.6.1.4.1.311.16.4";
inline constexpr std::string_view kRevocationInfo = "1.2.840.113583.1.1.8";
inline constexpr std::string_view kPolicyUriQualifier = "1.2.840.113549.1.9.16.5.1";

// RSA
inline constexpr std::string_view kRsaEncryption = "1.2.840.113549.1.1.1";
inline constexpr std::string_view kSha1WithRsa = "1.2.840.113549.1.1.5";
inline constexpr std::string_view kRsaOaep = "1.2.840.113549.1.1.7";
// Appears inside the parameters of kRsaOaep and kRsaPss, as their mask generation function, not as
// a signature or encryption algorithm by itself.
inline constexpr std::string_view kMgf1 = "1.2.840.113549.1.1.8";
// Names the scheme alone; the hash and the salt length are in the algorithm's parameters, unlike
// kSha256WithRsa, where the identifier settles the hash.
inline constexpr std::string_view kRsaPss = "1.2.840.113549.1.1.10";
inline constexpr std::string_view kSha256WithRsa = "1.2.840.113549.1.1.11";

// Content ciphers
inline constexpr std::string_view kAes128Cbc = "2.16.840.1.101.3.4.1.2";
inline constexpr std::string_view kAes192Cbc = "2.16.840.1.101.3.4.1.22";
inline constexpr std::string_view kAes256Cbc = "2.16.840.1.101.3.4.1.42";
// The only authenticated mode among these ciphers, so its parameters differ from the plain IV of
// the AES CBC entries.
inline constexpr std::string_view kAes256Gcm = "2.16.840.1.101.3.4.1.46";
inline constexpr std::string_view kDesCbc = "1.3.14.3.2.7";
inline constexpr std::string_view kTripleDesCbc = "1.2.840.113549.3.7";
inline constexpr std::string_view kRc2Cbc = "1.2.840.113549.3.2";
inline constexpr std::string_view kRc4 = "1.2.840.113549.3.4";

}  // namespace vantrel::cms
