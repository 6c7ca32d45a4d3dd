// Data flow on open channels, the filing of received channel messages, and closing (RFC 4254 sections 5.2 to 6.10).
#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/log_base.h"
#include "crypto/keys/ssh_message.h"
#include "net/ssh/ssh_channel_layer.h"
#include "net/ssh/ssh_message_numbers.h"
#include "net/ssh/ssh_tunnel_client.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

using ssh_msg::kChannelClose;
using ssh_msg::kChannelData;
using ssh_msg::kChannelEof;
using ssh_msg::kChannelExtendedData;
using ssh_msg::kChannelFailure;
using ssh_msg::kChannelRequest;
using ssh_msg::kChannelWindowAdjust;

/// The client window is refilled once half of it is used, so that the server always has room to go on sending while
/// the adjustment travels: a refill only near the end stalls a fast server on every window.
constexpr uint32_t kWindowRefillLevel = 0x100000;
/// Below this server window, a long send looks for window adjustments before every packet.
constexpr uint32_t kLowServerWindow = 8200;
// The test is "greater than", so after a look that found something, 17 packets go out before the
// next one: the counter has to reach 17.
constexpr uint32_t kSendsBetweenLooks = 16;
// One minute is the default patience of a send whose window is shut.
constexpr uint64_t kWindowWaitLimitMs = 60000;

// Shared by all connections in the process, hence atomic. fetch_add gives the old value, so the
// calls that see 0 to 9 write the line and later ones stay quiet.
std::atomic<int> tooSmallLines = 0;

// Exactly 5 ms is taken as a mistaken setting and replaced by 30 seconds. The new value is stored
// in `rp`, so a loop that calls this on every pass corrects and logs it once.
void fixTotalTimeout(SshReadParams& rp, std::string_view line, LogBase& log) {
    if (rp.totalTimeoutMs != 5) return;
    if (tooSmallLines.fetch_add(1) < 10) log.LogError(line);
    rp.totalTimeoutMs = 30000;
}

/// The total limit as the read loop applies it: below a second it means 30 seconds.
uint64_t effectiveTotalMs(uint32_t totalMs) {
    // Both 0 and 999 become 30000, while 1000 stays 1000. The read loops test for zero beforehand
    // and then apply no limit; sendChannelData does not, so there zero means a wait of 30 seconds.
    return totalMs < 1000 ? 30000 : totalMs;
}

std::string pair(std::string_view name, uint64_t value) {
    return std::string(name) + '=' + std::to_string(value);
}

void sessionLine(SshChannelPort& t, std::string_view text, std::string_view pairs) {
    if (!t.sessionLogging()) return;
    std::string line = "TRAN< ";
    line += text;
    line += pairs;
    line += "\r\n";
    t.appendSessionLog(line);
}

// Every channel message we send starts with these five bytes: the type and the server's number for
// the channel. It is not our number, because the recipient looks the channel up in its own
// numbering.
DataBuffer channelMessage(uint8_t type, uint32_t serverChannel) {
    DataBuffer payload;
    payload.appendChar(type);
    SshMessage::pack_uint32(serverChannel, payload);
    return payload;
}

bool sendChannelFailure(SshChannelPort& t, uint32_t serverChannel, SocketParams& sp, LogBase& log) {
    if (!t.sendSshPacket("CHANNEL_FAILURE", "", channelMessage(kChannelFailure, serverChannel), sp, log))
        return log.fail("Error sending channel reply message");
    return true;
}

ChannelCheckout anyChannelOrLog(SshChannelPort& t, uint32_t channelNum, LogBase& log) {
    // The closed list is searched too, so a channel that moveClosedChannels has moved is still
    // found here, unlike in openChannelOrLog.
    ChannelCheckout channel = t.channelPool().checkoutAnyChannel(channelNum);
    if (!channel) {
        log.LogError("Channel not found.");
        log.LogDataLong("clientChannelNum", channelNum);
    }
    return channel;
}

/// The channel of a data send, checked out, which the read parameters then name.
ChannelCheckout channelToSendOn(SshChannelPort& t, uint32_t channelNum, SshReadParams& rp, LogBase& log) {
    if (channelNum == kAnyChannel) {
        log.LogError("No SSH channel.");
        return {};
    }
    ChannelCheckout channel = anyChannelOrLog(t, channelNum, log);
    // The number is recorded only for a channel that exists, so a failed lookup leaves the read
    // parameters as they were.
    if (channel) rp.channelNum = channelNum;
    return channel;
}

/// An open channel, for EOF and CLOSE.
ChannelCheckout openChannelOrLog(SshChannelPort& t, uint32_t channelNum, LogBase& log, bool listChannels) {
    ChannelCheckout channel = t.channelPool().checkoutChannel(channelNum);
    if (!channel) {
        log.LogError("Open channel not found");
        log.LogDataLong("clientChannelNum", channelNum);
        // The pool's lists in the log show whether the channel is on the closed list or gone
        // altogether.
        if (listChannels) t.channelPool().logChannels(log);
    }
    return channel;
}

