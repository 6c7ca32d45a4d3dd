// Opening channels and sending their requests (RFC 4254 sections 5.1 and 6).
#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "crypto/keys/ssh_message.h"
#include "net/ssh/ssh_channel_layer.h"
#include "net/ssh/ssh_fields.h"
#include "net/ssh/ssh_message_numbers.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {
namespace {

using ssh_msg::kChannelData;
using ssh_msg::kChannelExtendedData;
using ssh_msg::kChannelFailure;
using ssh_msg::kChannelOpen;
using ssh_msg::kChannelOpenConfirmation;
using ssh_msg::kChannelOpenFailure;
using ssh_msg::kChannelRequest;
using ssh_msg::kChannelSuccess;

std::atomic<uint32_t> channelCounter = 100;
constexpr uint32_t kTunnelMaxPacket = 32768;

std::string pair(std::string_view name, uint32_t value) {
    return std::string(name) + '=' + std::to_string(value);
}
std::string quotedPair(std::string_view name, std::string_view value) {
    return std::string(name) + "=\"" + std::string(value) + '"';
}

bool parseOpenConfirmation(ByteView payload, SshChannel& channel, LogBase& log) {
    SshReader in(payload);
    if (in.u8() != kChannelOpenConfirmation) return log.fail("Error parsing channel open response (1)");
    const uint32_t recipient = in.u32();
    if (!in.ok()) return log.fail("Error parsing channel open response (2)");
    log.LogDataLong("ClientChannelNum", recipient);
    channel.serverChannelNum = in.u32();
    if (!in.ok()) return log.fail("Error parsing channel open response (3)");
    log.LogDataLong("ServerChannelNum", channel.serverChannelNum);
    channel.serverInitialWindow = channel.serverWindow = in.u32();
    if (!in.ok()) return log.fail("Error parsing channel open response (4)");
    log.LogDataLong("ServerInitialWindowSize", channel.serverInitialWindow);
    channel.serverMaxPacket = in.u32();
    if (!in.ok()) return log.fail("Error parsing channel open response (5)");
    log.LogDataLong("serverMaxPacketSize", channel.serverMaxPacket);
    return true;
}

bool parseOpenFailure(ByteView payload, ChannelOpenResult& result, LogBase& log) {
    SshReader in(payload);
    if (in.u8() != kChannelOpenFailure) return log.fail("Error parsing channel open failure (1)");
    in.u32();
    if (!in.ok()) return log.fail("Error parsing channel open failure (2)");
    result.reasonCode = in.u32();
    if (!in.ok()) return log.fail("Error parsing channel open failure (3)");
    const std::string_view description = in.parseString();
    if (!in.ok()) return log.fail("Error parsing channel open failure (4)");
    result.description = description;
    return true;
}

constexpr std::string_view kReasonMeanings[] = {
    "",
    "Server says it is administratively prohibited.",
    "Server says the connect failed (no further details provided by the server).",
    "Server says it is an unknown channel type.",
    "Server says it has a resource shortage.",
};

DataBuffer openPayload(SshChannelPort& t, const SshChannel& channel, std::string& sessionText, LogBase& log) {
    DataBuffer payload;
    payload.appendChar(kChannelOpen);
    SshMessage::pack_string(channel.channelType, payload);
    SshMessage::pack_uint32(channel.clientChannelNum, payload);
    SshMessage::pack_uint32(channel.clientInitialWindow, payload);
    SshMessage::pack_uint32(channel.clientMaxPacket, payload);
    sessionText = channel.channelType + " " + pair("channel", channel.clientChannelNum);
    if (log.verbose()) {
        log.LogData("channelType", channel.channelType);
        log.LogDataLong("clientChannel", channel.clientChannelNum);
        log.LogDataLong("clientInitialWindowSize", channel.clientInitialWindow);
        log.LogDataLong("clientMaxPacketSize", channel.clientMaxPacket);
    }
    if (channel.channelType == "x11") {
        SshMessage::pack_string(channel.x11OriginatorAddress, payload);
        SshMessage::pack_uint32(channel.x11OriginatorPort, payload);
        sessionText +=
            quotedPair("x11_address", channel.x11OriginatorAddress) + pair("x11_port", channel.x11OriginatorPort);
    } else if (channel.channelType == "direct-tcpip") {
        const HostAndPort local = t.getSockName();
        SshMessage::pack_string(channel.directHost, payload);
        SshMessage::pack_uint32(channel.directPort, payload);
        SshMessage::pack_string(local.host, payload);
        SshMessage::pack_uint32(static_cast<uint32_t>(local.port), payload);
        sessionText += quotedPair("tcp_host", channel.directHost) + pair("tcp_port", channel.directPort);
        if (log.verbose()) {
            log.LogData("directTcpHost", channel.directHost);
            log.LogDataLong("directTcpPort", channel.directPort);
            log.LogData("originatorIP", local.host);
            log.LogDataLong("originatorPort", local.port);
        }
    }
    return payload;
}

/// Waits for the reply to an open, filing what comes for other channels.
bool awaitOpenReply(SshChannelPort& t, SshChannel& channel, ChannelOpenResult& result, SshReadParams& rp,
                    SocketParams& sp, LogBase& log) {
    bool loggedExtraneous = false;
    for (;;) {
        rp.channelNum = channel.clientChannelNum;
        rp.channelBeingOpened = &channel;
        const bool read = t.readExpectedMessage(rp, true, sp, log);
        result.disconnected = rp.receivedDisconnect;
        if (!read) return log.fail("Error reading channel response.");
        if (rp.messageChannel == channel.clientChannelNum) {
            if (rp.messageType != kChannelRequest) return true;
            rp.returnPayload.clear();
            continue;
        }
        // The read loop has filed it into its own channel; only the reply to this open ends the wait.
        if (channel.ownerKind == ChannelOwner::sftp && !loggedExtraneous) {
            log.LogInfo(
                "Received extraneous reply to open channel request (InitializeSFtp), reading again for the correct "
                "reply...");
            loggedExtraneous = true;
        }
        rp.returnPayload.clear();
    }
}

}  // namespace

