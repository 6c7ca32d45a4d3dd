// Ssh: opening channels and sending their requests.
#include "api/ssh/cls_ssh.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "net/ssh/ssh_transport.h"
#include "text/charset/text_conversion.h"

namespace vantrel {

std::unique_ptr<SshChannel> ClsSsh::createChannel(std::string_view type) const {
    auto channel = std::make_unique<SshChannel>();
    channel->channelType = type;
    channel->ownerKind = ChannelOwner::ssh;
    channel->clientInitialWindow = SshChannel::kDefaultWindow;
    // Never more than the packet reader accepts: a larger offer would let the server send what kills the connection.
    channel->clientMaxPacket =
        std::clamp<uint32_t>(static_cast<uint32_t>(std::max(MaxPacketSize, 0)), 1, kSshMaxChannelPacket);
    return channel;
}

SshReadParams ClsSsh::readParams(int channel) const {
    SshReadParams rp;
    rp.stderrToStdout = StderrToStdout;
    setReadWaits(rp, readTimeoutMs_);
    rp.channelNum = static_cast<uint32_t>(channel);
    return rp;
}

SshReadParams ClsSsh::replyParams(int channel) const {
    SshReadParams rp = readParams(channel);
    // Without a ReadTimeoutMs, a server that never answers would hold the call for hours: IdleTimeoutMs ends it.
    if (readTimeoutMs_ == 0 && idleTimeoutMs_ != 0) rp.idleTimeoutMs = idleTimeoutMs_;
    return rp;
}

int ClsSsh::openChannel(std::unique_ptr<SshChannel> channel, std::string_view successLine, SocketParams& sp,
                        LogBase& log) {
    ChannelOpenFailCode = 0;
    ChannelOpenFailReason.clear();
    const auto layer = channels();
    if (!layer) return -1;
    SshReadParams rp = replyParams(-1);
    rp.channelBeingOpened = channel.get();
    ChannelOpenResult result;
    const bool opened = sshTransportOpenChannel(*layer, std::move(channel), result, rp, sp, log);
    if (!opened) {
        ChannelOpenFailCode = result.reasonCode;
        ChannelOpenFailReason = result.description;
        checkLostConnection(sp, result.disconnected || rp.receivedDisconnect, log);
        return -1;
    }
    log.LogInfo(successLine);
    log.LogDataLong("channelNum", result.channelNum);
    return static_cast<int>(result.channelNum);
}

int ClsSsh::openSessionChannel(SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "openSessionChannel");
    if (!checkConnected(log)) {
        log.LogError("Not connected.");
        return -1;
    }
    const int channel = openChannel(createChannel("session"), "Session channel successfully opened.", sp, log);
    if (channel >= 0) {
        if (ChannelCheckout held = pool_.checkoutAnyChannel(static_cast<uint32_t>(channel))) channelStatus(*held, log);
    }
    return channel;
}

int ClsSsh::OpenSessionChannel() {
    Call call(*this, "OpenSessionChannel");
    const int channel = openSessionChannel(call.params, call.log());
    call.log().LogDataLong("retval", channel);
    LastMethodSuccess = channel >= 0;
    return channel;
}

int ClsSsh::OpenDirectTcpIpChannel(std::string_view hostname, int port) {
    Call call(*this, "OpenDirectTcpIpChannel");
    LogBase& log = call.log();
    LastMethodSuccess = false;
    if (!checkConnected(log)) return -1;
    log.LogData("hostname", hostname);
    log.LogDataLong("port", port);
    auto channel = createChannel("direct-tcpip");
    if (log.verbose()) log.LogDataLong("readTimeoutMs", readTimeoutMs_);
    // The host goes out as the server's system would name it: in the ANSI code page.
    channel->directHost = asText(textToCharset(hostname, "ansi").view());
    channel->directPort = static_cast<uint32_t>(port);
    const int number = openChannel(std::move(channel), "Direct TCP/IP channel successfully opened.", call.params, log);
    log.LogDataLong("retval", number);
    LastMethodSuccess = number >= 0;
    return number;
}