/// Reads what waits, so that window adjustments of any channel are filed. False ends the send.
bool lookForWindowAdjust(SshChannelPort& t, SshReadParams& caller, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "winAdjustCheck", log.verbose());
    for (;;) {
        const bool waiting = t.isIncomingDataAvailable(sp, log);
        if (sp.hasNonTimeoutError()) {
            sp.logSocketResults("lowWindowSizeCheck", log);
            return false;
        }
        // Nothing left to read is the normal end of the look, and the send goes on.
        if (!waiting) return true;
        // The counter restarts only when something is there to be read. With nothing waiting it
        // keeps its value, so a send that was due for a look looks again before its next packet.
        t.sendsSinceRead() = 0;
        // A fresh set of parameters keeps the caller's message type, payload and end flags
        // untouched. The caller's data destinations are not passed on, so data that arrives during
        // a send is not appended to them.
        SshReadParams rp;
        rp.totalTimeoutMs = caller.totalTimeoutMs;
        rp.handlerMode = caller.handlerMode;
        rp.handler = caller.handler;
        rp.stderrToStdout = caller.stderrToStdout;
        rp.idleTimeoutMs = 0;
        const bool read = t.readMessage(rp, sp, log);
        // This is noted before any of the returns below, so the caller can tell a DISCONNECT that
        // its send ran into from another failure.
        if (rp.receivedDisconnect) caller.sendMetDisconnect = true;
        if (sp.abortCheck(log)) return log.fail("aborted by user application.");
        if (sp.hasNonTimeoutError()) {
            sp.logSocketResults("sshWindowAdjust1", log);
            return false;
        }
        if (rp.receivedDisconnect) return log.fail("Received DISCONNECT");
        // A read that brought no message but met no hard error, such as a timeout, does not stop
        // the send.
        if (!read) return true;
    }
}

}  // namespace

bool consumeRecvWindow(SshChannelPort& t, SshChannel& channel, uint32_t count, SocketParams& sp, LogBase& log) {
    // The subtraction is capped so that the unsigned window stops at zero and does not wrap to a
    // huge one.
    channel.clientWindow -= std::min(count, channel.clientWindow);
    // A tunnel client that cannot keep up gets its window back once its queue has room again.
    if (channel.tunnelClient && channel.tunnelClient->toClientFull()) return true;
    return refillRecvWindow(t, channel, sp, log);
}

bool refillRecvWindow(SshChannelPort& t, SshChannel& channel, SocketParams& sp, LogBase& log) {
    // With the default window of 0x200000, a channel that has taken 0x80000 bytes has 0x180000
    // left and sends nothing; at 0x100000 used, 0x100000 is left and the refill goes out.
    if (channel.clientWindow > kWindowRefillLevel) return true;
    // The amount has to be worked out before the next line restores the window. In the example
    // above it is 0x200000 - 0x100000 = 0x100000, which brings the server back to the full initial
    // window.
    const uint32_t amount = channel.clientInitialWindow - channel.clientWindow;
    channel.clientWindow = channel.clientInitialWindow;
    DataBuffer payload = channelMessage(kChannelWindowAdjust, channel.serverChannelNum);
    SshMessage::pack_uint32(amount, payload);
    if (!t.sendSshPacket("WINDOW_ADJUST", pair("channel", channel.clientChannelNum) + " " + pair("amount", amount),
                         payload, sp, log))
        return log.fail("Error sending window-adjust request");
    return true;
}

namespace {

/// How a send waits for the server's window: until it holds `needed` bytes, for at most `limitMs`; a send that has
/// already split its data gives up the connection with the wait.
struct WindowWait {
    // One byte of room is enough for channelSendData2, which cuts its data to fit. sendChannelData
    // asks for the size of its whole message.
    uint32_t needed = 1;
    uint64_t limitMs = kWindowWaitLimitMs;
    bool disconnectAtLimit = true;
};

/// Waits until the server opens its window.
bool readUntilRcvWindowAdjust(SshChannelPort& t, SshChannel& channel, SshReadParams& caller, SocketParams& sp,
                              LogBase& log, const WindowWait& wait = {}) {
    LogContextExitor context(log, "readUntilRcvWindowAdjust");
    const uint64_t start = tickCountMs();
    // The window grows under this loop: the WINDOW_ADJUST case of processChannelMsg adds to the
    // same record, which the caller keeps checked out.
    while (channel.serverWindow < wait.needed) {
        sp.initFlags();
        SshReadParams rp;
        rp.totalTimeoutMs = caller.totalTimeoutMs;
        rp.handlerMode = caller.handlerMode;
        rp.handler = caller.handler;
        rp.stderrToStdout = caller.stderrToStdout;
        rp.idleTimeoutMs = 0;
        (void)t.readMessage(rp, sp, log);
        if (rp.receivedDisconnect) caller.sendMetDisconnect = true;
        if (sp.abortCheck(log)) return log.fail("aborted by user application.");
        // A timeout alone is not an error here; the loop's own clock decides when to give up.
        if (sp.hasNonTimeoutError()) {
            sp.logSocketResults("sshWindowAdjust1", log);
            return false;
        }
        if (rp.receivedDisconnect) return log.fail("Received DISCONNECT");
        if (channel.receivedClose) return log.fail("Received CHANNEL_CLOSE");
        // Room is tested before the clock, so an adjustment that arrives just as the limit passes
        // still lets the send continue.
        if (channel.serverWindow >= wait.needed) break;
        if (tickCountMs() - start > wait.limitMs) {
            // Part of a split send may already be with the server, so the stream cannot simply be
            // taken up again and the connection is dropped.
            if (wait.disconnectAtLimit) t.disconnectSocket(sp, log);
            return log.fail("No WINDOW_ADJUST seems to be coming...");
        }
    }
    // A timeout met while waiting must not remain in the flags, where the caller would take it for
    // the result of the send.
    sp.initFlags();
    return true;
}

}  // namespace

