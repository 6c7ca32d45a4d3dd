// Ssh: sending on channels, ending and closing them, and what is known of their state.
#include "api/ssh/cls_ssh.h"

#include <algorithm>

#include "core/data_source.h"
#include "core/log_base.h"
#include "core/string_replace.h"
#include "net/ssh/ssh_transport.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

/// The control byte that caret notation gives for the character after '^', or -1.
int caretControlByte(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 64;
    switch (c) {
        case '@': return 0;
        case '[': return 27;
        case '\\': return 28;
        case ']': return 29;
        case '^': return 30;
        case '_': return 31;
        case '?': return 127;
        default: return -1;
    }
}

/// A peer may announce a maximum packet of up to 4 GiB; the read buffer of a send from a source stays bounded.
constexpr uint32_t kSourceChunkLimit = 256 * 1024;

}  // namespace

void ClsSsh::applyCaretControl(DataBuffer& bytes) const {
    if (!CaretControl || bytes.size() < 2) return;
    const ByteView in = bytes.view();
    DataBuffer out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '^' && i + 1 < in.size()) {
            if (const int control = caretControlByte(in[i + 1]); control >= 0) {
                out.appendChar(static_cast<uint8_t>(control));
                ++i;
                continue;
            }
        }
        out.appendChar(in[i]);
    }
    bytes = std::move(out);
}

bool ClsSsh::sendBytes(int channel, ByteView bytes, uint32_t chunkSize, SocketParams& sp, LogBase& log) {
    const auto layer = channels();
    SshReadParams rp = readParams(channel);
    if (!layer || !channelSendData2(*layer, static_cast<uint32_t>(channel), bytes, chunkSize, rp, sp, log)) {
        log.LogError("channelSendData failed.");
        checkLostConnection(sp, rp.receivedDisconnect, log);
        return false;
    }
    return true;
}

std::optional<uint32_t> ClsSsh::sendableChannel(int channel, LogBase& log) {
    if (channel < 0) return std::nullopt;
    const ChannelCheckout held = pool_.checkoutChannel(static_cast<uint32_t>(channel));
    if (!held) return std::nullopt;
    if (held->receivedClose) {
        log.LogError("Already received CLOSE on this channel.");
        return std::nullopt;
    }
    if (log.verbose()) {
        log.LogDataLong("initialWindowSize", held->serverInitialWindow);
        log.LogDataLong("chunkSize", held->serverMaxPacket);
    }
    return held->serverMaxPacket;
}

bool ClsSsh::channelSendData(int channel, ByteView data, SocketParams& sp, LogBase& log) {
    const CritSecExitor lock(objectLock());
    LogContextExitor context(log, "channelSendData");
    if (!checkConnected(log)) return false;
    if (log.verbose()) log.LogDataLong("channel", channel);
    const auto chunk = sendableChannel(channel, log);
    return chunk && sendBytes(channel, data, *chunk, sp, log);
}

bool ClsSsh::ChannelSendData(int channel, ByteView data) {
    Call call(*this, "ChannelSendData");
    call.progress().progressReset(static_cast<int64_t>(data.size()), call.log());
    return call.finish(channelSendData(channel, data, call.params, call.log()));
}

bool ClsSsh::ChannelSendString(int channel, std::string_view text, std::string_view charset) {
    Call call(*this, "ChannelSendString");
    LogBase& log = call.log();
    if (!checkConnected(log)) return false;
    std::string line(text);
    if (bareLf_) {
        log.LogInfo("Using bare-LF line endings.");
        replaceAllOccurances(line, "\r\n", "\n");
    }
    if (log.verbose()) log.LogData("charset", charset);
    DataBuffer bytes;
    if (!convertInputToCharsetName(charset, line, bytes, false, log)) return false;
    applyCaretControl(bytes);
    log.LogDataLong("byteCount", bytes.size());
    log.LogDataLong("channel", channel);
    const auto chunk = sendableChannel(channel, log);
    if (!chunk) return false;
    return call.finish(sendBytes(channel, bytes.view(), *chunk, call.params, log));
}

