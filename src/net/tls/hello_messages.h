// The ClientHello and the ServerHello. Messages are written and parsed without their four-byte header.
#pragma once

#include <optional>
#include <string>

#include "core/byte_reader.h"
#include "net/tls/key_derivation.h"
#include "net/tls/signatures.h"
#include "net/tls/suite_selection.h"

namespace vantrel::tls {

class KeyShare;

/// The time, then random bytes.
HelloRandom createRandom();

/// What a client puts into its hello.
struct ClientOffer {
    Version version = Version::None;
    HelloRandom random{};
    DataBuffer sessionId;
    SuiteIds suites;
    std::string sniHostname;
    std::string alpnProtocol;
    ByteView renegotiationData;
    const KeyShare* keyShare = nullptr;  ///< offers TLS 1.3
    bool allowEcdhe = true;
    bool isSecondHello = false;  ///< answers a HelloRetryRequest
    /// Offers less than an earlier attempt did, which failed: the suites end with TLS_FALLBACK_SCSV (RFC 7507).
    bool isFallback = false;
};

DataBuffer buildClientHello(const ClientOffer& offer, LogBase& log);

/// What a server reads of a client's hello.
struct TlsClientHello {
    Version version = Version::None;
    HelloRandom random{};
    SuiteIds suites;
    std::vector<NamedGroup> groups;
    /// Nothing when the client sent no signature_algorithms.
    std::optional<std::vector<SignatureScheme>> signatureSchemes;
    std::optional<DataBuffer> renegotiationData;
    bool hasRenegotiationScsv = false;
    bool hasFallbackScsv = false;
    bool offersNoCompression = false;
    bool offersPointFormats = false;
    bool acceptsUncompressedPoints = true;
    bool extendedMasterSecret = false;

    bool supportsSecureRenegotiation() const { return renegotiationData || hasRenegotiationScsv; }
};

/// Anything that does not follow the grammar of RFC 5246, RFC 6066 and RFC 8422 fails.
std::optional<TlsClientHello> processClientHello(ByteView body, LogBase& log);

struct TlsServerHello {
    Version version = Version::None;  ///< that of supported_versions, when it is there
    HelloRandom random{};
    DataBuffer sessionId;
    uint16_t suiteId = 0;
    uint8_t compression = 0;
    NamedGroup keyShareGroup = NamedGroup::None;
    DataBuffer keyShare;
    std::optional<DataBuffer> renegotiationExtension;  ///< unparsed
    bool extendedMasterSecret = false;
    bool isRetryRequest = false;
};

std::optional<TlsServerHello> processServerHello(ByteView body, const ClientOffer& offer, LogBase& log);

/// What a server answers to the extensions of a ClientHello.
struct ServerHelloAnswers {
    /// Nothing for a client that does not know of secure renegotiation; else its data, which may be empty.
    std::optional<ByteView> renegotiationData;
    /// ec_point_formats answers only a client that sent it, and only with renegotiation data.
    bool pointFormats = false;
    bool extendedMasterSecret = false;
};

DataBuffer compileServerHello(const LegacyKeySchedule& chosen, const ServerHelloAnswers& answers);

/// The renegotiated_connection field of a renegotiation_info extension (RFC 5746).
std::optional<ByteView> parseRenegotiationInfo(ByteView extension, LogBase& log);

struct RawExtension {
    Extension type;
    ByteView data;
};

/// Splits the extension block that `in` starts with. `message` names the message for the log. Fails for an
/// extension that comes twice.
std::optional<std::vector<RawExtension>> readExtensions(ByteReader& in, const std::string& message, LogBase& log);

}  // namespace vantrel::tls