bool channelSendData2(SshChannelPort& t, uint32_t channelNum, ByteView data, uint32_t chunkSize, SshReadParams& rp,
                      SocketParams& sp, LogBase& log) {
    // The transport stays locked for the whole send, waits included, so the pieces of one call are
    // not mixed with those of another.
    const std::scoped_lock lock(t.transportLock());
    LogContextExitor context(log, "channelSendData2", log.verbose() || rp.handlerMode);
    ChannelCheckout channel = channelToSendOn(t, channelNum, rp, log);
    if (!channel) return false;
    // The lookup comes first, so an empty send still fails on a missing channel. sendChannelData
    // has it the other way round and succeeds without looking.
    if (data.empty()) return true;

    // A chunk size of 0 becomes 1024 and yields 960 data bytes per message. With 50000 and a
    // server limit of 32768, the limit wins and each message carries 32704. A server limit of 0
    // counts as unknown and caps nothing.
    uint32_t chunk = std::max<uint32_t>(chunkSize, 1024);
    if (channel->serverMaxPacket != 0) chunk = std::min(chunk, channel->serverMaxPacket);
    // A server packet limit of 64 or less leaves no room for data beside the headers; send small pieces anyway.
    const size_t perMessage = chunk > 64 ? chunk - 64 : chunk;
    // The counter belongs to the port and not to this call, so many short sends add up to a look
    // just as one long send does.
    uint32_t& sendsSinceRead = t.sendsSinceRead();
    while (!data.empty()) {
        // The size is fixed before the look below, which can only enlarge the window, so `n` never
        // exceeds it. If `n` is 0 and the look has already opened the window, the wait returns at
        // once and the next pass computes a new size.
        const size_t n = std::min<size_t>({data.size(), perMessage, channel->serverWindow});
        if (channel->serverWindow < kLowServerWindow || sendsSinceRead > kSendsBetweenLooks) {
            // Raising the counter past the threshold keeps the looks going on each packet until
            // one of them actually reads something.
            if (channel->serverWindow < kLowServerWindow) sendsSinceRead = kSendsBetweenLooks + 1;
            if (!lookForWindowAdjust(t, rp, sp, log)) return false;
            // Only this channel's own CLOSE ends its send.
            if (channel->receivedClose) return log.fail("Received CHANNEL_CLOSE");
        }
        if (n == 0) {
            if (!readUntilRcvWindowAdjust(t, *channel, rp, sp, log)) return false;
            // The server has just been slow to grant room, so the next pass looks for further
            // adjustments before it sends.
            sendsSinceRead = kSendsBetweenLooks + 1;
            continue;
        }
        DataBuffer payload = channelMessage(kChannelData, channel->serverChannelNum);
        SshMessage::pack_binString(data.first(n), payload);
        ++sendsSinceRead;
        if (!t.sendSshPacket("CHANNEL_DATA", pair("channel", channelNum) + " " + pair("numBytes", payload.size()),
                             payload, sp, log))
            return log.fail("Error sending data");
        // The packet has gone out by now, so this only leaves a trace. It happens with tiny
        // limits: at 64, a full piece of 64 bytes plus 9 of headers makes 73, while a limit of 65
        // gives a single data byte and a payload of 10.
        if (payload.size() > channel->serverMaxPacket && channel->serverMaxPacket != 0) {
            log.LogError("Sent packet larger than what server can accept.");
            log.LogDataLong("sizeOfPacketSent", payload.size());
            log.LogDataLong("serverMaxPacketSize", channel->serverMaxPacket);
        }
        // Only the data bytes count against the window, not the type, channel number and length in
        // front of them. They are deducted after the send succeeded, and `n` was capped by the
        // window, so this cannot wrap.
        channel->serverWindow -= static_cast<uint32_t>(n);
        data = data.subspan(n);
    }
    return true;
}

