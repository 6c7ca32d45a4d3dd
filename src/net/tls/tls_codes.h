// The numbers of the TLS protocol, and their names for the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrel {
class LogBase;
}

namespace vantrel::tls {

inline constexpr size_t kRandomSize = 32;
inline constexpr size_t kMasterSecretSize = 48;
inline constexpr size_t kMaxPlaintextSize = 16384;

/// As on the wire: the major version in the high byte.
enum class Version : uint16_t { None = 0, Ssl30 = 0x0300, Tls10, Tls11, Tls12, Tls13 };

constexpr int majorOf(Version version) {
    return static_cast<uint16_t>(version) >> 8;
}
constexpr int minorOf(Version version) {
    return static_cast<uint16_t>(version) & 0xFF;
}

enum class Role { Client, Server };

enum class ContentType : uint8_t { ChangeCipherSpec = 20, Alert, Handshake, ApplicationData };

enum class HandshakeType : uint8_t {
    HelloRequest = 0,
    ClientHello = 1,
    ServerHello = 2,
    HelloVerifyRequest = 3,
    NewSessionTicket = 4,
    EndOfEarlyData = 5,
    EncryptedExtensions = 8,
    Certificate = 11,
    ServerKeyExchange = 12,
    CertificateRequest = 13,
    ServerHelloDone = 14,
    CertificateVerify = 15,
    ClientKeyExchange = 16,
    Finished = 20,
    CertificateUrl = 21,
    CertificateStatus = 22,
    MessageHash = 254,
};

enum class Extension : uint16_t {
    ServerName = 0,
    StatusRequest = 5,
    SupportedGroups = 10,
    EcPointFormats = 11,
    SignatureAlgorithms = 13,
    Alpn = 16,
    Padding = 21,
    ExtendedMasterSecret = 23,
    RecordSizeLimit = 28,
    SessionTicket = 35,
    SupportedVersions = 43,
    PskKeyExchangeModes = 45,
    CertificateAuthorities = 47,
    KeyShare = 51,
    NextProtocolNegotiation = 13172,
    RenegotiationInfo = 0xFF01,
};

enum class AlertLevel : uint8_t { Warning = 1, Fatal = 2 };

/// The alerts that are sent or acted upon.
enum class Alert : uint8_t {
    CloseNotify = 0,
    UnexpectedMessage = 10,
    BadRecordMac = 20,
    RecordOverflow = 22,
    HandshakeFailure = 40,
    BadCertificate = 42,
    UnsupportedCertificate = 43,
    CertificateExpired = 45,
    CertificateUnknown = 46,
    IllegalParameter = 47,
    UnknownCa = 48,
    DecodeError = 50,
    DecryptError = 51,
    ProtocolVersion = 70,
    InsufficientSecurity = 71,
    InternalError = 80,
    InappropriateFallback = 86,
    NoRenegotiation = 100,
};

enum class NamedGroup : uint16_t { None = 0, Secp256k1 = 22, Secp256r1, Secp384r1, Secp521r1, X25519 = 29 };

/// "SSL 3.0" to "TLS 1.3", or "NONE".
std::string_view tlsVersionName(Version version);
/// Empty for a group that is not listed above.
std::string_view groupName(NamedGroup group);
/// Empty for a code that is no message.
std::string_view handshakeTypeName(HandshakeType type);

void logHandshakeType(std::string_view tag, HandshakeType type, LogBase& log);
void logHelloExtension(Extension type, size_t length, LogBase& log);
void logRecordHeader(ContentType type, Version version, size_t length, LogBase& log);
void logTlsAlert(AlertLevel level, Alert description, LogBase& log);

/// Lines that are written only while Global.VerboseTls is on.
void trace(LogBase& log, std::string_view text);
void trace(LogBase& log, std::string_view tag, std::string_view value);
void trace(LogBase& log, std::string_view tag, size_t value);

}  // namespace vantrel::tls
