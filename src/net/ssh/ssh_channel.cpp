/*
 * Keeps the channel records of a connection in an open and a closed list behind one mutex, and
 * lends them out by counted check-out, so that a sweep does not delete a record in use. A channel
 * enters through addChannel; once the server's CLOSE has come, moveClosedChannels deletes it or
 * puts it on the closed list. There it stays until CLOSE has gone both ways, nobody holds it, and
 * its buffers are drained or its release was asked for. A deletion that meets a holder is put off
 * by releasePending and left to a later sweep. The mutex guards the lists and the taking of a
 * check-out; the free helpers take no lock themselves, so the pool's methods call them with it
 * held.
 */
#include "net/ssh/ssh_channel.h"

#include <algorithm>
#include <cstdio>

#include "core/log_base.h"

namespace vantrel {

void SshChannel::logInfo(LogBase& log) const {
    LogContextExitor context(log, "sshChannelInfo");
    log.LogDataLong("clientChannelNum", clientChannelNum);
    log.LogDataLong("serverChannelNum", serverChannelNum);
    log.LogData("channelType", channelType);
    log.LogDataLong("clientWinSize", clientWindow);
    log.LogDataLong("serverWinSize", serverWindow);
    log.LogDataLong("dataPickupSize", m_dataPickup.size());
    log.LogDataLong("exDataPickupSize", extendedDataPickup.size());
    log.LogDataBool("receivedEof", receivedEof);
    log.LogDataBool("receivedClose", receivedClose);
    log.LogDataBool("sentClose", sentClose);
    log.LogDataBool("disconnected", disconnected);
    log.LogDataBool("receivedExitStatus", receivedExitStatus);
    log.LogDataBool("receivedExitSignal", receivedExitSignal);
    if (receivedExitStatus) log.LogDataLong("m_exitStatus", exitStatus);
}

// The awaited channel's flags overwrite whatever the last message left in `read`, so a wait
// reports on its own channel even when the message was for another one.
void copyChannelState(SshReadParams& read, const SshChannel& channel) {
    read.receivedClose = channel.receivedClose;
    read.receivedEof = channel.receivedEof;
    read.receivedExitStatus = channel.receivedExitStatus;
    read.exitStatus = channel.exitStatus;
    read.receivedExitSignal = channel.receivedExitSignal;
}

ChannelCheckout& ChannelCheckout::operator=(ChannelCheckout&& other) noexcept {
    if (this != &other) {
        // The check-out already held goes back first; otherwise its count would never fall and the
        // old record could not be deleted.
        release();
        channel_ = std::exchange(other.channel_, nullptr);
    }
    return *this;
}

void ChannelCheckout::release() {
    if (!channel_) return;
    uint32_t count = channel_->checkoutCount.load();
    // A failed exchange reloads `count`, so the test against zero is made again on the fresh
    // value. The count goes from 1 to 0 but never wraps below it, even when several threads
    // release at once.
    while (count > 0 && !channel_->checkoutCount.compare_exchange_weak(count, count - 1)) {
    }
    channel_ = nullptr;
}

ChannelCheckout checkout(SshChannel* channel) {
    // The count must rise while the record cannot be deleted, which is why the pool calls this
    // under its mutex. A null channel gives an empty check-out that the caller tests as a bool.
    if (channel) ++channel->checkoutCount;
    return ChannelCheckout(channel);
}

SshChannel* findChannelInList(const ChannelList& list, uint32_t number) {
    // The wildcard number matches no record, so a lookup by it finds nothing rather than some
    // arbitrary channel.
    if (number == kAnyChannel) return nullptr;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (*it && (*it)->clientChannelNum == number) return it->get();
    }
    return nullptr;
}

// One pass does two jobs: it treats the channel with `number` and sweeps out others whose deletion
// was put off. With channel 7 pending and free and channel 8 held, a call for 8 marks 8, erases 7
// and returns true.
bool removeFromList(ChannelList& list, uint32_t number) {
    bool found = false;
    // Going backwards keeps the indexes still to be visited valid after an erase.
    for (size_t i = list.size(); i-- > 0;) {
        SshChannel* channel = list[i].get();
        const bool held = channel->checkoutCount != 0;
        if (channel->clientChannelNum == number) {
            found = true;
            if (held) {
                channel->releasePending = true;
                continue;
            }
        } else if (!channel->releasePending || held) {
            continue;
        }
        list.erase(list.begin() + static_cast<ptrdiff_t>(i));
    }
    return found;
}