// Sends the data as exactly one CHANNEL_DATA, for callers whose message must not be split;
// channelSendData2 is the one that cuts data into pieces.
bool sendChannelData(SshChannelPort& t, uint32_t channelNum, ByteView data, SshReadParams& rp, SocketParams& sp,
                     LogBase& log) {
    if (data.empty()) return true;
    const std::scoped_lock lock(t.transportLock());
    LogContextExitor context(log, "sendChannelData", log.verbose() || rp.handlerMode);
    ChannelCheckout channel = channelToSendOn(t, channelNum, rp, log);
    if (!channel) return false;
    // RFC 4254 section 5.2: never past the server's window. The message stays whole, so it waits for room.
    if (data.size() > channel->serverWindow) {
        // The window is a 32-bit number, so no adjustment could ever make room for more. The test
        // also protects the narrowing cast below.
        if (data.size() > UINT32_MAX) return log.fail("The message is larger than any SSH window.");
        log.LogInfo("Waiting for the server's window to hold the whole message.");
        // Nothing of the message has been sent yet, so running out of time fails this call alone
        // and leaves the connection up.
        const WindowWait wait{static_cast<uint32_t>(data.size()), effectiveTotalMs(rp.totalTimeoutMs), false};
        if (!readUntilRcvWindowAdjust(t, *channel, rp, sp, log, wait)) return false;
    }
    DataBuffer payload = channelMessage(kChannelData, channel->serverChannelNum);
    SshMessage::pack_binString(data, payload);
    if (!t.sendSshPacket("CHANNEL_DATA", pair("channel", channelNum) + " " + pair("numBytes", payload.size()), payload,
                         sp, log))
        return log.fail("Error sending data");
    // Either the data fitted from the start or the wait returned with at least this much room, so
    // the window cannot go below zero.
    channel->serverWindow -= static_cast<uint32_t>(data.size());
    return true;
}

namespace {

/// The texts of EOF and CLOSE, which are sent alike.
struct ChannelEnd {
    uint8_t type;
    std::string_view name, context, again, sent, failed;
    // Whether a failed lookup also writes the pool's channels to the log; only CLOSE does so.
    bool listChannels;
};
constexpr ChannelEnd kEof{kChannelEof,
                          "CHANNEL_EOF",
                          "channelSendEof",
                          "Warning: Already sent EOF on this channel...",
                          "Sent SSH Channel EOF",
                          "Error sending EOF",
                          false};
constexpr ChannelEnd kClose{kChannelClose,
                            "CHANNEL_CLOSE",
                            "channelSendClose",
                            "Warning: Already sent CLOSE on this channel...",
                            "Sent SSH Channel CLOSE",
                            "Error sending CLOSE",
                            true};

/// Sends EOF or CLOSE on an open channel, again when it was sent before.
bool sendChannelEnd(SshChannelPort& t, uint32_t channelNum, const ChannelEnd& end, SocketParams& sp, LogBase& log) {
    const std::scoped_lock lock(t.transportLock());
    LogContextExitor context(log, end.context);
    // CLOSE leaves the caller's flags alone; it is also sent from inside processChannelMsg, in the
    // middle of a read.
    if (end.type == kChannelEof) sp.initFlags();
    ChannelCheckout channel = openChannelOrLog(t, channelNum, log, end.listChannels);
    if (!channel) return false;
    // A repeat is logged but not suppressed. Callers that must not send a second CLOSE, such as
    // closeChannel and processChannelMsg, test sentClose beforehand.
    if (end.type == kChannelEof ? channel->sentEof : channel->sentClose) {
        log.LogError(end.again);
        log.LogDataLong("clientChannelNum", channelNum);
    }
    if (!t.sendSshPacket(end.name, pair("channel", channelNum), channelMessage(end.type, channel->serverChannelNum), sp,
                         log))
        return log.fail(end.failed);
    // The flags change only after the packet has gone out, so a failed send leaves the channel as
    // not yet ended. The tunnel client has its own copy of the CLOSE flag, which must follow the
    // channel's.
    if (end.type == kChannelEof) {
        channel->sentEof = true;
    } else {
        channel->sentClose = true;
        if (channel->tunnelClient) channel->tunnelClient->sentClose = true;
    }
    log.LogInfo(end.sent);
    return true;
}

}  // namespace

bool channelSendEof(SshChannelPort& t, uint32_t channelNum, SocketParams& sp, LogBase& log) {
    return sendChannelEnd(t, channelNum, kEof, sp, log);
}

bool channelSendClose(SshChannelPort& t, uint32_t channelNum, SocketParams& sp, LogBase& log) {
    return sendChannelEnd(t, channelNum, kClose, sp, log);
}

