#include "net/tls/tls_codes.h"

#include <string>

#include "core/log_base.h"

namespace vantrel::tls {
namespace {

struct CodeName {
    int code;
    std::string_view name;
};

// clang-format off
constexpr CodeName kVersions[] = {
    {0x0300, "SSL 3.0"}, {0x0301, "TLS 1.0"}, {0x0302, "TLS 1.1"}, {0x0303, "TLS 1.2"}, {0x0304, "TLS 1.3"},
};
constexpr CodeName kContentTypes[] = {{20, "ChangeCipherSpec"}, {21, "Alert"}, {22, "Handshake"}, {23, "Application"}};
constexpr CodeName kGroups[] = {
    {22, "secp256k1"}, {23, "secp256r1"}, {24, "secp384r1"}, {25, "secp521r1"}, {29, "x25519"},
};
constexpr CodeName kHandshakeTypes[] = {
    {0, "HelloRequest"}, {1, "ClientHello"}, {2, "ServerHello"}, {3, "HelloVerifyRequest"}, {4, "NewSessionTicket"},
    {5, "EndOfEarlyData"}, {8, "EncryptedExtensions"}, {11, "Certificate"}, {12, "ServerKeyExchange"},
    {13, "CertificateRequest"}, {14, "ServerHelloDone"}, {15, "CertificateVerify"}, {16, "ClientKeyExchange"},
    {20, "Finished"}, {21, "CertificateUrl"}, {22, "CertificateStatus"},
};
constexpr CodeName kExtensions[] = {
    {0, "server_name"}, {5, "status_request"}, {10, "elliptic_curves"}, {11, "ec_point_formats"},
    {13, "signature_algorithms"}, {21, "padding"}, {23, "extended_master_secret"}, {28, "record_size_limit"},
    {35, "SessionTicket"}, {43, "supported_versions"}, {45, "psk_key_exchange_modes"}, {51, "key_share"},
    {13172, "next_protocol_negotiation"}, {65281, "renegotiation_info"},
};
constexpr CodeName kAlertLevels[] = {{1, "warning"}, {2, "fatal"}};
constexpr CodeName kAlerts[] = {
    {0, "close notify"}, {10, "unexpected message"}, {20, "bad record mac"}, {21, "decryption failed"},
    {22, "record overflow"}, {30, "decompression failure"}, {40, "handshake failure"}, {42, "bad certificate"},
    {43, "unsupported certificate"}, {44, "certificate revoked"}, {45, "certificate expired"},
    {46, "certificate unknown"}, {47, "illegal parameter"}, {48, "unknown certificate authority"},
    {49, "access denied"}, {50, "decode error"}, {51, "decrypt error"}, {60, "export restriction"},
    {70, "protocol version"}, {71, "insufficient security"}, {80, "internal error"}, {86, "inappropriate fallback"},
    {90, "user canceled"},
    {100, "no renegotiation"}, {112, "SNI unrecognized name"},
};
// clang-format on

template <class Code>
std::string_view nameOf(Code code, std::span<const CodeName> table) {
    for (const CodeName& row : table) {
        if (row.code == static_cast<int>(code)) return row.name;
    }
    return {};
}

template <class Code>
std::string nameOrNumber(Code code, std::span<const CodeName> table, const std::string& numberPrefix = {}) {
    const std::string_view name = nameOf(code, table);
    return name.empty() ? numberPrefix + std::to_string(static_cast<int>(code)) : std::string(name);
}

}  // namespace

std::string_view tlsVersionName(Version version) {
    const std::string_view name = nameOf(version, kVersions);
    return name.empty() ? "NONE" : name;
}

std::string_view groupName(NamedGroup group) {
    return nameOf(group, kGroups);
}

std::string_view handshakeTypeName(HandshakeType type) {
    return nameOf(type, kHandshakeTypes);
}

void logHandshakeType(std::string_view tag, HandshakeType type, LogBase& log) {
    const std::string_view name = handshakeTypeName(type);
    if (!name.empty()) return log.LogData(tag, name);
    log.LogError("Invalid code for handshake message.");
    log.LogDataLong("code", static_cast<int>(type));
}

void logHelloExtension(Extension type, size_t length, LogBase& log) {
    log.LogData("HelloExtension", nameOrNumber(type, kExtensions));
    log.LogDataLong("HelloExtensionLen", length);
}

void logRecordHeader(ContentType type, Version version, size_t length, LogBase& log) {
    std::string line(nameOf(version, kVersions));
    if (line.empty()) line = "v" + std::to_string(majorOf(version)) + "." + std::to_string(minorOf(version));
    log.LogInfo(line + ", " + nameOrNumber(type, kContentTypes, "ct=") + ", sz=" + std::to_string(length));
}

void logTlsAlert(AlertLevel level, Alert description, LogBase& log) {
    if (description == Alert::CloseNotify && !log.verbose()) return;
    LogContextExitor context(log, "TlsAlert");
    log.LogData("level", nameOrNumber(level, kAlertLevels));
    log.LogData("descrip", nameOrNumber(description, kAlerts));
}

void trace(LogBase& log, std::string_view text) {
    if (log.verboseTls()) log.LogInfo(text);
}

void trace(LogBase& log, std::string_view tag, std::string_view value) {
    if (log.verboseTls()) log.LogData(tag, value);
}

void trace(LogBase& log, std::string_view tag, size_t value) {
    if (log.verboseTls()) log.LogDataLong(tag, value);
}

}  // namespace vantrel::tls