void ChannelPool::addChannel(std::unique_ptr<SshChannel> channel) {
    if (!channel) return;
    const std::scoped_lock lock(mutex_);
    open_.push_back(std::move(channel));
}

uint32_t ChannelPool::numOpenChannels() const {
    const std::scoped_lock lock(mutex_);
    return static_cast<uint32_t>(open_.size());
}

ChannelCheckout ChannelPool::checkoutOpenChannelAt(size_t index) {
    const std::scoped_lock lock(mutex_);
    // The list can shrink between numOpenChannels and this call, so an index past the end gives an
    // empty check-out.
    return checkout(index < open_.size() ? open_[index].get() : nullptr);
}

ChannelCheckout ChannelPool::checkoutChannel(uint32_t number) {
    const std::scoped_lock lock(mutex_);
    return checkout(findChannelInList(open_, number));
}

ChannelCheckout ChannelPool::checkoutAnyChannel(uint32_t number) {
    const std::scoped_lock lock(mutex_);
    SshChannel* channel = findChannelInList(open_, number);
    return checkout(channel ? channel : findChannelInList(closed_, number));
}

ChannelCheckout ChannelPool::checkoutIfUsable(uint32_t number) {
    const std::scoped_lock lock(mutex_);
    SshChannel* channel = findChannelInList(open_, number);
    if (!channel) channel = findChannelInList(closed_, number);
    // The flag is tested under the same lock that takes the check-out, and moveAllToDisconnected
    // sets it under that lock too.
    return checkout(channel && !channel->disconnected ? channel : nullptr);
}

bool ChannelPool::getChannelInfo(uint32_t number, SshChannelInfo& out) const {
    const std::scoped_lock lock(mutex_);
    const SshChannel* channel = findChannelInList(open_, number);
    // Assigning to the base type copies the numbers, windows and flags alone; the buffers and the
    // check-out count stay with the record.
    if (channel) out = *channel;
    return channel != nullptr;
}

bool ChannelPool::channelExists(uint32_t number) const {
    const std::scoped_lock lock(mutex_);
    return findChannelInList(open_, number) || findChannelInList(closed_, number);
}

bool ChannelPool::findClosedChannelInSet(std::span<const int> numbers, uint32_t& found) const {
    const std::scoped_lock lock(mutex_);
    for (const ChannelList* list : {&closed_, &open_}) {
        for (const auto& channel : *list) {
            if (!channel->receivedClose) continue;
            // The caller's set holds ints, so the unsigned channel number is converted before the
            // comparison.
            const auto number = static_cast<int>(channel->clientChannelNum);
            if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) continue;
            found = channel->clientChannelNum;
            return true;
        }
    }
    return false;
}

// An open channel is only marked here; moveClosedChannels drops it after the server's CLOSE. True
// means that the number was known in either list, not that a record was deleted.
bool ChannelPool::removeChannel(uint32_t number) {
    const std::scoped_lock lock(mutex_);
    bool found = false;
    for (const auto& channel : open_) {
        if (channel->clientChannelNum != number) continue;
        channel->markedForRelease = true;
        found = true;
    }
    return removeFromList(closed_, number) || found;
}

// The first loop empties the open list of closed channels, the second cleans the closed list, so a
// channel moved by the first is looked at again by the second in the same call.
void ChannelPool::moveClosedChannels() {
    const std::scoped_lock lock(mutex_);
    for (size_t i = open_.size(); i-- > 0;) {
        if (open_[i] && !open_[i]->receivedClose) continue;
        std::unique_ptr<SshChannel> channel = std::move(open_[i]);
        open_.erase(open_.begin() + static_cast<ptrdiff_t>(i));
        if (!channel) continue;
        // A closed channel keeps what it received until a getter drains it or the owner releases it.
        const bool done = channel->markedForRelease || (channel->sentClose && channel->isDrained());
        // A held record must survive even when it is done with, since its holder has a bare
        // pointer to it; it goes to the closed list instead.
        if (channel->checkoutCount == 0 && done) continue;
        closed_.push_back(std::move(channel));
    }
    for (size_t i = closed_.size(); i-- > 0;) {
        SshChannel* channel = closed_[i].get();
        // Until CLOSE has gone both ways the record stays findable, because our own CLOSE may
        // still have to be sent or the server's may still come.
        if (channel && !(channel->receivedClose && channel->sentClose)) continue;
        if (channel && channel->checkoutCount != 0) {
            channel->releasePending = true;
            continue;
        }
        // Unread data keeps the record alive, so that a getter can still fetch it after the close,
        // unless removeChannel has asked for its release.
        if (channel && !channel->isDrained() && !channel->markedForRelease) continue;
        closed_.erase(closed_.begin() + static_cast<ptrdiff_t>(i));
    }
}

