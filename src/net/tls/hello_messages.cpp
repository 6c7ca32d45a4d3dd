/*
 * Writes and parses the ClientHello and ServerHello bodies, without the four-byte handshake
 * header. Building goes through nested WireWriter calls that supply the length fields. Parsing
 * reads the common start first, then the fields of the particular hello, and then the extension
 * block, whose entries are split by readExtensions and interpreted by applyExtension. A parser
 * returns nothing on malformed input and logs why; sending an alert is left to its caller. Whether
 * the parsed offers are acceptable is mostly for the caller to decide as well.
 */
#include "net/tls/hello_messages.h"

#include <algorithm>

#include "core/log_base.h"
#include "crypto/hash/hash.h"
#include "net/tls/key_share.h"
#include "net/tls/wire_writer.h"
#include "platform/clock.h"
#include "platform/entropy.h"

namespace vantrel::tls {
namespace {

using namespace std::string_view_literals;

// Two bytes of type and two of length.
constexpr size_t kExtensionHeaderSize = 4;
// This value and the next stand in the cipher suite list but are signals, not suites: one
// announces secure renegotiation (RFC 5746), the other a fallback retry (RFC 7507).
constexpr uint16_t kRenegotiationScsv = 0x00FF;
constexpr uint16_t kFallbackScsv = 0x5600;
constexpr size_t kMaxSessionIdSize = 32;
// The suffix keeps the trailing zero byte, making eight bytes. Without it the view would end after
// seven, and ends_with would not match the server's marker.
constexpr std::string_view kDowngradeSentinel = "DOWNGRD\0"sv;

constexpr uint8_t kNoCompression[] = {0};
constexpr uint8_t kUncompressedPoints[] = {1, 0};
constexpr uint8_t kOcspWithoutDetails[] = {1, 0, 0, 0, 0};
constexpr uint8_t kPskWithDhe[] = {1, 1};
// The first byte is the length of the list: 8 for four versions of two bytes. Adding a version
// means raising it by 2.
constexpr uint8_t kVersionsFrom10[] = {8, 3, 4, 3, 3, 3, 2, 3, 1};
constexpr uint8_t kOnlyVersion13[] = {2, 3, 4};
constexpr uint16_t kSignatureSchemes[] = {0x0401, 0x0501, 0x0601, 0x0804, 0x0805, 0x0806,
                                          0x0201, 0x0403, 0x0503, 0x0603, 0x0203, 0x0101};
// The list above without 0x0201, 0x0203 and 0x0101, for the second hello. Keep the two in step
// when adding a scheme.
constexpr uint16_t kSignatureSchemesWithSha2[] = {0x0401, 0x0501, 0x0601, 0x0804, 0x0805,
                                                  0x0806, 0x0403, 0x0503, 0x0603};

// A key share is present when TLS 1.3 is offered. The second hello answers a retry request, which
// exists in TLS 1.3 alone, so it no longer lists older versions.
void writeAlgorithms(const ClientOffer& offer, WireWriter& out) {
    if (offer.keyShare)
        out.extension(Extension::SupportedVersions, offer.isSecondHello ? ByteView(kOnlyVersion13) : kVersionsFrom10);
    if (offer.version >= Version::Tls12) {
        out.extension(Extension::SignatureAlgorithms, [&] {
            offer.isSecondHello ? out.u16List(kSignatureSchemesWithSha2) : out.u16List(kSignatureSchemes);
        });
    }
    if (offer.keyShare) {
        const auto writeShare = [&] {
            out.u16(offer.keyShare->group());
            out.prefixed16(offer.keyShare->publicKey());
        };
        // The list holds a single share. The supported groups name the other choices, and a server
        // that prefers one of them can ask for it with a retry request.
        out.extension(Extension::KeyShare, [&] { out.prefixed16(writeShare); });
    }
    if (offer.allowEcdhe) out.extension(Extension::SupportedGroups, [&] { out.u16List(kClientGroups); });
}

// For a name of 9 bytes the inner length is 9 and the list length 12, as the type byte and the two
// length bytes count too.
void writeServerName(std::string_view name, WireWriter& out) {
    constexpr uint8_t kHostName = 0;
    out.prefixed16([&] {
        out.u8(kHostName);
        out.prefixed16(asBytes(name));
    });
}

/// Some middleboxes hang on a hello of 256 to 511 bytes (RFC 7685).
void writePadding(WireWriter& out) {
    constexpr size_t kUnpaddedLimit = 504;
    // At 300 bytes the padding gets 204 bytes of data. With the extension's own 4-byte header the
    // body is 508 bytes, and with the handshake header the message is 512.
    if (out.size() <= kUnpaddedLimit) out.extension(Extension::Padding, DataBuffer(kUnpaddedLimit - out.size()));
}

void writeExtensions(const ClientOffer& offer, WireWriter& out, LogBase& log) {
    writeAlgorithms(offer, out);
    if (!offer.sniHostname.empty()) {
        trace(log, "SNI_hostname", offer.sniHostname);
        out.extension(Extension::ServerName, [&] { writeServerName(offer.sniHostname, out); });
    }
    // These extensions concern TLS 1.2 and below, which a second hello does not offer.
    if (!offer.isSecondHello) {
        out.extension(Extension::ExtendedMasterSecret, ByteView());
        if (!offer.renegotiationData.empty())
            trace(log, "Adding a non-empty renegotiation_info extension for renegotiate...");
        // Sent on a first handshake too, where the data is empty and the body is a single zero
        // length byte. That tells the server that secure renegotiation is supported.
        out.extension(Extension::RenegotiationInfo, [&] { out.prefixed8(offer.renegotiationData); });
        if (offer.allowEcdhe) out.extension(Extension::EcPointFormats, kUncompressedPoints);
    }
    if (!offer.alpnProtocol.empty()) {
        trace(log, "ALPN_protocol", offer.alpnProtocol);
        // The outer length covers the list and the inner one the name: "h2" gives 3 and 2.
        out.extension(Extension::Alpn, [&] { out.prefixed16([&] { out.prefixed8(asBytes(offer.alpnProtocol)); }); });
    }
    if (offer.keyShare) {
        out.extension(Extension::PskKeyExchangeModes, kPskWithDhe);
    } else {
        out.extension(Extension::StatusRequest, kOcspWithoutDetails);
    }
    // In TLS 1.3 this limit also counts the content type byte (RFC 8449), hence one more than the
    // plaintext size.
    out.extension(Extension::RecordSizeLimit, [&] { out.u16(kMaxPlaintextSize + 1); });
    // Must come last, because the padding is computed from the size of what has been written so
    // far.
    writePadding(out);
}

/// The numbers tell the places in the message apart.
Failure tooShort(const std::string& message, int place, LogBase& log) {
    return log.fail(message + " too short (" + std::to_string(place) + ").");
}

// The session id is a view into the hello body and is valid only as long as that body.
struct HelloStart {
    Version version;
    HelloRandom random;
    ByteView sessionId;
};

/// Reads the fields that both hellos begin with.
std::optional<HelloStart> readHelloStart(ByteReader& in, const std::string& message, LogBase& log) {
    HelloStart start{Version{in.u16()}};
    copyBytes(start.random.data(), in.bytes(kRandomSize));
    if (!in.ok()) return tooShort(message, 1, log);
    // A hello that stops right after the random gets a place number of its own.
    if (in.atEnd()) return tooShort(message, 2, log);
    start.sessionId = in.prefixed8();
    if (!in.ok()) return tooShort(message, 3, log);
    // The length byte could claim up to 255, but TLS allows 32.
    if (start.sessionId.size() > kMaxSessionIdSize) return log.fail(message + " session id is longer than 32 bytes.");
    trace(log, "MajorVersion", majorOf(start.version));
    trace(log, "MinorVersion", minorOf(start.version));
    trace(log, "SessionIdLen", start.sessionId.size());
    return start;
}

/// A list of 16-bit values that must hold at least one and end with the last.
template <class Value>
std::optional<std::vector<Value>> readU16s(ByteView list) {
    // Six bytes give three values. Five are refused here, so the loop below can read pairs without
    // a check of its own.
    if (list.empty() || list.size() % sizeof(uint16_t) != 0) return std::nullopt;
    std::vector<Value> values;
    for (ByteReader in(list); !in.atEnd();) values.push_back(Value{in.u16()});
    return values;
}

/// The whole of an extension that holds one list with a length of `width` bytes.
std::optional<ByteView> onlyList(ByteView extension, size_t width) {
    ByteReader in(extension);
    const ByteView list = width == 1 ? in.prefixed8() : in.prefixed16();
    // Bytes after the list make the extension malformed, just like a list that is cut short.
    if (!in.finished()) return std::nullopt;
    return list;
}

/// RFC 6066 section 3: names that are not empty, and at most one of each type.
bool isWellFormedServerName(ByteView extension) {
    const auto list = onlyList(extension, 2);
    if (!list || list->empty()) return false;
    std::vector<uint8_t> types;
    for (ByteReader in(*list); !in.atEnd();) {
        const uint8_t type = in.u8();
        // The name has to be read before ok is asked, since that read is what can fail. Refusing
        // duplicates also keeps the list of types at 256 entries or fewer.
        if (in.prefixed16().empty() || !in.ok() || std::ranges::count(types, type) != 0) return false;
        types.push_back(type);
    }
    return true;
}

void logOfferedSuites(const SuiteIds& suites, LogBase& log) {
    LogContextExitor context(log, "clientHelloCipherSuites");
    for (const uint16_t id : suites) {
        // Suites without a row in the table are not logged, apart from the renegotiation signal.
        if (const CipherSuite* suite = cipherSuiteRow(id)) log.LogData("cipherSuite", suite->name);
        if (id == kRenegotiationScsv) log.LogData("cipherSuite", "TLS_EMPTY_RENEGOTIATION_INFO_SCSV");
    }
}

template <class Value>
bool readU16List(ByteView extension, std::vector<Value>& out) {
    const auto list = onlyList(extension, 2);
    auto values = list ? readU16s<Value>(*list) : std::nullopt;
    // On failure the caller's vector is left as it was.
    if (values) out = std::move(*values);
    return values.has_value();
}

bool readSignatureSchemes(ByteView extension, TlsClientHello& hello) {
    std::vector<uint16_t> codes;
    if (!readU16List(extension, codes)) return false;
    // Creating the list marks the extension as present, which a hello without it leaves unset.
    // Each code is then split into its two bytes: 0x0401 becomes 4 and 1.
    auto& schemes = hello.signatureSchemes.emplace();
    for (const uint16_t code : codes) schemes.push_back({static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)});
    return true;
}

bool readPointFormats(ByteView extension, TlsClientHello& hello) {
    constexpr uint8_t kUncompressed = 0;
    const auto formats = onlyList(extension, 1);
    hello.offersPointFormats = true;
    hello.acceptsUncompressedPoints = formats && std::ranges::count(*formats, kUncompressed) != 0;
    // A well-formed list without the uncompressed format is accepted here and merely noted in the
    // hello.
    return formats && !formats->empty();
}

// False means malformed, and the whole hello is then refused. Unknown types pass, as TLS requires
// of a server.
bool applyExtension(const RawExtension& extension, TlsClientHello& hello, LogBase& log) {
    switch (extension.type) {
        case Extension::ServerName: return isWellFormedServerName(extension.data);
        case Extension::SupportedGroups: return readU16List(extension.data, hello.groups);
        case Extension::SignatureAlgorithms: return readSignatureSchemes(extension.data, hello);
        case Extension::EcPointFormats: return readPointFormats(extension.data, hello);
        case Extension::ExtendedMasterSecret:
            hello.extendedMasterSecret = true;
            return extension.data.empty() || log.fail("The extended_master_secret extension is not empty.");
        case Extension::RenegotiationInfo: {
            const auto data = onlyList(extension.data, 1);
            if (!data) return log.fail("Error in renegotiate extension data.");
            // Set but empty is different from unset: the first is a client that supports secure
            // renegotiation on a first handshake, the second a client that did not send the
            // extension.
            hello.renegotiationData.emplace(*data);
            return true;
        }
        default: return true;
    }
}

// The reader is passed by value, so the caller's position does not move.
bool processKeyShareExtension(ByteReader in, TlsServerHello& hello, LogBase& log) {
    LogContextExitor context(log, "processKeyShareExtension");
    hello.keyShareGroup = NamedGroup{in.u16()};
    // A server may choose only among the groups that the client offered.
    if (!isClientGroup(hello.keyShareGroup)) {
        log.LogError("Unexpected key_share group");
        log.LogDataLong("serverRequestedKeyShareGroup", static_cast<int>(hello.keyShareGroup));
        return false;
    }
    trace(log, "keyShareGroup", groupName(hello.keyShareGroup));
    // A retry request names just the group it wants; an ordinary ServerHello adds the server's
    // public key. isRetryRequest must therefore be set before the extensions are applied.
    if (!hello.isRetryRequest) hello.keyShare.assign(in.prefixed16());
    return in.ok() || log.fail("key_share extension remaining msgLen too small.");
}

bool applyExtension(const RawExtension& extension, TlsServerHello& hello, LogBase& log) {
    ByteReader in(extension.data);
    switch (extension.type) {
        case Extension::ExtendedMasterSecret: hello.extendedMasterSecret = true; return true;
        // Kept raw, with its inner length byte, which is the form that parseRenegotiationInfo
        // reads.
        case Extension::RenegotiationInfo: hello.renegotiationExtension.emplace(extension.data); return true;
        case Extension::KeyShare:
            return processKeyShareExtension(in, hello, log) || log.fail("Invalid key_share extension");
        case Extension::SupportedVersions:
            // A TLS 1.3 server puts an older version in the fixed field and the real one here, so
            // this value replaces the first.
            if (!in.atEnd()) hello.version = Version{in.u16()};
            return in.ok() || log.fail("Invalid supported_versions extension");
        default: return true;
    }
}

}  // namespace

