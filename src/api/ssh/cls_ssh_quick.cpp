// Ssh: commands and shells without channel bookkeeping, and the terminal modes of pseudo-terminal requests.
#include <algorithm>

#include "api/ssh/cls_ssh.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "net/ssh/ssh_transport.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

/// The condition bits of channelReceiveUntilCondition.
constexpr uint32_t kOnCloseOrEof = 3, kOnCloseEofOrExit = 7;

}  // namespace

bool ClsSsh::QuickCommand(std::string_view command, std::string_view charset, std::string& out) {
    Call call(*this, "QuickCommand");
    LogBase& log = call.log();
    out.clear();
    const int channel = openSessionChannel(call.params, log);
    if (channel < 0) return call.finish(false);
    log.LogDataLong("channel", channel);
    if (!session_.transport() || !sendReqExec(channel, command, call.params, log)) return call.finish(false);
    SshReadParams rp = readParams(channel);
    if (!channelReceiveUntilCondition(channel, kOnCloseEofOrExit, rp, call.params, log)) return call.finish(false);
    if (!rp.receivedEof && !rp.receivedClose) {
        log.LogInfo("Waiting for EOF...");
        if (!channelReceiveUntilCondition(channel, kOnCloseOrEof, rp, call.params, log)) return call.finish(false);
    }
    log.LogData("charset", charset);
    ChannelCheckout held = pool_.checkoutAnyChannel(static_cast<uint32_t>(channel));
    if (!held) {
        log.LogInfo("Channel is no longer open.");
        return call.finish(false);
    }
    log.LogDataLong("numOutputBytes", held->m_dataPickup.size());
    (void)decodeInto(held->m_dataPickup.view(), charset, out, log);
    held->m_dataPickup.clear();
    cleanupAfter(std::move(held));
    return call.finish(true);
}

int ClsSsh::openQuickChannel(SocketParams& sp, LogBase& log) {
    const int channel = openSessionChannel(sp, log);
    if (channel < 0) {
        log.LogError("Failed.");
        return -1;
    }
    log.LogDataLong("channel", channel);
    return channel;
}

int ClsSsh::QuickCmdSend(std::string_view command) {
    Call call(*this, "QuickCmdSend");
    LogBase& log = call.log();
    LastMethodSuccess = false;
    const int channel = openQuickChannel(call.params, log);
    if (channel < 0) return -1;
    if (!session_.transport() || !sendReqExec(channel, command, call.params, log)) return -1;
    std::erase(quickChannels_, channel);
    quickChannels_.push_back(channel);
    log.LogInfo("Success.");
    LastMethodSuccess = true;
    return channel;
}

int ClsSsh::QuickCmdCheck(int pollTimeoutMs) {
    Call call(*this, "QuickCmdCheck");
    LogBase& log = call.log();
    if (quickChannels_.empty()) {
        log.LogError("No quick command channels exist.");
        return -2;
    }
    for (size_t i = quickChannels_.size(); i-- > 0;) {
        if (pool_.channelExists(static_cast<uint32_t>(quickChannels_[i]))) continue;
        log.LogError("Quick command channel does not exist.");
        log.LogDataLong("clientChannelNum", quickChannels_[i]);
        quickChannels_.erase(quickChannels_.begin() + static_cast<ptrdiff_t>(i));
    }
    if (quickChannels_.empty()) {
        log.LogError("No quick command channels exist..");
        return -2;
    }
    uint32_t finished = kAnySshChannel;
    bool found = pool_.findClosedChannelInSet(quickChannels_, finished);
    if (found) log.LogDataLong("finishedChannelNum", finished);
    if (!found && pollTimeoutMs != 0) {
        uint32_t number = kAnySshChannel;
        bool receivedDisconnect = false;
        const int waited = waitForAnyChannel(pollTimeoutMs, number, receivedDisconnect, call.params, log);
        if (log.verbose()) {
            log.LogDataLong("waitForChannelData_retval", waited);
            log.LogDataLong("channelNum", static_cast<int>(number));
        }
        if (waited < 0) {
            checkLostConnection(call.params, receivedDisconnect, log);
            return -2;
        }
        if (waited == 1) {
            found = pool_.findClosedChannelInSet(quickChannels_, finished);
            if (found) log.LogDataLong("finishedChannelNum", finished);
        }
    }
    if (!found) {
        log.LogDataLong("retval", -1);
        return -1;
    }
    std::erase(quickChannels_, static_cast<int>(finished));
    log.LogDataLong("retval", static_cast<int>(finished));
    return static_cast<int>(finished);
}

int ClsSsh::QuickShell() {
    Call call(*this, "QuickShell");
    LogBase& log = call.log();
    LastMethodSuccess = false;
    const int channel = openQuickChannel(call.params, log);
    if (channel < 0) return -1;
    SshReadParams rp = readParams(channel);
    const auto layer = channels();
    if (!session_.transport() || !layer) return -1;
    const auto snapshot = [&]() -> std::optional<SshChannelInfo> {
        SshChannelInfo info;
        if (!pool_.getChannelInfo(static_cast<uint32_t>(channel), info) || info.receivedClose) return std::nullopt;
        return info;
    };
    bool disconnected = false;
    if (!layer->serverVersionContains("FlowSsh: WinSSHD")) {
        const auto info = snapshot();
        if (!info) return -1;
        const PtyRequest pty{"dumb", 80, 24, 0, 0};
        if (!vantrel::sendReqPty(*layer, *info, pty, ttyModes_, rp, call.params, log, disconnected)) {
            checkLostConnection(call.params, disconnected || rp.receivedDisconnect, log);
            return -1;
        }
    }
    const auto info = snapshot();
    if (!info) return -1;
    if (!vantrel::sendReqShell(*layer, *info, rp, call.params, log, disconnected)) {
        checkLostConnection(call.params, disconnected || rp.receivedDisconnect, log);
        return -1;
    }
    log.LogInfo("Success.");
    LastMethodSuccess = true;
    return channel;
}

bool ClsSsh::setTtyMode(std::string_view name, int value, LogBase& log) {
    std::string upper(trimmed(name, " \t\r\n"));
    for (char& c : upper) c = toUpperAscii(c);
    if (!isTtyModeName(upper)) return log.fail("Not a valid TTY mode name");
    const auto existing = std::find_if(ttyModes_.begin(), ttyModes_.end(),
                                       [&](const TtyMode& mode) { return equalsIgnoreCase(mode.name, upper); });
    if (existing != ttyModes_.end()) {
        existing->value = static_cast<uint32_t>(value);
    } else {
        ttyModes_.push_back({upper, static_cast<uint32_t>(value)});
    }
    return true;
}

bool ClsSsh::SetTtyMode(std::string_view name, int value) {
    Call call(*this, "SetTtyMode");
    call.log().LogData("TtyModeName", name);
    call.log().LogDataLong("TtyModeValue", value);
    return setTtyMode(name, value, call.log());
}

void ClsSsh::ClearTtyModes() {
    Call call(*this, "ClearTtyModes");
    ttyModes_.clear();
}

}  // namespace vantrel