uint32_t nextClientChannelNum() {
    return channelCounter.fetch_add(1);
}

const char* channelMsgName(unsigned msgType) {
    static constexpr const char* kNames[] = {
        "CHANNEL_OPEN",    "CHANNEL_OPEN_CONFIRMATION", "CHANNEL_OPEN_FAILURE", "CHANNEL_WINDOW_ADJUST",
        "CHANNEL_DATA",    "CHANNEL_EXTENDED_DATA",     "CHANNEL_EOF",          "CHANNEL_CLOSE",
        "CHANNEL_REQUEST", "CHANNEL_SUCCESS",           "CHANNEL_FAILURE"};
    return msgType >= kChannelOpen && msgType <= kChannelFailure ? kNames[msgType - kChannelOpen] : "?";
}

bool sshTransportOpenChannel(SshChannelPort& t, std::unique_ptr<SshChannel> channel, ChannelOpenResult& result,
                             SshReadParams& rp, SocketParams& sp, LogBase& log) {
    const std::scoped_lock lock(t.transportLock());
    LogContextExitor context(log, "sshTransportOpenChannel");
    result = {};
    if (rp.handlerMode && !rp.handler) log.LogError("No m_pHandler.");
    if (!channel) return false;

    const bool globalscape = channel->ownerKind == ChannelOwner::sftp && t.serverVersionContains("Globalscape");
    channel->clientChannelNum = globalscape && !t.channelPool().channelExists(0) ? 0 : nextClientChannelNum();
    sp.initFlags();

    std::string sessionText;
    const DataBuffer payload = openPayload(t, *channel, sessionText, log);
    struct ForgetOpening {
        SshReadParams& rp;
        ~ForgetOpening() { rp.channelBeingOpened = nullptr; }
    } forget{rp};
    if (!t.sendSshPacket("CHANNEL_OPEN", sessionText, payload, sp, log)) {
        log.LogError("Error sending open channel request");
        result.disconnected = rp.receivedDisconnect;
        return false;
    }
    log.LogInfo("Sent open channel request");
    if (!awaitOpenReply(t, *channel, result, rp, sp, log)) return false;

    result.messageType = rp.messageType;
    if (rp.messageType == kChannelOpenConfirmation) {
        if (!parseOpenConfirmation(rp.returnPayload.view(), *channel, log)) return false;
    } else if (rp.messageType == kChannelOpenFailure) {
        if (parseOpenFailure(rp.returnPayload.view(), result, log)) {
            log.LogDataLong("reasonCode", result.reasonCode);
            log.LogData("errorDescrip", result.description);
            if (result.reasonCode >= 1 && result.reasonCode <= 4)
                log.LogData("reasonCodeMeaning", kReasonMeanings[result.reasonCode]);
        }
        return false;
    } else {
        log.LogError("Unexpected message type received in response to open channel request.");
        log.LogDataLong("messageType", rp.messageType);
        return false;
    }
    result.channelNum = channel->clientChannelNum;
    t.channelPool().addChannel(std::move(channel));
    return true;
}