bool ClsSsh::channelSendNFromSource(int channel, _vnDataSource& source, int64_t count, SocketParams& sp, LogBase& log) {
    const CritSecExitor lock(objectLock());
    LogContextExitor context(log, "channelSendNFromSource");
    if (!checkConnected(log)) return log.fail("Unable to connect.");
    if (log.verbose()) log.LogDataLong("channel", channel);
    if (channel < 0 || !pool_.checkoutChannel(static_cast<uint32_t>(channel)))
        return log.fail("Unable to find the open channel.");
    const auto packet = sendableChannel(channel, log);
    if (!packet) return false;
    if (count == 0) return true;
    if (log.verbose()) log.LogDataLong("numBytesToSend", count);
    if (count < 0) return log.fail("channelSendNFromSource failed.");
    const uint32_t chunk = std::clamp<uint32_t>(*packet, 1, kSourceChunkLimit);
    DataBuffer buffer;
    buffer.resize(chunk + 16);
    const auto failed = [&](std::string_view why) {
        log.LogError(why);
        return log.fail("channelSendNFromSource failed.");
    };
    while (count > 0) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(chunk, count));
        const auto got = source.read(MutableByteView(buffer.data(), want), log);
        if (!got) return failed("Failed to read more bytes from the source.");
        if (*got == 0) return failed("Received 0 bytes?");
        if (!sendBytes(channel, ByteView(buffer.data(), *got), *packet, sp, log))
            return failed("Failed to send channel data.");
        count -= static_cast<int64_t>(*got);
    }
    return true;
}

bool ClsSsh::ChannelSendEof(int channel) {
    Call call(*this, "ChannelSendEof");
    if (!checkConnected(call.log())) return false;
    call.log().LogDataLong("channelNum", channel);
    const auto layer = channels();
    return call.finish(layer && channel >= 0 &&
                       channelSendEof(*layer, static_cast<uint32_t>(channel), call.params, call.log()));
}

bool ClsSsh::channelSendClose(int channel, SocketParams& sp, LogBase& log) {
    const CritSecExitor lock(objectLock());
    LogContextExitor context(log, "channelSendClose");
    if (!checkConnected(log)) return false;
    if (log.verbose()) log.LogDataLong("channelNum", channel);
    ChannelCheckout held = channel < 0 ? ChannelCheckout() : pool_.checkoutAnyChannel(static_cast<uint32_t>(channel));
    if (!held) {
        log.LogError("Channel not found");
        log.LogDataLong("channelNum", channel);
        return false;
    }
    bool result;
    if (held->sentClose) {
        log.LogInfo("This channel is already closed.");
        result = true;
    } else {
        const auto layer = channels();
        result = layer && vantrel::channelSendClose(*layer, static_cast<uint32_t>(channel), sp, log);
    }
    log.LogInfo(result ? "Success." : "Failed.");
    return result;
}

bool ClsSsh::ChannelSendClose(int channel) {
    Call call(*this, "ChannelSendClose");
    if (!checkConnected(call.log())) return false;
    return call.finish(channelSendClose(channel, call.params, call.log()));
}

bool ClsSsh::ChannelIsOpen(int channel) {
    MethodFrame call(*this, "ChannelIsOpen");
    return channel >= 0 && pool_.isChannelOpen(static_cast<uint32_t>(channel));
}

bool ClsSsh::channelReceivedClose(int channel, LogBase& log) {
    const CritSecExitor lock(objectLock());
    LogContextExitor context(log, "channelReceivedClose");
    const ChannelCheckout held = findChannel(channel, log, true);
    if (!held) {
        log.LogDataLong("channel", channel);
        return false;
    }
    if (log.verbose()) held->logInfo(log);
    return held->receivedClose;
}