int ClsSsh::OpenCustomChannel(std::string_view channelType) {
    Call call(*this, "OpenCustomChannel");
    LogBase& log = call.log();
    LastMethodSuccess = false;
    if (!checkConnected(log)) return -1;
    log.LogData("ChannelType", channelType);
    if (log.verbose()) log.LogDataLong("readTimeoutMs", readTimeoutMs_);
    const int number = openChannel(createChannel(channelType), "Custom channel successfully opened.", call.params, log);
    log.LogDataLong("retval", number);
    LastMethodSuccess = number >= 0;
    return number;
}

std::optional<SshChannelInfo> ClsSsh::openChannelInfo(int channel, LogBase& log) {
    SshChannelInfo info;
    if (channel < 0 || !pool_.getChannelInfo(static_cast<uint32_t>(channel), info) || info.receivedClose) {
        log.LogError("The channel is not open.");
        return std::nullopt;
    }
    return info;
}

bool ClsSsh::finishRequest(bool sent, bool disconnected, SshReadParams& rp, SocketParams& sp, LogBase& log) {
    if (!sent) checkLostConnection(sp, disconnected || rp.receivedDisconnect, log);
    return sent;
}

template <class Send>
std::optional<bool> ClsSsh::request(int channel, SocketParams& sp, LogBase& log, Send send) {
    const auto info = openChannelInfo(channel, log);
    const auto layer = channels();
    if (!info || !layer) return std::nullopt;
    SshReadParams rp = replyParams(channel);
    bool disconnected = false;
    const bool sent = send(*layer, *info, rp, disconnected);
    return finishRequest(sent, disconnected, rp, sp, log);
}

bool ClsSsh::SendReqPty(int channel, std::string_view termType, int widthInChars, int heightInChars, int widthInPixels,
                        int heightInPixels) {
    Call call(*this, "SendReqPty");
    LogBase& log = call.log();
    if (!checkConnected(log)) return false;
    log.LogData("termEnvVar", termType);
    const auto layer = channels();
    if (!layer) return false;
    if ((termType.empty() || equalsIgnoreCase(termType, "dumb")) && layer->serverVersionContains("FlowSsh: WinSSHD")) {
        log.LogInfo("WinSSHD has a bug with 'dumb' or empty termEnvVar");
        log.LogInfo("The correct behavior is to NOT send the PTY request.");
        log.LogInfo("Returning SUCCESS because this was skipped.");
        return call.finish(true);
    }
    log.LogDataLong("channel", channel);
    const PtyRequest pty{termType, static_cast<uint32_t>(widthInChars), static_cast<uint32_t>(heightInChars),
                         static_cast<uint32_t>(widthInPixels), static_cast<uint32_t>(heightInPixels)};
    const auto sent =
        request(channel, call.params, log,
                [&](SshChannels& target, const SshChannelInfo& info, SshReadParams& rp, bool& disconnected) {
                    return vantrel::sendReqPty(target, info, pty, ttyModes_, rp, call.params, log, disconnected);
                });
    return sent && call.finish(*sent);
}

bool ClsSsh::SendReqX11Forwarding(int channel, int singleConnection, std::string_view authProt,
                                  std::string_view authCookie, int screenNum) {
    Call call(*this, "SendReqX11Forwarding");
    LogBase& log = call.log();
    if (!checkConnected(log)) return false;
    log.LogDataLong("channel", channel);
    const auto sent = request(
        channel, call.params, log,
        [&](SshChannels& layer, const SshChannelInfo& info, SshReadParams& rp, bool& disconnected) {
            return vantrel::sendReqX11Forwarding(layer, info, singleConnection != 0, authProt, authCookie,
                                                 static_cast<uint32_t>(screenNum), rp, call.params, log, disconnected);
        });
    return sent && call.finish(*sent);
}

bool ClsSsh::sendReqSetEnv(int channel, std::string_view name, std::string_view value, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "sendReqSetEnv");
    if (!checkConnected(log)) return false;
    log.LogData("envVarName", name);
    log.LogData("envVarValue", value);
    if (log.verbose()) log.LogDataLong("channel", channel);
    const auto sent = request(
        channel, sp, log, [&](SshChannels& layer, const SshChannelInfo& info, SshReadParams& rp, bool& disconnected) {
            return vantrel::sendReqSetEnv(layer, info, name, value, rp, sp, log, disconnected);
        });
    return sent.value_or(false);
}

bool ClsSsh::SendReqSetEnv(int channel, std::string_view name, std::string_view value) {
    Call call(*this, "SendReqSetEnv");
    return call.finish(sendReqSetEnv(channel, name, value, call.params, call.log()));
}