SshChannel* openDirectTcpChannel(SshChannelPort& t, std::string_view host, uint32_t port, uint32_t& channelNum,
                                 SshReadParams& rp, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "openDirectTcpChannel");
    channelNum = kAnyChannel;
    if (log.verbose()) {
        log.LogData("hostname", host);
        log.LogDataLong("port", port);
    }
    auto channel = std::make_unique<SshChannel>();
    channel->ownerKind = ChannelOwner::tunnelClient;
    channel->channelType = "direct-tcpip";
    // Packets of 32 KiB, as other clients offer: a forwarded stream is bulk data more often than not.
    channel->clientMaxPacket = kTunnelMaxPacket;
    channel->directHost = trimmed(host, " \t\r\n");
    channel->directPort = port;
    ChannelOpenResult result;
    if (!sshTransportOpenChannel(t, std::move(channel), result, rp, sp, log)) {
        log.LogError("Failed to open direct-tcpip channel");
        log.LogDataLong("failCode", result.reasonCode);
        log.LogData("failReason", result.description);
        if (result.disconnected) log.LogError("SSH server disconnected.");
        return nullptr;
    }
    if (log.verbose()) {
        log.LogInfo("[SSH] Direct TCP/IP channel successfully opened.");
        log.LogDataLong("channelNum", result.channelNum);
    }
    channelNum = result.channelNum;
    ChannelCheckout opened = t.channelPool().checkoutChannel(channelNum);
    return opened.get();
}

namespace {

struct RequestTexts {
    std::string_view sent, sendError, success, failure, unexpected;
};

/// What may come before the reply. A server may start a shell or a command before it answers the request, so their
/// first output, end and close are filed into the channel and the wait goes on.
enum class Tolerates { nothing, dataBeforeReply, oneExtendedData, programOutput };

DataBuffer requestHeader(uint32_t serverChannel, std::string_view type, bool wantReply) {
    DataBuffer payload;
    payload.appendChar(kChannelRequest);
    SshMessage::pack_uint32(serverChannel, payload);
    SshMessage::pack_string(type, payload);
    SshMessage::pack_bool(wantReply, payload);
    return payload;
}

/// Sends a request that wants a reply, and waits for CHANNEL_SUCCESS or CHANNEL_FAILURE.
bool sendRequest(SshChannelPort& t, const SshChannelInfo& channel, const DataBuffer& payload,
                 std::string_view sessionText, const RequestTexts& texts, Tolerates tolerates, SshReadParams& rp,
                 SocketParams& sp, LogBase& log, bool& disconnected) {
    disconnected = false;
    if (!t.sendSshPacket("CHANNEL_REQUEST", sessionText, payload, sp, log)) {
        disconnected = sp.connectionClosed;
        return log.fail(texts.sendError);
    }
    if (!texts.sent.empty()) log.LogInfo(texts.sent);
    bool extendedSeen = false;
    for (;;) {
        rp.channelNum = channel.clientChannelNum;
        if (!t.readExpectedMessage(rp, true, sp, log)) {
            disconnected = rp.receivedDisconnect;
            return log.fail(extendedSeen ? "Error reading channel response.." : "Error reading channel response.");
        }
        disconnected = rp.receivedDisconnect;
        const uint32_t type = rp.messageType;
        if (type == kChannelSuccess) {
            log.LogInfo(texts.success);
            return true;
        }
        if (type == kChannelFailure) return log.fail(texts.failure);
        if (rp.receivedDisconnect) return log.fail("Disconnected from SSH server.");
        if (type == kChannelRequest && tolerates != Tolerates::oneExtendedData) continue;
        if (type == kChannelData && tolerates == Tolerates::dataBeforeReply) {
            log.LogInfo("Received unexpected SSH2_MSG_CHANNEL_DATA. Reading again for the expected response.");
            continue;
        }
        if (tolerates == Tolerates::programOutput && type >= kChannelData && type <= kChannelRequest) continue;
        if (type == kChannelExtendedData && tolerates == Tolerates::oneExtendedData && !extendedSeen) {
            extendedSeen = true;
            continue;
        }
        log.LogError(texts.unexpected);
        log.LogDataLong("messageType", type);
        return false;
    }
}

}  // namespace

