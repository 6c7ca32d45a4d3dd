/*
 * Builds a Wake-on-LAN packet and broadcasts it as a single IPv4 UDP datagram. The hex inputs are
 * decoded and checked by length before a socket is opened, so bad input costs no network work.
 * Success means that the system took the datagram; the protocol has no reply, so nothing here
 * tells whether a computer woke up.
 */
#include "net/socket/wake_on_lan.h"

#include <cerrno>

#include "core/data_buffer.h"
#include "core/log_base.h"
#include "net/socket/socket_address.h"
#include "net/socket/socket_errors.h"
#include "net/socket/socket_handle.h"
#include "text/charset/cls_encode.h"

namespace vantrel {
namespace {

constexpr size_t kMacSize = 6;
constexpr size_t kShortPasswordSize = 4;
constexpr int kMacRepetitions = 16;

std::optional<DataBuffer> magicPacket(std::string_view macAddressHex, std::string_view passwordHex, LogBase& log) {
    DataBuffer mac;
    decodeById(BinaryEncoding::hex, macAddressHex, mac, log);
    if (mac.size() != kMacSize) {
        log.LogError("MAC address must be 6 bytes in length");
        log.LogData("macAddrHex", macAddressHex);
        return std::nullopt;
    }
    DataBuffer password;
    decodeById(BinaryEncoding::hex, passwordHex, password, log);
    // Only the length is logged on failure, which keeps the password itself out of the log.
    if (!password.empty() && password.size() != kShortPasswordSize && password.size() != kMacSize) {
        log.LogError("The SecureOn password for the Wake-on-LAN should be 0, 4, or 6 bytes.");
        log.LogDataLong("passwordLen", password.size());
        return std::nullopt;
    }
    DataBuffer packet;
    packet.appendCharN(0xFF, kMacSize);
    // Six 0xFF bytes and sixteen copies of the address make 6 + 16 * 6 = 102 bytes; a password
    // brings that to 106 or 108.
    for (int i = 0; i < kMacRepetitions; ++i) packet.append(mac);
    packet.append(password);
    return packet;
}

}  // namespace

bool sendWakeOnLan(std::string_view macAddressHex, int port, std::string_view broadcastAddress,
                   std::string_view passwordHex, LogBase& log) {
    LogContextExitor context(log, "sendWakeOnLan");
    const std::optional<DataBuffer> packet = magicPacket(macAddressHex, passwordHex, log);
    if (!packet) return false;
    log.LogData("broadcastIpAddress", broadcastAddress);
    const std::optional<Ipv4Address> address = parseIpv4Literal(broadcastAddress);
    if (!address || !isValidPort(port)) return log.fail("The broadcast address or the port is not valid.");

    const SocketHandle handle(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // The system refuses to send to a broadcast address unless this option is set on the socket.
    if (handle.descriptor() < 0 || !handle.setOption(SOL_SOCKET, SO_BROADCAST, 1)) {
        logSocketError(errno, log);
        return log.fail("Failed to set SO_BROADCAST socket option.");
    }
    const SocketAddress target = SocketAddress(*address).withPort(port);
    // No connect or bind is needed: the target goes with the datagram, and the system picks the
    // source port.
    if (sendto(handle.descriptor(), packet->data(), packet->size(), 0, target.data(), target.size()) < 0) {
        logSocketError(errno, log);
        return log.fail("Failed to send Wake on Lan");
    }
    log.LogInfo("Sent Wake on Lan.");
    return true;
}

}  // namespace vantrel
