// The read loop of a connected transport (RFC 4253 sections 9 to 11): re-keys, IGNORE, DEBUG, banners, global
// requests and DISCONNECT are handled on the way; channel messages go to the channel layer.
#include <atomic>

#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "crypto/keys/ssh_message.h"
#include "net/connection/socket2.h"
#include "net/socket/socket_params.h"
#include "net/ssh/ssh_kex.h"
#include "net/ssh/ssh_message_numbers.h"
#include "net/ssh/ssh_transport.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

using ssh_msg::kDebug;
using ssh_msg::kDisconnect;
using ssh_msg::kGlobalRequest;
using ssh_msg::kIgnore;
using ssh_msg::kKexInit;
using ssh_msg::kNewKeys;
using ssh_msg::kRequestFailure;
using ssh_msg::kUserAuthBanner;

constexpr uint32_t kSixHoursMs = 21'600'000;
constexpr uint32_t kDefaultTotalMs = 30000;
constexpr uint32_t kDisconnectByApplication = 11;
constexpr size_t kPacketReserve = 65800;

// Shared by both complaints about a total limit of 5 ms.
std::atomic<int> tooSmallComplaints{0};

void complainTooSmall(uint32_t& totalMs, std::string_view which, LogBase& log) {
    if (totalMs != 5) return;
    if (tooSmallComplaints.fetch_add(1) < 10)
        log.LogError(std::string("sshRp.m_totalTimeoutMs_wf is too small ") + std::string(which));
    totalMs = kDefaultTotalMs;
}

struct MessageName {
    unsigned type;
    std::string_view name;
};

constexpr MessageName kMessageNames[] = {
    {1, "DISCONNECT"},
    {2, "IGNORE"},
    {3, "UNIMPLEMENTED"},
    {4, "DEBUG"},
    {5, "SERVICE_REQUEST"},
    {6, "SERVICE_ACCEPT"},
    {20, "KEXINIT"},
    {21, "NEWKEYS"},
    {30, "KEXDH_INIT"},
    {31, "KEX_DH_GEX_GROUP/KEXDH_REPLY"},
    {32, "KEX_DH_GEX_INIT"},
    {33, "KEX_DH_GEX_REPLY"},
    {50, "USERAUTH_REQUEST"},
    {51, "USERAUTH_FAILURE"},
    {52, "USERAUTH_SUCCESS"},
    {53, "USERAUTH_BANNER"},
    {60, "USERAUTH_PK_OK"},
    {61, "USERAUTH_INFO_RESPONSE"},
    {80, "GLOBAL_REQUEST"},
    {81, "REQUEST_SUCCESS"},
    {82, "REQUEST_FAILURE"},
    {90, "CHANNEL_OPEN"},
    {91, "CHANNEL_OPEN_CONFIRMATION"},
    {92, "CHANNEL_OPEN_FAILURE"},
    {93, "CHANNEL_WINDOW_ADJUST"},
    {94, "CHANNEL_DATA"},
    {95, "CHANNEL_EXTENDED_DATA"},
    {96, "CHANNEL_EOF"},
    {97, "CHANNEL_CLOSE"},
    {98, "CHANNEL_REQUEST"},
    {99, "CHANNEL_SUCCESS"},
    {100, "CHANNEL_FAILURE"},
};

/// The messages that the channel layer files: global-request replies and everything about a channel.
bool forChannelLayer(unsigned type) {
    return type == ssh_msg::kRequestSuccess || type == kRequestFailure ||
           (type >= ssh_msg::kChannelOpen && type <= ssh_msg::kChannelFailure);
}

uint32_t channelNumberOf(unsigned type, ByteView payload) {
    if (type < ssh_msg::kChannelOpen || type > ssh_msg::kChannelFailure) return kAnySshChannel;
    SshReader in(payload);
    in.u8();
    const uint32_t channel = in.u32();
    return !in.ok() ? kAnySshChannel : channel;
}

}  // namespace

std::string msgTypeName(unsigned type) {
    for (const MessageName& row : kMessageNames)
        if (row.type == type) return std::string(row.name);
    return std::to_string(type);
}

void SshTransport::initReadParamsTimeouts(SshReadParams& read) const {
    const uint32_t idle = settings.idleTimeoutMs;
    read.idleTimeoutMs = idle == kSshNoIdleLimit ? 0 : idle == 0 ? kSixHoursMs : idle;
    read.totalTimeoutMs = settings.readTimeoutMs;
}

bool SshTransport::checkTotalTimeout(SshReadParams& read, SocketParams& params) const {
    if (read.totalTimeoutMs == 0) return false;
    const uint64_t now = tickCountMs();
    if (read.startTickMs == 0) read.startTickMs = now;
    const uint32_t limit = read.totalTimeoutMs < 1000 ? kDefaultTotalMs : read.totalTimeoutMs;
    if (now > read.startTickMs && now - read.startTickMs > limit) {
        params.timedOut = true;
        return true;
    }
    return false;
}

