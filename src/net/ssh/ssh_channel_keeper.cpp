// ChannelPool2: the channels of the current connection and of those that ended.
#include <algorithm>

#include "net/ssh/ssh_channel_layer.h"
#include "net/ssh/ssh_transport.h"

namespace vantrel {

ChannelPool2::~ChannelPool2() {
    clear();
}

void ChannelPool2::setTransport(Ref<SshTransport> transport) {
    if (!transport) return;
    auto layer = SshChannels::of(*transport);
    const std::scoped_lock lock(mutex_);
    transport_ = std::move(transport);
    layer_ = std::move(layer);
}

void ChannelPool2::detachTransport() {
    const std::scoped_lock lock(mutex_);
    if (!layer_) return;
    layer_->channelPool().moveAllToDisconnected(disconnected_);
    layer_ = nullptr;
    transport_ = nullptr;
}

void ChannelPool2::clear() {
    const std::scoped_lock lock(mutex_);
    if (layer_) layer_->channelPool().clearAll();
    layer_ = nullptr;
    transport_ = nullptr;
    std::erase_if(disconnected_, [](const auto& channel) { return channel->checkoutCount == 0; });
}

std::shared_ptr<SshChannels> ChannelPool2::layer() const {
    const std::scoped_lock lock(mutex_);
    return layer_;
}

uint32_t ChannelPool2::numOpenChannels() const {
    const std::scoped_lock lock(mutex_);
    return layer_ ? layer_->channelPool().numOpenChannels() : 0;
}

ChannelCheckout ChannelPool2::checkoutOpenChannelAt(size_t index) {
    const std::scoped_lock lock(mutex_);
    return layer_ ? layer_->channelPool().checkoutOpenChannelAt(index) : ChannelCheckout();
}

ChannelCheckout ChannelPool2::checkoutChannel(uint32_t number) {
    const std::scoped_lock lock(mutex_);
    return layer_ ? layer_->channelPool().checkoutChannel(number) : ChannelCheckout();
}

ChannelCheckout ChannelPool2::checkoutAnyChannel(uint32_t number) {
    const std::scoped_lock lock(mutex_);
    if (layer_) {
        if (ChannelCheckout channel = layer_->channelPool().checkoutAnyChannel(number)) return channel;
    }
    SshChannel* channel = findChannelInList(disconnected_, number);
    if (channel) channel->disconnected = true;
    return checkout(channel);
}

bool ChannelPool2::isChannelOpen(uint32_t number) const {
    SshChannelInfo info;
    return getChannelInfo(number, info) && !info.receivedClose && !info.sentClose && !info.disconnected;
}

bool ChannelPool2::getChannelInfo(uint32_t number, SshChannelInfo& out) const {
    const std::scoped_lock lock(mutex_);
    return layer_ && layer_->channelPool().getChannelInfo(number, out);
}

bool ChannelPool2::removeChannel(uint32_t number) {
    const std::scoped_lock lock(mutex_);
    if (layer_ && layer_->channelPool().removeChannel(number)) return true;
    return removeFromList(disconnected_, number);
}

bool ChannelPool2::channelExists(uint32_t number) const {
    const std::scoped_lock lock(mutex_);
    if (findChannelInList(disconnected_, number)) return true;
    return layer_ && layer_->channelPool().channelExists(number);
}

bool ChannelPool2::findClosedChannelInSet(std::span<const int> numbers, uint32_t& found) const {
    const std::scoped_lock lock(mutex_);
    if (layer_ && layer_->channelPool().findClosedChannelInSet(numbers, found)) return true;
    for (const auto& channel : disconnected_) {
        if (std::find(numbers.begin(), numbers.end(), static_cast<int>(channel->clientChannelNum)) == numbers.end())
            continue;
        found = channel->clientChannelNum;
        return true;
    }
    return false;
}

void ChannelPool2::moveClosedChannels() {
    const std::scoped_lock lock(mutex_);
    if (layer_) layer_->channelPool().moveClosedChannels();
}

}  // namespace vantrel