void ChannelPool::moveAllToDisconnected(ChannelList& out) {
    const std::scoped_lock lock(mutex_);
    for (ChannelList* list : {&open_, &closed_}) {
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            if (!*it) continue;
            (*it)->disconnected = true;
            // Only the ownership moves, not the record, so pointers in existing check-outs stay
            // valid as long as the receiver of `out` keeps the records.
            out.push_back(std::move(*it));
        }
        list->clear();
    }
}

void ChannelPool::clearAll() {
    const std::scoped_lock lock(mutex_);
    // A held record outlives the lists: its holder still reads it.
    const auto keepHeld = [](ChannelList& list) {
        std::erase_if(list, [](const auto& channel) { return !channel || channel->checkoutCount == 0; });
        for (auto& channel : list) channel->releasePending = true;
    };
    keepHeld(open_);
    keepHeld(closed_);
}

static void logChannelList(std::string_view name, const ChannelList& list, LogBase& log) {
    LogContextExitor context(log, name);
    log.LogDataLong("numChannels", list.size());
    for (const auto& channel : list) {
        char line[120];
        std::snprintf(line, sizeof line, "%u, eof=%d, closed=%d, sentClose=%d, discon=%d, markedForRelease=%d",
                      channel->clientChannelNum, channel->receivedEof, channel->receivedClose, channel->sentClose,
                      channel->disconnected, channel->markedForRelease);
        log.LogData("SshChannel", line);
    }
}

void ChannelPool::logChannels(LogBase& log) const {
    const std::scoped_lock lock(mutex_);
    logChannelList("openChannels", open_, log);
    logChannelList("closedChannels", closed_, log);
}

// The start tag stays open until the optional sizes are added, and an empty list gives a single
// element such as <openChannels count="0" />. No lock is taken here; toXml holds the pool's while
// it calls.
void channelListToXml(std::string& out, std::string_view elementName, const ChannelList& list) {
    char piece[200];
    out += '<';
    out += elementName;
    out += " count=\"" + std::to_string(list.size()) + '"';
    if (list.empty()) {
        out += " />";
        return;
    }
    out += '>';
    for (const auto& c : list) {
        std::snprintf(piece, sizeof piece,
                      "<channel num=\"%u\" receivedEof=\"%d\" receivedClose=\"%d\" sentEof=\"%d\" sentClose=\"%d\" "
                      "receivedExitStatus=\"%d\" exitStatus=\"%d\"",
                      c->clientChannelNum, c->receivedEof, c->receivedClose, c->sentEof, c->sentClose,
                      c->receivedExitStatus, static_cast<int>(c->exitStatus));
        out += piece;
        std::snprintf(piece, sizeof piece,
                      " channelType=\"%s\" svrChannelNum=\"%d\" clientMaxPacketSize=\"%d\" serverMaxPacketSize=\"%d\" "
                      "clientWinSize=\"%d\" serverWinSize=\"%d\"",
                      c->channelType.c_str(), static_cast<int>(c->serverChannelNum),
                      static_cast<int>(c->clientMaxPacket), static_cast<int>(c->serverMaxPacket),
                      static_cast<int>(c->clientWindow), static_cast<int>(c->serverWindow));
        out += piece;
        if (!c->m_dataPickup.empty()) out += " dataPickupSz=\"" + std::to_string(c->m_dataPickup.size()) + '"';
        if (!c->extendedDataPickup.empty())
            out += " exDataPickupSz=\"" + std::to_string(c->extendedDataPickup.size()) + '"';
        out += " />";
    }
    out += "</";
    out += elementName;
    out += '>';
}

void ChannelPool::toXml(std::string& out) const {
    const std::scoped_lock lock(mutex_);
    channelListToXml(out, "openChannels", open_);
    channelListToXml(out, "closedChannels", closed_);
}

}  // namespace vantrel