bool SshTransport::readMessage(SshReadParams& read, SocketParams& params, LogBase& log) {
    const std::lock_guard lock(mutex_);
    params.initFlags();
    read.clearForRead();
    if (read.handlerMode && !read.returnPayload.empty()) log.LogInfo("m_dbReturnPayload is non-empty.");
    if (read.startTickMs == 0) read.startTickMs = tickCountMs();
    if (!carrier_) {
        log.LogError("Not connected to the SSH server.");
        params.connectionClosed = true;
        return false;
    }
    DataBuffer payload;
    payload.reserve(kPacketReserve);
    for (;;) {
        read.messageType = 0;
        payload.clear();
        complainTooSmall(read.totalTimeoutMs, "(1)", log);
        if (read.channelNum != kAnySshChannel && checkTotalTimeout(read, params)) return false;

        const bool poll = read.idleTimeoutMs == 0;
        if (!readPacket(payload, poll, poll ? 5 : read.idleTimeoutMs, params, log)) {
            if (!params.hasOnlyTimeout()) params.logSocketResults("sshReadMessage", log);
            return false;
        }
        if (params.progress.abortCheck(log)) {
            params.aborted = true;
            log.LogError("Aborted by app.");
            return false;
        }
        if (payload.empty()) continue;
        ++read.messagesReceived;
        const unsigned type = SshMessage::payloadMsgType(payload.view());
        const bool channelMessage = ssh_msg::isChannelMessage(type);
        if (!channelMessage) logSessionMessage("TRAN< ", msgTypeName(type));
        if (log.verbose()) log.LogData("mType", msgTypeName(type));

        if (ssh_msg::isKeyExchangeMessage(type)) {
            const bool ours = kex_->startedHere;
            if (type == kKexInit) log.LogInfo("Received KEXINIT from server...");
            if (!handleKexMessage(type, payload.view(), params, log)) {
                log.LogError(type == kKexInit   ? "rekeyStart failed."
                             : type == kNewKeys ? "rekeyNewKeys failed."
                                                : "rekeyKexDhReply failed.");
                params.fatalError = true;
                onConnectionLost(params, log);
                return false;
            }
            if (type == kNewKeys && ours) {
                read.messageType = type;
                return true;
            }
            continue;
        }
        if (handleTransportMessage(type, payload.view(), read, params, log)) {
            if (params.hasAnyError()) return false;
            continue;
        }
        if (type == kDisconnect) return handleDisconnect(payload.view(), read, params, log);

        const std::shared_ptr<SshChannelLayer> layer = forChannelLayer(type) ? channelLayer() : nullptr;
        if (!layer) {
            read.messageType = type;
            read.messageChannel = channelNumberOf(type, payload.view());
            read.returnPayload = std::move(payload);
            return true;
        }
        const uint32_t channel = channelNumberOf(type, payload.view());
        read.messageChannel = channel;
        if (log.verbose() && !read.handlerMode) log.LogDataLong("channelNum", channel);
        if (read.handler) {
            read.messageType = type;
            const bool ok = layer->processChannelMsg(type, channel, payload.view(), read, params, log);
            if (!ok && read.handlerMode) log.LogInfo("returning failed status...");
            return ok;
        }
        if (read.handlerMode) log.LogInfo("Handling channel specific message without m_pHandler.");
        read.messageType = type;
        if (!layer->processChannelMsg(type, channel, payload.view(), read, params, log)) {
            log.LogError("Failed to process channel message.");
            return false;
        }
        if (read.channelNum == kAnySshChannel || read.channelNum == channel) return true;
    }
}

bool SshTransport::readExpectedMessage(SshReadParams& read, bool skipWindowAdjusts, SocketParams& params,
                                       LogBase& log) {
    const LogContextExitor context(log, "readExpectedMessage", read.handlerMode);
    if (read.handlerMode && !read.handler) log.LogError("No m_pHandler.");
    read.messageType = 0;
    if (read.startTickMs == 0) read.startTickMs = tickCountMs();
    for (;;) {
        complainTooSmall(read.totalTimeoutMs, "(2)", log);
        if (checkTotalTimeout(read, params)) {
            if (log.verbose()) {
                log.LogInfo("Too much time elapsed waiting for response.");
                log.LogDataLong("totalTimeoutMs", read.totalTimeoutMs);
            }
            return false;
        }
        if (!readMessage(read, params, log)) return false;
        if (params.hasAnyError()) return false;
        if (!(skipWindowAdjusts && read.messageType == ssh_msg::kChannelWindowAdjust)) return true;
    }
}