HelloRandom createRandom() {
    HelloRandom random;
    fillRandom(random);
    // The clock overwrites the first four random bytes, so it has to come after the fill. The
    // other 28 stay random.
    storeBe32(random.data(), static_cast<uint32_t>(unixTimeMs() / 1000));
    return random;
}

DataBuffer buildClientHello(const ClientOffer& offer, LogBase& log) {
    LogContextExitor context(log, "TlsClientHello_buildMessage", log.verboseTls());
    WireWriter out;
    out.u16(offer.version);
    out.bytes(offer.random);
    out.prefixed8(offer.sessionId);
    out.prefixed16([&] {
        for (const uint16_t suite : offer.suites) out.u16(suite);
        // The signal takes a place in the suite list, so it needs no extension that an old server
        // might not understand.
        if (offer.isFallback) out.u16(kFallbackScsv);
    });
    out.prefixed8(kNoCompression);
    out.prefixed16([&] { writeExtensions(offer, out, log); });
    return out.take();
}

std::optional<TlsClientHello> processClientHello(ByteView body, LogBase& log) {
    LogContextExitor context(log, "processClientHello");
    const std::string message = "ClientHello";
    ByteReader in(body);
    const auto start = readHelloStart(in, message, log);
    if (!start) return std::nullopt;
    TlsClientHello hello{start->version, start->random};

    const size_t suitesSize = in.u16();
    if (!in.ok()) return tooShort(message, 4, log);
    // The list is parsed before the reader is checked, but a short read is reported first, so a
    // truncated hello is not mistaken for an odd or empty list.
    auto suites = readU16s<uint16_t>(in.bytes(suitesSize));
    if (!in.ok()) return tooShort(message, 5, log);
    if (!suites) return log.fail("The list of cipher suites is empty or has an odd length.");
    hello.suites = std::move(*suites);
    if (log.verboseTls()) logOfferedSuites(hello.suites, log);
    hello.hasRenegotiationScsv = std::ranges::count(hello.suites, kRenegotiationScsv) != 0;
    if (hello.hasRenegotiationScsv) log.LogInfo("Client sent TLS_EMPTY_RENEGOTIATION_INFO_SCSV");
    hello.hasFallbackScsv = std::ranges::count(hello.suites, kFallbackScsv) != 0;

    const ByteView compressionMethods = in.prefixed8();
    if (!in.ok()) return tooShort(message, 6, log);
    if (compressionMethods.empty()) return log.fail("The list of compression methods is empty.");
    trace(log, "numCompressionMethods", compressionMethods.size());
    // Merely recorded: a hello that does not offer the null method still parses.
    hello.offersNoCompression = std::ranges::count(compressionMethods, kNoCompression[0]) != 0;

    const auto extensions = readExtensions(in, message, log);
    if (!extensions) return std::nullopt;
    // readExtensions can leave one or two stray bytes unread without an error. A single byte after
    // the compression methods, for example, is caught here.
    if (!in.atEnd()) return log.fail("ClientHello has bytes after its extensions.");
    for (const RawExtension& extension : *extensions) {
        if (applyExtension(extension, hello, log)) continue;
        log.LogError("Malformed ClientHello extension.");
        logHelloExtension(extension.type, extension.data.size(), log);
        return std::nullopt;
    }
    trace(log, "ClientHello is OK.");
    return hello;
}