bool sendReqPty(SshChannelPort& t, const SshChannelInfo& channel, const PtyRequest& pty, std::span<const TtyMode> modes,
                SshReadParams& rp, SocketParams& sp, LogBase& log, bool& disconnected) {
    const std::scoped_lock lock(t.transportLock());
    sp.initFlags();
    DataBuffer payload = requestHeader(channel.serverChannelNum, "pty-req", true);
    SshMessage::pack_string(pty.termType, payload);
    for (const uint32_t value : {pty.widthChars, pty.heightRows, pty.widthPixels, pty.heightPixels})
        SshMessage::pack_uint32(value, payload);
    SshMessage::pack_binString(encodeTtyModes(modes).view(), payload);
    static constexpr RequestTexts texts{
        "Sent PTY request", "Error sending PTY request", "Received SUCCESS response to PTY request.",
        "Received FAILURE response to PTY request.", "Unexpected message type received in response to PTY request."};
    return sendRequest(t, channel, payload, "pty-req " + pair("channel", channel.clientChannelNum), texts,
                       Tolerates::nothing, rp, sp, log, disconnected);
}

bool sendReqX11Forwarding(SshChannelPort& t, const SshChannelInfo& channel, bool singleConnection,
                          std::string_view authProtocol, std::string_view authCookie, uint32_t screenNum,
                          SshReadParams& rp, SocketParams& sp, LogBase& log, bool& disconnected) {
    const std::scoped_lock lock(t.transportLock());
    sp.initFlags();
    DataBuffer payload = requestHeader(channel.serverChannelNum, "x11-req", true);
    SshMessage::pack_bool(singleConnection, payload);
    SshMessage::pack_string(authProtocol, payload);
    SshMessage::pack_string(authCookie, payload);
    SshMessage::pack_uint32(screenNum, payload);
    static constexpr RequestTexts texts{"Sent X11 forwarding request", "Error sending X11 forwarding request",
                                        "Received SUCCESS response to X11 forwarding request.",
                                        "Received FAILURE response to X11 forwarding request.",
                                        "Unexpected message type received in response to X11 forwarding request."};
    return sendRequest(t, channel, payload, "x11-req " + pair("channel", channel.clientChannelNum), texts,
                       Tolerates::nothing, rp, sp, log, disconnected);
}

bool sendReqSetEnv(SshChannelPort& t, const SshChannelInfo& channel, std::string_view name, std::string_view value,
                   SshReadParams& rp, SocketParams& sp, LogBase& log, bool& disconnected) {
    const std::scoped_lock lock(t.transportLock());
    sp.initFlags();
    DataBuffer payload = requestHeader(channel.serverChannelNum, "env", true);
    SshMessage::pack_string(name, payload);
    SshMessage::pack_string(value, payload);
    static constexpr RequestTexts texts{
        "Sent env request", "Error sending env request", "Received SUCCESS response to env request.",
        "Received FAILURE response to env request.", "Unexpected message type received in response to env request."};
    return sendRequest(t, channel, payload, "env " + std::string(name) + "=" + std::string(value), texts,
                       Tolerates::dataBeforeReply, rp, sp, log, disconnected);
}