bool ClsSsh::SendReqShell(int channel) {
    Call call(*this, "SendReqShell");
    LogBase& log = call.log();
    if (!checkConnected(log)) return false;
    log.LogDataLong("channel", channel);
    const auto sent =
        request(channel, call.params, log,
                [&](SshChannels& layer, const SshChannelInfo& info, SshReadParams& rp, bool& disconnected) {
                    return vantrel::sendReqShell(layer, info, rp, call.params, log, disconnected);
                });
    return sent && call.finish(*sent);
}

bool ClsSsh::sendReqExec(int channel, std::string_view command, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "sendReqExec");
    if (!checkConnected(log)) return false;
    log.LogData("command", command);
    log.LogData("reqExecCharset", ReqExecCharset);
    log.LogDataLong("channel", channel);
    if (!openChannelInfo(channel, log)) return false;
    DataBuffer bytes;
    if (!convertInputToCharsetName(ReqExecCharset, command, bytes, false, log)) return false;
    applyCaretControl(bytes);
    const auto sent = request(
        channel, sp, log, [&](SshChannels& layer, const SshChannelInfo& info, SshReadParams& rp, bool& disconnected) {
            return vantrel::sendReqExec(layer, info, bytes.view(), rp, sp, log, disconnected);
        });
    return sent.value_or(false);
}

bool ClsSsh::SendReqExec(int channel, std::string_view commandLine) {
    Call call(*this, "SendReqExec");
    return call.finish(sendReqExec(channel, commandLine, call.params, call.log()));
}

bool ClsSsh::SendReqSubsystem(int channel, std::string_view subsystemName) {
    Call call(*this, "SendReqSubsystem");
    LogBase& log = call.log();
    if (!checkConnected(log)) return false;
    log.LogData("subsystem", subsystemName);
    log.LogDataLong("channel", channel);
    const DataBuffer name = textToCharset(subsystemName, "ansi");
    const auto sent =
        request(channel, call.params, log,
                [&](SshChannels& layer, const SshChannelInfo& info, SshReadParams& rp, bool& disconnected) {
                    return vantrel::sendReqSubsystem(layer, info, name.view(), rp, call.params, log, disconnected);
                });
    return sent && call.finish(*sent);
}

int ClsSsh::serverChannelNumber(int channel) {
    if (channel < 0) return -1;
    const ChannelCheckout held = pool_.checkoutChannel(static_cast<uint32_t>(channel));
    return held ? static_cast<int>(held->serverChannelNum) : -1;
}

bool ClsSsh::SendReqSignal(int channel, std::string_view signalName) {
    Call call(*this, "SendReqSignal");
    LogBase& log = call.log();
    if (!checkConnected(log)) return false;
    log.LogData("signal", signalName);
    std::string name(signalName);
    if (name.size() >= 3 && equalsIgnoreCase(std::string_view(name).substr(0, 3), "SIG")) {
        for (size_t at = name.find("SIG"); at != std::string::npos; at = name.find("SIG", at)) name.erase(at, 3);
    }
    log.LogDataLong("channel", channel);
    const int serverChannel = serverChannelNumber(channel);
    const auto layer = channels();
    if (serverChannel < 0 || !layer) return call.fail("Channel not found");
    const DataBuffer bytes = textToCharset(name, "ansi");
    return call.finish(sendReqSignal(*layer, static_cast<uint32_t>(serverChannel), bytes.view(), call.params, log));
}

bool ClsSsh::SendReqWindowChange(int channel, int widthInChars, int heightInRows, int pixWidth, int pixHeight) {
    Call call(*this, "SendReqWindowChange");
    LogBase& log = call.log();
    if (!checkConnected(log)) return false;
    log.LogDataLong("channel", channel);
    const int serverChannel = serverChannelNumber(channel);
    const auto layer = channels();
    if (serverChannel < 0 || !layer) return call.fail("Channel not found");
    const PtyRequest size{{},
                          static_cast<uint32_t>(widthInChars),
                          static_cast<uint32_t>(heightInRows),
                          static_cast<uint32_t>(pixWidth),
                          static_cast<uint32_t>(pixHeight)};
    return call.finish(sendReqWindowChange(*layer, static_cast<uint32_t>(serverChannel), size, call.params, log));
}

}  // namespace vantrel