bool ClsSsh::ChannelReceivedClose(int channel) {
    MethodFrame call(*this, "ChannelReceivedClose");
    return channelReceivedClose(channel, call.log());
}

bool ClsSsh::channelReceivedEof(int channel, LogBase& log) {
    const CritSecExitor lock(objectLock());
    LogContextExitor context(log, "channelReceivedEof");
    const ChannelCheckout held = findChannel(channel, log, true);
    if (!held) {
        log.LogDataLong("channel", channel);
        return false;
    }
    if (log.verbose()) log.LogDataBool("receivedEof", held->receivedEof);
    return held->receivedEof;
}

bool ClsSsh::ChannelReceivedEof(int channel) {
    MethodFrame call(*this, "ChannelReceivedEof");
    return channelReceivedEof(channel, call.log());
}

bool ClsSsh::ChannelReceivedExitStatus(int channel) {
    MethodFrame call(*this, "ChannelReceivedExitStatus");
    const ChannelCheckout held = findChannel(channel, call.log(), true);
    if (!held) return false;
    if (call.log().verbose()) call.log().LogDataBool("receivedExitStatus", held->receivedExitStatus);
    return held->receivedExitStatus;
}

int ClsSsh::GetChannelExitStatus(int channel) {
    MethodFrame call(*this, "GetChannelExitStatus");
    const ChannelCheckout held = findChannel(channel, call.log(), true);
    if (!held) return 0;
    if (!held->receivedExitStatus) {
        call.log().LogError("Exit status has not yet been received.");
        return 0;
    }
    call.log().LogDataLong("exitStatus", static_cast<int>(held->exitStatus));
    return static_cast<int>(held->exitStatus);
}

void ClsSsh::ChannelRelease(int channel) {
    MethodFrame call(*this, "ChannelRelease");
    call.log().LogDataLong("channel", channel);
    const bool found = channel >= 0 && pool_.removeChannel(static_cast<uint32_t>(channel));
    call.log().LogDataBool("channelFound", found);
}

int ClsSsh::waitForAnyChannel(int pollTimeoutMs, uint32_t& number, bool& receivedDisconnect, SocketParams& sp,
                              LogBase& log) {
    log.LogDataLong("pollTimeoutMs", pollTimeoutMs);
    SshReadParams rp = readParams(-1);
    rp.channelNum = kAnySshChannel;
    rp.idleTimeoutMs = static_cast<uint32_t>(std::max(pollTimeoutMs, 0));
    rp.totalTimeoutMs = readTimeoutMs_;
    const auto layer = channels();
    number = kAnySshChannel;
    const int result = layer ? waitForChannelData(*layer, rp, number, sp, log) : -1;
    receivedDisconnect = rp.receivedDisconnect;
    return result;
}

int ClsSsh::WaitForChannelMessage(int pollTimeoutMs) {
    Call call(*this, "WaitForChannelMessage");
    LogBase& log = call.log();
    if (!checkConnected(log)) {
        LastMethodSuccess = false;
        return -2;
    }
    uint32_t number = kAnySshChannel;
    bool receivedDisconnect = false;
    const int result = waitForAnyChannel(pollTimeoutMs, number, receivedDisconnect, call.params, log);
    if (result == 1) {
        log.LogDataLong("channelNum", static_cast<int>(number));
        LastMethodSuccess = true;
        return number == kAnySshChannel ? -1 : static_cast<int>(number);
    }
    LastMethodSuccess = false;
    if (result == 0) {
        log.LogError("Timeout.");
        return -1;
    }
    checkLostConnection(call.params, receivedDisconnect, log);
    log.LogError("Error.");
    return -2;
}

void ClsSsh::logServerVersion(LogBase& log) {
    const Ref<SshTransport> transport = session_.transport();
    if (transport) {
        log.LogData("serverVersion", transport->serverVersion());
    } else {
        log.LogInfo("No SSH connection.");
    }
}

}  // namespace vantrel