namespace {

bool processChannelRequest(SshChannelPort& t, SshChannel& channel, ByteView payload, SshReadParams& rp,
                           SocketParams& sp, LogBase& log) {
    const bool chatty = log.verbose() && !rp.handlerMode;
    if (chatty) log.LogInfo("Received CHANNEL REQUEST message");
    // The fields are read in wire order: message type, recipient, request type, want-reply. One
    // ok() test after the last read covers them all, and what follows in the message depends on
    // the request type.
    SshReader in(payload);
    in.u8();
    const uint32_t recipient = in.u32();
    const std::string type(in.parseString());
    const bool wantReply = in.parseBool();
    if (!in.ok()) return log.fail("Failed to parse CHANNEL_REQUEST");
    if (chatty) {
        log.LogDataLong("channelNum", recipient);
        log.LogData("requestType", type);
        log.LogDataBool("wantReply", wantReply);
    }
    std::string pairs = pair("channel", recipient) + " requestType=\"" + type + '"';
    // The lower-case copy serves the keepalive search alone; the two exit requests are compared
    // exactly as sent.
    std::string lower = type;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });

    if (type == "exit-status") {
        // The flag is set before the code is read, so a wait ends even on a message cut short.
        // exitStatus then keeps its earlier value, which is 0 at first.
        channel.receivedExitStatus = true;
        const uint32_t status = in.u32();
        if (in.ok()) channel.exitStatus = status;
        if (log.verbose()) log.LogDataLong("exitStatusCode", channel.exitStatus);
        sessionLine(t, "CHANNEL_REQUEST: ", pairs + " " + pair("statusCode", channel.exitStatus));
        return true;
    }
    if (lower.find("keepalive") != std::string::npos || lower.find("keep-alive") != std::string::npos) {
        sessionLine(t, "CHANNEL_REQUEST: ", pairs);
        if (!t.sendIgnore(sp, log)) return false;
        if (!wantReply) return true;
        if (!sendChannelFailure(t, channel.serverChannelNum, sp, log)) return false;
        if (t.sessionLogging()) t.appendSessionLog("TRAN* (this is not actually a failure, it is normal)\r\n");
        return true;
    }
    if (type == "exit-signal") {
        LogContextExitor context(log, "parseExitSignal");
        const std::string_view signal = in.parseString();
        const bool core = in.parseBool();
        const std::string_view message = in.parseString();
        // The three fields are taken over together or not at all. They are views into the payload
        // and are copied into the channel's strings while it still exists.
        if (in.ok()) {
            channel.signalName = signal;
            channel.coreDumped = core;
            channel.errorMessage = message;
            channel.receivedExitSignal = true;
            log.LogData("signalName", signal);
        }
        sessionLine(t, "CHANNEL_REQUEST: ",
                    pairs + " signalName=\"" + channel.signalName + "\" errorMessage=\"" + channel.errorMessage +
                        "\" " + pair("coreDumped", channel.coreDumped));
        return true;
    }
    sessionLine(t, "CHANNEL_REQUEST: ", pairs);
    // Any other request is refused, but only when the server wants a reply; an unasked reply would
    // be matched to the wrong request. Without one, ignoring it counts as success.
    return !wantReply || sendChannelFailure(t, channel.serverChannelNum, sp, log);
}

/// The data of a CHANNEL_DATA or CHANNEL_EXTENDED_DATA, or nothing when it does not parse.
std::optional<ByteView> channelDataOf(ByteView payload, bool extended) {
    // The result is a view into `payload`, valid only until that buffer is moved, changed or
    // freed.
    SshReader in(payload);
    in.u8();
    in.u32();
    // Extended data has a four-byte type code before the length. It is skipped, so all kinds of
    // extended data are treated alike.
    if (extended) in.u32();
    const ByteView data = in.prefixed32();
    if (!in.ok()) return std::nullopt;
    return data;
}

/// The server may send no more than the window we have given it (RFC 4254 section 5.2). We hold the window back
/// only where data cannot be passed on, so a server that ignores it would otherwise fill our memory: what lies beyond
/// the window is refused, nothing more is granted, and the channel is closed.
bool withinRecvWindow(SshChannelPort& t, SshChannel& channel, size_t length, SocketParams& sp, LogBase& log) {
    // Using the window up exactly is allowed: with 100 bytes left, a message of 100 passes and one
    // of 101 is refused whole.
    if (length <= channel.clientWindow) return true;
    log.LogError("The server sent more channel data than the window allows.");
    log.LogDataLong("clientChannelNum", channel.clientChannelNum);
    log.LogDataLong("numBytes", length);
    log.LogDataLong("clientWinSize", channel.clientWindow);
    // With the window at zero, further data on this channel fails the same test.
    channel.clientWindow = 0;
    if (channel.tunnelClient) {
        // The tunnel client is told why as well as to stop, since it keeps its own state beside
        // the channel's.
        channel.tunnelClient->windowOverrun = true;
        channel.tunnelClient->stopRequested = true;
    }
    // No second CLOSE goes out if either side has already sent one. The result is dropped because
    // the caller gets false in any case.
    if (!channel.sentClose && !channel.receivedClose) (void)channelSendClose(t, channel.clientChannelNum, sp, log);
    return false;
}

}  // namespace

