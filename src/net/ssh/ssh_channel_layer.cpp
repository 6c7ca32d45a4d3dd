#include "net/ssh/ssh_channel_layer.h"

#include "core/log_base.h"
#include "crypto/keys/ssh_message.h"
#include "net/connection/socket2.h"
#include "net/ssh/ssh_message_numbers.h"
#include "net/ssh/ssh_transport.h"

namespace vantrel {

std::shared_ptr<SshChannels> SshChannels::of(SshTransport& transport) {
    const std::scoped_lock lock(transport.mutex());
    if (auto layer = std::dynamic_pointer_cast<SshChannels>(transport.channelLayer())) return layer;
    auto layer = std::make_shared<SshChannels>(transport);
    transport.setChannelLayer(layer);
    return layer;
}

bool SshChannels::processChannelMsg(unsigned type, uint32_t channel, ByteView payload, SshReadParams& read,
                                    SocketParams& params, LogBase& log) {
    sendsSinceRead_ = 0;
    // No channel is opened from the server's side: it gets a refusal.
    if (type == ssh_msg::kChannelOpen) {
        // The refusal goes to the server's own number for the channel, which follows the channel type.
        SshReader in(payload);
        in.u8();
        in.parseString();
        const uint32_t sender = in.u32();
        if (!in.ok()) return log.fail("Failed to parse CHANNEL_OPEN");
        DataBuffer refusal;
        refusal.appendChar(ssh_msg::kChannelOpenFailure);
        SshMessage::pack_uint32(sender, refusal);
        SshMessage::pack_uint32(ssh_msg::kOpenAdministrativelyProhibited, refusal);
        SshMessage::pack_string("administratively prohibited", refusal);
        SshMessage::pack_string("en", refusal);
        return transport_.sendMessage("CHANNEL_OPEN_FAILURE", "", refusal.view(), params, log);
    }
    // Replies to global requests belong to no channel; the caller takes them from the read parameters.
    if (type == ssh_msg::kRequestSuccess || type == ssh_msg::kRequestFailure) {
        read.messageType = type;
        read.returnPayload.assign(payload);
        return true;
    }
    payload_.assign(payload);
    return vantrel::processChannelMsg(*this, type, channel, payload_, read, params, log);
}

std::recursive_mutex& SshChannels::transportLock() {
    return transport_.mutex();
}

bool SshChannels::readMessage(SshReadParams& readParams, SocketParams& params, LogBase& log) {
    return transport_.readMessage(readParams, params, log);
}

bool SshChannels::readExpectedMessage(SshReadParams& readParams, bool skipWindowAdjust, SocketParams& params,
                                      LogBase& log) {
    return transport_.readExpectedMessage(readParams, skipWindowAdjust, params, log);
}

bool SshChannels::sendSshPacket(std::string_view name, std::string_view sessionText, const DataBuffer& payload,
                                SocketParams& params, LogBase& log) {
    return transport_.sendMessage(name, sessionText, payload.view(), params, log);
}

bool SshChannels::sendIgnore(SocketParams& params, LogBase& log) {
    return transport_.sendIgnore({}, params, log);
}

bool SshChannels::checkSendIgnore(SocketParams& params, LogBase& log) {
    return transport_.sendKeepAliveIfDue(params, log);
}

bool SshChannels::isIncomingDataAvailable(SocketParams& params, LogBase& log) {
    const Ref<Socket2> carrier = transport_.carrier();
    if (!carrier || !transport_.sendKeepAliveIfDue(params, log)) return false;
    return transport_.hasBufferedInput() || carrier->hasBufferedInput() || carrier->pollDataAvailable(params, log);
}

void SshChannels::disconnectSocket(SocketParams& params, LogBase& log) {
    transport_.disconnectSocket(params, log);
}

HostAndPort SshChannels::getSockName() {
    const Ref<Socket2> carrier = transport_.carrier();
    LogNull log;
    if (!carrier) return {};
    return carrier->getUnderlyingSocket().getSockName(log).value_or(HostAndPort{});
}

bool SshChannels::sessionLogging() const {
    return transport_.settings.keepSessionLog;
}

void SshChannels::appendSessionLog(std::string_view line) {
    transport_.logSessionMessage("", line, "");
}

bool SshChannels::serverVersionContains(std::string_view text) {
    return transport_.stringPropContains("serverversion", text);
}

}  // namespace vantrel
