// The SSH client's setup, where the input is all that the server sends, and the protection of its packets.
#include "compress/stream_codec.h"
#include "core/byte_reader.h"
#include "entry.h"
#include "fixtures.h"
#include "net/connection/socket2.h"
#include "net/socket/vantrel_socket.h"
#include "net/ssh/ssh_algorithms.h"
#include "net/ssh/ssh_packet_protection.h"
#include "net/ssh/ssh_transport.h"
#include "shortcuts.h"

namespace vantrel::fuzz {

namespace {

/// The identification lines, the server's KEXINIT and its key-exchange reply. The options pick the offer.
void client(ByteView input, LogBase& log) {
    ByteReader in(input);
    const uint8_t options = in.u8();
    auto carrier = makeRef<Socket2>();
    carrier->useTunnelStream(std::make_shared<RecordedStream>(in.rest()));
    auto transport = makeRef<SshTransport>();
    transport->settings.enableCompression = options & 1;
    transport->settings.preferRsaHostKey = options & 2;
    transport->settings.idleTimeoutMs = 1000;
    transport->useCarrier(carrier);
    ProgressMonitor progress;
    SocketParams params(progress);
    if (!transport->sshSetupConnection(params, log)) return;
    std::string methods;
    ignore(transport->getAuthMethods(methods, params, log));
}

/// A cipher and a MAC chosen by the first two bytes, all keys zero, and packets as the server would send them.
void packet(ByteView input, LogBase& log) {
    constexpr std::string_view kCiphers[] = {"chacha20-poly1305@openssh.com",
                                             "aes128-ctr",
                                             "aes256-cbc",
                                             "3des-cbc",
                                             "blowfish-cbc",
                                             "twofish256-cbc",
                                             "arcfour256"};
    constexpr std::string_view kMacs[] = {"hmac-sha2-256-etm@openssh.com", "hmac-sha1", "hmac-sha2-512", "hmac-md5",
                                          "hmac-sha1-96"};
    ByteReader in(input);
    const SshCipherRow* cipher = findSshCipher(pick(kCiphers, in.u8()));
    const SshMacRow* mac = findSshMac(pick(kMacs, in.u8()));
    const std::vector<uint8_t> zeros(64);
    auto opener = SshPacketProtection::create(cipher->id, mac->id, zeros, zeros, zeros, false, log);
    if (!opener) return;
    for (uint32_t sequence = 0; !in.atEnd(); ++sequence) {
        const ByteView bytes = in.prefixed16();
        std::vector<uint8_t> packet(bytes.begin(), bytes.end());
        if (packet.size() < opener->firstReadSize()) return;
        const uint32_t length = opener->openLength(sequence, packet.data());
        if (length + 4 + opener->tagSize() != packet.size()) return;
        if (!opener->open(sequence, MutableByteView(packet.data(), packet.size()), log)) return;
    }
}

}  // namespace

Entries sshEntries() {
    return {{"ssh_client", client}, {"ssh_packet", packet}};
}

}  // namespace vantrel::fuzz