// Files one received channel message into the channel's record and the read parameters. False
// means that the read should not go on: no such channel, an overrun window or a reply that could
// not be sent. A message that does not parse is logged and passed over with true.
bool processChannelMsg(SshChannelPort& t, unsigned msgType, uint32_t recipient, DataBuffer& payload, SshReadParams& rp,
                       SocketParams& sp, LogBase& log) {
    // The waiting code, such as readChannelDataEx, decides by these two whether this was the
    // message it wanted.
    rp.messageType = msgType;
    rp.messageChannel = recipient;
    LogContextExitor context(log, "processChannelMsg", rp.handlerMode);
    if (rp.handlerMode && log.verbose()) log.LogData("messageType", channelMsgName(msgType));
    sp.initFlags();

    // The closed list is included because messages can still arrive for a channel that has been
    // moved there.
    ChannelCheckout held = t.channelPool().checkoutAnyChannel(recipient);
    SshChannel* channel = held.get();
    // A channel still being opened is not in the pool, so its record comes from the read
    // parameters. No check-out is held on it; whoever is opening it keeps it alive.
    if (!channel && rp.channelBeingOpened && rp.channelBeingOpened->clientChannelNum == recipient)
        channel = rp.channelBeingOpened;
    if (!channel) {
        log.LogError("Internal error: The SshChannel is missing.");
        log.LogDataLong("clientChannelNum", recipient);
        log.LogError("process channel message failed");
        return false;
    }
    const std::string channelPair = pair("channel", recipient);
    switch (msgType) {
        case kChannelData: {
            sessionLine(t, "CHANNEL_DATA: ", channelPair + " " + pair("payloadSize", payload.size()));
            const auto data = channelDataOf(payload.view(), false);
            if (!data) {
                log.LogError("Failed to parse CHANNEL_DATA message.");
                return true;
            }
            // The length is taken now because the handler path moves the payload away, after which
            // the view in `data` must not be used.
            const auto length = static_cast<uint32_t>(data->size());
            // The test comes before the data is stored, so refused bytes never reach a buffer or
            // the handler.
            if (!withinRecvWindow(t, *channel, length, sp, log)) return false;
            if (rp.handler) {
                rp.returnPayload = std::move(payload);
                rp.handler->handleChannelMessage(rp, *channel, log);
            } else {
                DataBuffer& destination = rp.dataDestination ? *rp.dataDestination : channel->m_dataPickup;
                destination.append(*data);
            }
            // The window is charged once the data has been passed on, so a tunnel client whose
            // queue this message filled is already seen as full and gets no refill.
            return consumeRecvWindow(t, *channel, length, sp, log);
        }
        case kChannelExtendedData: {
            sessionLine(t, "CHANNEL_EXTENDED_DATA: ", channelPair + " " + pair("payloadSize", payload.size()));
            const auto data = channelDataOf(payload.view(), true);
            if (!data) {
                log.LogError("Failed to parse EXTENDED_DATA message.");
                return true;
            }
            if (!withinRecvWindow(t, *channel, data->size(), sp, log)) return false;
            // The caller's own buffer comes first, then the normal data buffer if the two streams
            // are to be merged, and otherwise the separate one. Unlike CHANNEL_DATA, this does not
            // go to the handler.
            DataBuffer& destination = rp.extendedDataDestination ? *rp.extendedDataDestination
                                      : rp.stderrToStdout        ? channel->m_dataPickup
                                                                 : channel->extendedDataPickup;
            destination.append(*data);
            if (log.verbose()) log.LogInfo("Received extended data.");
            (void)consumeRecvWindow(t, *channel, static_cast<uint32_t>(data->size()), sp, log);
            return true;
        }
        case kChannelWindowAdjust: {
            SshReader in(payload.view());
            // Passes over the type byte and the four bytes of the channel number.
            in.skip(5);
            const uint32_t amount = in.u32();
            if (!in.ok()) {
                log.LogError("Failed to parse WINDOW_ADJUST message.");
                return true;
            }
            sessionLine(t, "WINDOW_ADJUST: ", channelPair + " " + pair("numBytes", amount));
            // This is what a send blocked in readUntilRcvWindowAdjust is waiting for. The amount
            // is added to what is left; it does not replace it.
            channel->serverWindow += amount;
            return true;
        }
        case kChannelEof:
            // The flag goes to the channel for good and to the read parameters for this wait, both
            // before the handler runs, so that it sees the new state.
            channel->receivedEof = rp.receivedEof = true;
            if (channel->tunnelClient) channel->tunnelClient->receivedEof = true;
            rp.returnPayload = std::move(payload);
            sessionLine(t, "CHANNEL_EOF: ", channelPair);
            if (rp.handler) rp.handler->handleChannelMessage(rp, *channel, log);
            return true;
        case kChannelClose:
            channel->receivedClose = rp.receivedClose = true;
            if (channel->tunnelClient) channel->tunnelClient->receivedClose = true;
            rp.returnPayload = std::move(payload);
            sessionLine(t, "CHANNEL_CLOSE: ", channelPair);
            if (rp.handler) rp.handler->handleChannelMessage(rp, *channel, log);
            // RFC 4254 wants each CLOSE answered by one, unless ours went first. A channel still
            // being opened is left out: channelSendClose searches only the open list and would not
            // find it.
            if (!channel->sentClose && channel != rp.channelBeingOpened) (void)channelSendClose(t, recipient, sp, log);
            return true;
        // These answer a request of ours, so nothing is filed in the channel; the payload is left
        // for the code that waits for the reply.
        case ssh_msg::kChannelOpenConfirmation:
        case ssh_msg::kChannelOpenFailure:
        case ssh_msg::kChannelSuccess:
        case kChannelFailure:
            sessionLine(t, std::string(channelMsgName(msgType)) + ": ", channelPair);
            rp.returnPayload = std::move(payload);
            return true;
        case kChannelRequest: return processChannelRequest(t, *channel, payload.view(), rp, sp, log);
        // An unknown message is logged and passed over, so it does not end the connection.
        default:
            log.LogError("Unexpected SSH channel message.");
            log.LogDataLong("messageType", msgType);
            return true;
    }
}