bool SshTransport::handleTransportMessage(unsigned type, ByteView payload, SshReadParams& read, SocketParams& params,
                                          LogBase& log) {
    static_cast<void>(read);
    params.initFlags();
    switch (type) {
        case kIgnore: return true;
        case kDebug:
            if (log.verbose()) log.LogInfo("[SSH] Received DEBUG message");
            return true;
        case kUserAuthBanner: {
            log.LogInfo("[SSH] Received USERAUTH_BANNER");
            SshReader in(payload);
            in.u8();
            const std::string_view message = in.parseString();
            in.parseString();
            if (!in.ok()) {
                log.LogError("Error parsing banner message (2)");
                return true;
            }
            authBanner_ = message;
            if (!authBanner_.empty()) params.progress.progressInfo("authBanner", authBanner_);
            return true;
        }
        case kGlobalRequest: {
            log.LogInfo("[SSH] Received GLOBAL_REQUEST");
            SshReader in(payload);
            in.u8();
            const std::string_view name = in.parseString();
            if (!in.ok()) {
                log.LogError("Error parsing global request (2)");
                return true;
            }
            const bool wantReply = in.parseBool();
            if (!in.ok()) {
                log.LogError("Error parsing global request (3)");
                return true;
            }
            log.LogData("GlobalRequestName", name);
            log.LogDataBool("WantReply", wantReply);
            if (wantReply) {
                const uint8_t failure = kRequestFailure;
                // A reply too waits for the end of a key exchange of ours (RFC 4253 section 7.1).
                if (!sendMessage("SSH2_MSG_REQUEST_FAILURE", {}, ByteView(&failure, 1), params, log))
                    log.LogError("Error sending SSH2_MSG_REQUEST_FAILURE message to server");
            }
            return true;
        }
        default: return false;
    }
}

bool SshTransport::handleDisconnect(ByteView payload, SshReadParams& read, SocketParams& params, LogBase& log) {
    read.receivedDisconnect = true;
    log.LogInfo("Received DISCONNECT message");
    SshReader in(payload);
    in.u8();
    const uint32_t code = in.u32();
    const std::string_view reason = in.parseString();
    if (!in.ok()) {
        log.LogError("Error parsing disconnect (2)");
    } else {
        disconnectCode_ = code;
        disconnectReason_ = reason;
        log.LogData("DisconnectReason", disconnectReason_);
        logSessionMessage("TRAN* Reason: ", disconnectReason_);
    }
    disconnectSocket(params, log);
    params.connectionClosed = true;
    return false;
}

// Small senders.

bool SshTransport::sendIgnore(ByteView data, SocketParams& params, LogBase& log) {
    const std::lock_guard lock(mutex_);
    DataBuffer message;
    message.appendChar(kIgnore);
    SshMessage::pack_binString(data, message);
    if (!sendMessage("IGNORE", {}, message.view(), params, log)) {
        log.LogError("Error sending IGNORE message");
        return false;
    }
    return true;
}

bool SshTransport::sendChannelReply(bool success, uint32_t serverChannel, SocketParams& params, LogBase& log) {
    const std::lock_guard lock(mutex_);
    DataBuffer message;
    message.appendChar(success ? ssh_msg::kChannelSuccess : ssh_msg::kChannelFailure);
    SshMessage::pack_uint32(serverChannel, message);
    if (!sendMessage(success ? "CHANNEL_SUCCESS" : "CHANNEL_FAILURE", {}, message.view(), params, log)) {
        log.LogError("Error sending channel reply message");
        return false;
    }
    return true;
}

bool SshTransport::sendDisconnect(SocketParams& params, LogBase& log) {
    const std::lock_guard lock(mutex_);
    const LogContextExitor context(log, "sendDisconnect");
    DataBuffer message;
    message.appendChar(kDisconnect);
    SshMessage::pack_uint32(kDisconnectByApplication, message);
    SshMessage::pack_string("disconnect by application", message);
    SshMessage::pack_string("en", message);
    if (!sendPacket("DISCONNECT", {}, message.view(), params, log)) {
        log.LogError("Error sending disconnect");
        return false;
    }
    log.LogInfo("Sent disconnect");
    return true;
}

bool SshTransport::sendKeepAliveIfDue(SocketParams& params, LogBase& log) {
    const std::lock_guard lock(mutex_);
    const uint32_t interval = settings.keepAliveIntervalMs;
    if (interval == 0 || !carrier_) return true;
    const uint64_t now = tickCountMs();
    if (now < lastSendTickMs_ || now - lastSendTickMs_ < interval) return true;
    return sendIgnore({}, params, log);
}

}  // namespace vantrel
