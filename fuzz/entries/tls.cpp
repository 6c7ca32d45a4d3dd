// Both TLS handshakes, where the input is all that the peer sends, in the clear; and the protection of records.
#include "compress/stream_codec.h"
#include "core/byte_reader.h"
#include "entry.h"
#include "fixtures.h"
#include "net/socket/vantrel_socket.h"
#include "net/tls/cls_tls.h"
#include "net/tls/tls_channel.h"
#include "shortcuts.h"

namespace vantrel::fuzz {

namespace {

constexpr uint32_t kTimeoutMs = 1000;
// Each read hands over at most this many bytes, so longer messages reach the channel in pieces:
// 1200 bytes arrive as 536, 536 and 128.
constexpr size_t kSegmentSize = 536;

/// The bits of the first byte of an input.
enum Option : uint8_t { kClientCertificate = 1, kEcIdentity = 2, kVerify = 4, kResume = 8 };

SharedCertChain ownChain(uint8_t options) {
    return std::make_shared<const CertList>(CertList{options & kEcIdentity ? ecIdentity() : rsaIdentity()});
}

void converse(SChannelVantrel& channel, TlsStart start, _clsTls& settings, TlsSessionInfo* session, LogBase& log) {
    ProgressMonitor progress;
    SocketParams params(progress);
    params.sessionToResume = session;
    // A failed handshake ends the conversation here; only an established channel goes on to
    // application data.
    if (!channel.establish(start, "localhost", settings, {kTimeoutMs, params, log})) return;
    DataBuffer received;
    // The recorded bytes are finite, and RecordedStream::receiveBytes returns false once none are
    // left, which lets this loop end.
    while (channel.receiveBytes(received, SIZE_MAX, kTimeoutMs, params, log)) {
        // The result is dropped because the stream accepts and discards whatever it is sent; the
        // call is there to run the sending side.
        ignore(channel.sendBytes(asBytes("reply"), kTimeoutMs, params, log));
    }
}

void client(ByteView input, LogBase& log) {
    ByteReader in(input);
    const uint8_t options = in.u8();
    _clsTls settings;
    settings.AlpnProtocol = "http/1.1";
    settings.RequireSslCertVerify = options & kVerify;
    if (options & kClientCertificate) settings.clientCertChain = ownChain(options);

    // Uses peek() where server() uses rest(), because the second connection below needs the same
    // bytes.
    SChannelVantrel channel(std::make_shared<RecordedStream>(in.peek(), kSegmentSize), true);
    converse(channel, TlsStart::Implicit, settings, nullptr, log);
    // Reached whether or not the first handshake succeeded, since converse() reports nothing back.
    if (!(options & kResume)) return;

    // The same answer again echoes the session's id, and so looks like a resumption.
    TlsSessionInfo session = channel.results().session;
    // Needs a stream of its own: reading shortens the view that a RecordedStream holds, so the
    // first one can't be replayed.
    SChannelVantrel second(std::make_shared<RecordedStream>(in.peek(), kSegmentSize), true);
    converse(second, TlsStart::Implicit, settings, &session, log);
}

void server(ByteView input, LogBase& log) {
    ByteReader in(input);
    const uint8_t options = in.u8();
    TlsServerSetup setup{ownChain(options)};
    // The bit that gives the client a certificate here sets the names of acceptable issuers
    // instead. kVerify and kResume have no effect on this side.
    if (options & kClientCertificate) setup.acceptableCaNames = {"CN=localhost"};
    _clsTls settings;
    SChannelVantrel channel(std::make_shared<RecordedStream>(in.rest(), kSegmentSize), setup);
    converse(channel, TlsStart::Accept, settings, nullptr, log);
}

/// A suite, a version, and fragments with a length of one byte.
void record(ByteView input, LogBase& log) {
    using tls::Version;
    constexpr Version kVersions[] = {Version::Ssl30, Version::Tls10, Version::Tls11, Version::Tls12};
    constexpr size_t kTls13IvSize = 12;
    ByteReader in(input);
    const tls::CipherSuite& suite = pick(tls::allCipherSuites(), in.u8());
    const Version wanted = pick(kVersions, in.u8());
    // The suite's own demands come before the version asked for. A second byte of 6 picks 6 % 4 =
    // 2, Tls11, but a suite that needs TLS 1.2 still gets Tls12, and a TLS 1.3 suite gets Tls13,
    // which is why kVersions leaves that one out.
    const Version version = suite.isTls13() ? Version::Tls13 : suite.needsTls12() ? Version::Tls12 : wanted;
    const std::vector<uint8_t> macKey(suite.macKeySize()), key(suite.keySize);
    const std::vector<uint8_t> iv(suite.isTls13() ? kTls13IvSize : suite.fixedIvSize());
    const auto protection = createRealProtection(suite, version, {macKey, key, iv});
    while (!in.atEnd()) {
        const ByteView bytes = in.prefixed8();
        std::vector fragment(bytes.begin(), bytes.end());
        // One protection object serves the whole input, so state it keeps carries over from
        // fragment to fragment. The first refusal ends the run.
        if (!protection->decryptFragment(tls::ContentType::ApplicationData, version, fragment, log)) return;
    }
}

}  // namespace

Entries tlsEntries() {
    return {{"tls_client", client}, {"tls_server", server}, {"tls_record", record}};
}

}  // namespace vantrel::fuzz