bool readChannelDataEx(SshChannelPort& t, uint32_t channelNum, bool dataOnly, SshReadParams& rp, SocketParams& sp,
                       LogBase& log) {
    const std::scoped_lock lock(t.transportLock());
    ChannelCheckout channel = t.channelPool().checkoutAnyChannel(channelNum);
    // A missing channel returns true with channelGone set, so callers must test that flag before
    // they take the result for data.
    if (!channel) {
        log.LogInfo("Channel no longer exists.");
        rp.channelGone = true;
        return true;
    }
    rp.channelGone = false;
    bool movedData = false;
    // Data that an earlier read filed in the record is handed over before the network is touched;
    // otherwise the call could wait for bytes that have already arrived.
    if (rp.dataDestination && !channel->m_dataPickup.empty()) {
        rp.dataDestination->append(channel->m_dataPickup.view());
        channel->m_dataPickup.clear();
        movedData = true;
    }
    if (rp.extendedDataDestination && !dataOnly && !channel->extendedDataPickup.empty()) {
        rp.extendedDataDestination->append(channel->extendedDataPickup.view());
        channel->extendedDataPickup.clear();
        return true;
    }
    if (movedData) return true;
    if (rp.handlerMode && !rp.handler) log.LogError("No m_pHandler.");
    rp.messageType = 0;
    rp.messageChannel = kAnyChannel;
    if (!t.checkSendIgnore(sp, log)) return log.fail("checkSendIgnore failed.");
    // The state is copied before the first wait too, so that the early return below reports a
    // close that came earlier.
    copyChannelState(rp, *channel);
    // Nothing more will arrive on this channel, and its buffers were dealt with above, so a wait
    // could only run into the timeout.
    if (channel->receivedClose || channel->disconnected) return true;

    // A start time set by the caller is kept, so one total limit can span many calls;
    // readChannelToClose relies on this. `callStart` measures this call alone.
    if (rp.startTickMs == 0) rp.startTickMs = tickCountMs();
    const uint64_t callStart = tickCountMs();
    sp.initFlags();
    rp.returnPayload.clear();
    // Only a change during this call ends the wait. With an EOF from before, the loop can still go
    // on to collect an exit status or the CLOSE.
    const bool hadEof = channel->receivedEof, hadExit = channel->receivedExitStatus,
               hadSignal = channel->receivedExitSignal;
    rp.channelNum = channelNum;
    while (t.readMessage(rp, sp, log)) {
        fixTotalTimeout(rp, "sshRp.m_totalTimeoutMs_wf is too small (5)", log);
        if (rp.totalTimeoutMs != 0 && tickCountMs() - rp.startTickMs > effectiveTotalMs(rp.totalTimeoutMs)) {
            sp.timedOut = true;
            return log.fail("too much time.");
        }
        copyChannelState(rp, *channel);
        // The read also files messages of other channels, and those must not end this wait.
        const bool ours = rp.messageChannel == channelNum;
        const auto because = [&](std::string_view reason) {
            if (log.verbose()) log.LogInfo(reason);
            return true;
        };
        // CLOSE is tested without regard to its earlier state, because the check before the loop
        // has ruled out that it was already there.
        if (channel->receivedClose) return because("Returning because of CHANNEL_CLOSE");
        if (channel->receivedEof && !hadEof) return because("Returning because of channel EOF");
        if (channel->receivedExitStatus && !hadExit) return because("Returning because of channel exit-status");
        if (channel->receivedExitSignal && !hadSignal) return because("Returning because of channel exit-signal");
        if (ours || channelNum == kAnyChannel) {
            if (rp.messageType == kChannelData) return true;
            if (!dataOnly && (rp.messageType == kChannelExtendedData || rp.messageType == kChannelRequest)) return true;
        }
        // An idle wait of 0 is a poll: one message has been read, it was not the awaited kind, and
        // the call reports a timeout instead of trying again.
        if (rp.idleTimeoutMs == 0) {
            sp.timedOut = true;
            return false;
        }
        if (rp.totalTimeoutMs != 0 && tickCountMs() - callStart >= rp.totalTimeoutMs) {
            log.LogInfo("SSH read channel timeout: Elapsed time greater than max total time allowed.");
            sp.timedOut = true;
            return false;
        }
        sp.initFlags();
        // The payload of a message that did not end the wait must not be returned with the next
        // one.
        rp.returnPayload.clear();
    }
    return false;
}