std::optional<TlsServerHello> processServerHello(ByteView body, const ClientOffer& offer, LogBase& log) {
    LogContextExitor context(log, "processServerHello");
    const std::string message = "ServerHello";
    ByteReader in(body);
    const auto start = readHelloStart(in, message, log);
    if (!start) return std::nullopt;
    // The last eight bytes of the random are the downgrade marker of RFC 8446. The server's random
    // is covered by its signature in signed key exchanges, so the marker shows a lowered version
    // that the fields themselves would not.
    if (offer.version >= Version::Tls12 && asText(start->random).ends_with(kDowngradeSentinel))
        return log.fail("TLS 1.3 server is negotiating TLS 1.1 or below...");

    // The braces guarantee evaluation from left to right, so the suite is read before the
    // compression byte. Parentheses would not fix that order.
    TlsServerHello hello{start->version, start->random, DataBuffer(start->sessionId), in.u16(), in.u8()};
    if (!in.ok()) return tooShort(message, 4, log);
    // A retry request has the form of a ServerHello and is told apart by this fixed random.
    // Without a key share TLS 1.3 was not offered, so the comparison is skipped.
    hello.isRetryRequest =
        offer.keyShare && equalBytes(hello.random, _vnHash::hashBytes(asBytes("HelloRetryRequest"), HashId::Sha256));

    const auto extensions = readExtensions(in, message, log);
    if (!extensions) return std::nullopt;
    for (const RawExtension& extension : *extensions) {
        if (!applyExtension(extension, hello, log)) return std::nullopt;
    }
    if (!in.atEnd()) return log.fail("ServerHello too long.");
    trace(log, "ServerHello is OK.");
    return hello;
}