bool sendReqShell(SshChannelPort& t, const SshChannelInfo& channel, SshReadParams& rp, SocketParams& sp, LogBase& log,
                  bool& disconnected) {
    const std::scoped_lock lock(t.transportLock());
    sp.initFlags();
    const DataBuffer payload = requestHeader(channel.serverChannelNum, "shell", true);
    static constexpr RequestTexts texts{"Sent shell request", "Error sending shell request",
                                        "Received SUCCESS response to shell request.",
                                        "Received FAILURE response to shell request.",
                                        "Unexpected message type received in response to shell request."};
    return sendRequest(t, channel, payload, "shell " + pair("channel", channel.clientChannelNum), texts,
                       Tolerates::programOutput, rp, sp, log, disconnected);
}

bool sendReqExec(SshChannelPort& t, const SshChannelInfo& channel, ByteView command, SshReadParams& rp,
                 SocketParams& sp, LogBase& log, bool& disconnected) {
    const std::scoped_lock lock(t.transportLock());
    sp.initFlags();
    const auto zero = std::find(command.begin(), command.end(), uint8_t{0});
    const ByteView text = command.first(static_cast<size_t>(zero - command.begin()));
    std::string commandQp;
    encodeQuotedPrintable(text, commandQp);
    log.LogData("commandQP", commandQp);
    DataBuffer payload = requestHeader(channel.serverChannelNum, "exec", true);
    SshMessage::pack_binString(text, payload);
    static constexpr RequestTexts texts{"", "Error sending exec request", "Received SUCCESS response to exec request.",
                                        "Received FAILURE response to exec request.",
                                        "Unexpected message type received in response to exec request."};
    return sendRequest(t, channel, payload,
                       "exec " + pair("channel", channel.clientChannelNum) + " " + quotedPair("command", asText(text)),
                       texts, Tolerates::programOutput, rp, sp, log, disconnected);
}

bool sendReqSubsystem(SshChannelPort& t, const SshChannelInfo& channel, ByteView name, SshReadParams& rp,
                      SocketParams& sp, LogBase& log, bool& disconnected) {
    const std::scoped_lock lock(t.transportLock());
    LogContextExitor context(log, "sendReqSubsystem");
    sp.initFlags();
    log.LogData("subsystemName", asText(name));
    DataBuffer payload = requestHeader(channel.serverChannelNum, "subsystem", true);
    SshMessage::pack_binString(name, payload);
    static constexpr RequestTexts texts{"Sent subsystem request", "Error sending subsystem request",
                                        "Received SUCCESS response to subsystem request.",
                                        "Received FAILURE response to subsystem request.",
                                        "Unexpected message type received in response to subsystem request."};
    return sendRequest(t, channel, payload, "subsystem " + quotedPair("name", asText(name)), texts,
                       Tolerates::oneExtendedData, rp, sp, log, disconnected);
}

bool sendReqSignal(SshChannelPort& t, uint32_t serverChannelNum, ByteView signalName, SocketParams& sp, LogBase& log) {
    const std::scoped_lock lock(t.transportLock());
    LogContextExitor context(log, "sendReqSignal");
    sp.initFlags();
    DataBuffer payload = requestHeader(serverChannelNum, "signal", false);
    SshMessage::pack_binString(signalName, payload);
    if (!t.sendSshPacket("CHANNEL_REQUEST", "signal " + quotedPair("name", asText(signalName)), payload, sp, log))
        return log.fail("Error sending signal");
    log.LogInfo("Sent signal...");
    return true;
}

bool sendReqWindowChange(SshChannelPort& t, uint32_t serverChannelNum, const PtyRequest& size, SocketParams& sp,
                         LogBase& log) {
    const std::scoped_lock lock(t.transportLock());
    LogContextExitor context(log, "sendReqWindowChange");
    sp.initFlags();
    DataBuffer payload = requestHeader(serverChannelNum, "window-change", false);
    for (const uint32_t value : {size.widthChars, size.heightRows, size.widthPixels, size.heightPixels})
        SshMessage::pack_uint32(value, payload);
    if (!t.sendSshPacket("CHANNEL_REQUEST: window-change", "", payload, sp, log))
        return log.fail("Error sending window-change request");
    log.LogInfo("Sent window-change request");
    return true;
}

}  // namespace vantrel