// Gives 1 when a message of any channel was read, 0 when none came in time and -1 on a socket
// error. `channelNum` names the channel of the message and stays at the wildcard if there is none.
int waitForChannelData(SshChannelPort& t, SshReadParams& rp, uint32_t& channelNum, SocketParams& sp, LogBase& log) {
    const std::scoped_lock lock(t.transportLock());
    LogContextExitor context(log, "waitForChannelData");
    if (rp.handlerMode && !rp.handler) log.LogError("No m_pHandler.");
    channelNum = kAnyChannel;
    rp.messageChannel = rp.channelNum = kAnyChannel;
    if (t.readMessage(rp, sp, log)) {
        channelNum = rp.messageChannel;
        return 1;
    }
    return sp.hasNonTimeoutError() ? -1 : 0;
}

bool readChannelToClose(SshChannelPort& t, uint32_t channelNum, SshReadParams& rp, SocketParams& sp, LogBase& log,
                        bool& disconnected) {
    const std::scoped_lock lock(t.transportLock());
    LogContextExitor context(log, "readChannelToClose");
    if (rp.handlerMode && !rp.handler) log.LogError("No m_pHandler.");
    sp.initFlags();
    disconnected = false;
    rp.channelNum = channelNum;
    // The clock starts once for the whole drain, so a server that keeps sending data cannot
    // stretch the wait past the total limit.
    rp.startTickMs = tickCountMs();
    DataBuffer discarded;
    for (;;) {
        fixTotalTimeout(rp, "sshRp.m_totalTimeoutMs_wf is too small (3)", log);
        if (rp.totalTimeoutMs != 0 && tickCountMs() - rp.startTickMs > effectiveTotalMs(rp.totalTimeoutMs)) {
            sp.timedOut = true;
            return false;
        }
        discarded.clear();
        // Late data of both kinds goes into a buffer that is emptied on each pass, so it does not
        // pile up while we wait for the CLOSE.
        rp.dataDestination = rp.extendedDataDestination = &discarded;
        rp.receivedEof = rp.receivedClose = rp.receivedDisconnect = false;
        rp.messageChannel = kAnyChannel;
        rp.messagesReceived = 0;
        const bool read = readChannelData(t, channelNum, rp, sp, log);
        // `discarded` is local, so the pointers are cleared straight after the read, before any
        // return could leave them dangling in the caller's parameters.
        rp.dataDestination = rp.extendedDataDestination = nullptr;
        disconnected = rp.receivedDisconnect;
        if (disconnected) return log.fail("disconnected.");
        // This has to be tested apart from `read`, since a missing channel does not count as a
        // failed read in readChannelDataEx.
        if (rp.channelGone) return log.fail("Channel no longer exists.");
        // A plain timeout returns without an error line; the flags in `sp` tell the caller.
        if (sp.hasOnlyTimeout()) return false;
        if (!read) return log.fail("readChannelData failed.");
        if (sp.hasNonTimeoutError()) {
            sp.logSocketResults("readChannelData", log);
            return false;
        }
        if (sp.abortCheck(log)) return log.fail("Aborted by app.");
        if (rp.receivedClose) return true;
    }
}

bool closeChannel(SshChannelPort& t, uint32_t channelNum, bool& disconnected, SshReadParams& rp, SocketParams& sp,
                  LogBase& log) {
    // The lock must be one that the same thread can take again: channelSendClose and
    // readChannelToClose lock it too while it is held here.
    const std::scoped_lock lock(t.transportLock());
    LogContextExitor context(log, "closeChannel");
    if (rp.handlerMode && !rp.handler) log.LogError("No m_pHandler.");
    disconnected = false;
    bool receivedClose = false;
    {
        // The inner block gives the check-out back before the end of the function. If it were
        // still held, moveClosedChannels could not delete the record and would only mark it.
        ChannelCheckout channel = anyChannelOrLog(t, channelNum, log);
        if (!channel) return false;
        // A second call succeeds at once without waiting for the server's CLOSE.
        if (channel->sentClose) {
            log.LogInfo("CHANNEL_CLOSE already sent for this channel.");
            log.LogDataLong("clientChannelNum", channelNum);
            return true;
        }
        receivedClose = channel->receivedClose;
    }
    rp.channelNum = channelNum;
    if (!channelSendClose(t, channelNum, sp, log)) return log.fail("Failed to send channel CLOSE.");
    bool result = true;
    // If the server closed first, our CLOSE completes the exchange and there is nothing to wait
    // for.
    if (!receivedClose) {
        result = readChannelToClose(t, channelNum, rp, sp, log, disconnected);
        if (!result) log.LogError("Failed to readToClose.");
    }
    // The lists are tidied even when the wait failed; a channel without the server's CLOSE simply
    // stays on the open list.
    t.channelPool().moveClosedChannels();
    return result;
}

}  // namespace vantrel