DataBuffer compileServerHello(const LegacyKeySchedule& chosen, const ServerHelloAnswers& answers) {
    WireWriter out;
    out.u16(chosen.version);
    out.bytes(chosen.serverRandom);
    out.prefixed8(ByteView());  // no session id: the server never resumes
    out.u16(chosen.suite->id);
    // The server names one chosen method, so there is no length byte in front, unlike the list in
    // the ClientHello.
    out.bytes(kNoCompression);
    // Without an answer to give, the extension block is left out altogether, including its length.
    if (!answers.renegotiationData && !answers.extendedMasterSecret) return out.take();
    out.prefixed16([&] {
        if (answers.renegotiationData) {
            // The data may be set and empty, as on a first handshake; the extension is still sent
            // then, with a zero length byte.
            out.extension(Extension::RenegotiationInfo, [&] { out.prefixed8(*answers.renegotiationData); });
            if (chosen.suite->isEcdhe() && answers.pointFormats)
                out.extension(Extension::EcPointFormats, kUncompressedPoints);
        }
        if (answers.extendedMasterSecret) out.extension(Extension::ExtendedMasterSecret, ByteView());
    });
    return out.take();
}

std::optional<ByteView> parseRenegotiationInfo(ByteView extension, LogBase& log) {
    // An extension with no bytes at all, not even the length, counts as empty data. The
    // ClientHello path through onlyList refuses that form.
    if (extension.empty()) return extension;
    ByteReader in(extension);
    const ByteView data = in.prefixed8();
    if (!in.finished()) return log.fail("Error in renegotiate extension data.");
    return data;
}

