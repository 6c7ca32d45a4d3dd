// The set of other sockets that a Socket can hold, wait on and stand in for.
#include <algorithm>

#include "api/net/cls_socket.h"

namespace vantrel {

bool ClsSocket::TakeSocket(ClsSocket& source) {
    MethodFrame call(*this, "TakeSocket", MethodFrame::Header::VersionOnly);
    if (!source.connection_) return true;
    Ref<ClsSocket> member = makeRef<ClsSocket>();
    if (!member->takeSocket2From(source, call.log())) return false;
    const std::lock_guard lock(setMutex_);
    set_.push_back(std::move(member));
    return true;
}

void ClsSocket::removeFromSet(const ClsSocket& member) {
    const std::lock_guard lock(setMutex_);
    std::erase_if(set_, [&](const Ref<ClsSocket>& held) { return held.get() == &member; });
}

int ClsSocket::get_NumSocketsInSet() const {
    const std::lock_guard lock(setMutex_);
    return static_cast<int>(set_.size());
}

int ClsSocket::selectorIndex(Selector selector) const {
    const std::lock_guard lock(setMutex_);
    return selector == selector_ ? selectorIndex_ : -1;
}

void ClsSocket::setSelectorIndex(Selector selector, int index) {
    const std::lock_guard lock(setMutex_);
    selector_ = selector;
    selectorIndex_ = index;
}

Ref<ClsSocket> ClsSocket::getSelectorSocket() const {
    const std::lock_guard lock(setMutex_);
    if (selectorIndex_ < 0) return nullptr;
    const auto index = static_cast<size_t>(selectorIndex_);
    if (selector_ == Selector::place) return index < set_.size() ? set_[index] : nullptr;

    const std::vector<int>& readyIds = selector_ == Selector::readable ? readableIds_ : writableIds_;
    if (index >= readyIds.size()) return nullptr;
    // Members are made in the order in which they join, so their ids ascend.
    const auto found =
        std::ranges::lower_bound(set_, readyIds[index], {}, [](const auto& member) { return member->ObjectId; });
    return found != set_.end() && (*found)->ObjectId == readyIds[index] ? *found : nullptr;
}

void ClsSocket::put_AbortCurrent(bool on) {
    ClsBase::put_AbortCurrent(on);
    if (const Ref<ClsSocket> member = getSelectorSocket()) member->put_AbortCurrent(on);
}

int ClsSocket::select(VantrelFdSet::Interest interest, uint32_t timeoutMs, std::vector<int>& readyIds,
                      MethodFrame& call) {
    VantrelFdSet sockets;
    {
        const std::lock_guard lock(setMutex_);
        readyIds.clear();
        std::erase_if(set_, [&](const Ref<ClsSocket>& member) {
            return !member->connection_ || !sockets.addSocket(*member->carrier(), member->ObjectId);
        });
    }
    if (sockets.empty()) {
        call.log().LogError("No valid sockets in set for select.");
        return -1;
    }
    std::optional<std::vector<int>> ready = sockets.fdSetSelect(interest, timeoutMs, call.progress(), call.log());
    const int count = ready ? static_cast<int>(ready->size()) : -1;
    call.log().LogDataLong("numReady", count);
    const std::lock_guard lock(setMutex_);
    if (ready) readyIds = std::move(*ready);
    return count;
}

int ClsSocket::SelectForReading(uint32_t timeoutMs) {
    MethodFrame call(*this, "SelectForReading", MethodFrame::Header::VersionOnly);
    {
        // Close removes a selected member without the object lock, so the set is read under its own.
        const std::lock_guard lock(setMutex_);
        std::vector<int> buffered;
        for (const Ref<ClsSocket>& member : set_) {
            if (member->connection_ && member->connection_->hasBufferedInput()) buffered.push_back(member->ObjectId);
        }
        if (!buffered.empty()) {
            call.log().LogDataLong("numPreBuffered", buffered.size());
            readableIds_ = std::move(buffered);
            return static_cast<int>(readableIds_.size());
        }
    }
    return select(VantrelFdSet::Interest::reading, timeoutMs, readableIds_, call);
}

int ClsSocket::SelectForWriting(uint32_t timeoutMs) {
    MethodFrame call(*this, "SelectForWriting", MethodFrame::Header::VersionOnly);
    return select(VantrelFdSet::Interest::writing, timeoutMs, writableIds_, call);
}

}  // namespace vantrel