std::optional<std::vector<RawExtension>> readExtensions(ByteReader& in, const std::string& message, LogBase& log) {
    std::vector<RawExtension> extensions;
    if (in.remaining() == sizeof(uint16_t)) {
        // An empty list may still come with its length (RFC 5246 section 7.4.1.3); other stray bytes stay unread.
        ByteReader ahead = in;
        // The copy looks ahead, so the real reader moves only over a zero length. With any other
        // value the two bytes stay for the caller's end check to refuse.
        if (ahead.u16() == 0) in = ahead;
        return extensions;
    }
    if (in.remaining() < sizeof(uint16_t)) return extensions;
    ByteReader block(in.prefixed16());
    if (!in.ok()) return log.fail(message + " extensions length too long.");
    // At least three bytes were left, so a block was meant, and it must have room for one
    // extension header.
    if (block.remaining() < kExtensionHeaderSize) return log.fail(message + " extensions length too short.");
    // A hello may hold thousands of extensions, so each type is looked up in constant time.
    std::vector<bool> seen(size_t{1} << 16);
    while (!block.atEnd()) {
        // The braces fix the order of the two reads: type, then data. The data is a view into the
        // hello body, so the result must not outlive it.
        const RawExtension extension{Extension{block.u16()}, block.prefixed16()};
        if (!block.ok()) return log.fail("Specific " + message + " extension length too long.");
        if (log.verboseTls()) logHelloExtension(extension.type, extension.data.size(), log);
        if (seen[static_cast<uint16_t>(extension.type)]) {
            logHelloExtension(extension.type, extension.data.size(), log);
            // TLS forbids a repeated type, and refusing it here spares applyExtension from
            // deciding which of two values counts.
            return log.fail(message + " has an extension twice.");
        }
        seen[static_cast<uint16_t>(extension.type)] = true;
        extensions.push_back(extension);
    }
    return extensions;
}

}  // namespace vantrel::tls
