#include "core/data_buffer.h"

#include <algorithm>
#include <functional>
#include <new>

#include "platform/entropy.h"

namespace vantrel {

DataBuffer& DataBuffer::operator=(const DataBuffer& other) {
    secure_ |= other.secure_;
    assign(other);
    return *this;
}

DataBuffer& DataBuffer::operator=(DataBuffer&& other) noexcept {
    if (this == &other) return *this;
    wipeIfSecure();
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    secure_ |= other.secure_;
    return *this;
}

void DataBuffer::secureClear() {
    secureWipe(data(), capacity_);
    clear();
}

void DataBuffer::reserve(size_t capacity) {
    if (capacity <= capacity_) return;
    if (!secure_) {
        auto* const larger = static_cast<uint8_t*>(std::realloc(bytes_.get(), capacity));
        if (!larger) throw std::bad_alloc();
        static_cast<void>(bytes_.release());
        bytes_.reset(larger);
        capacity_ = capacity;
        return;
    }
    // realloc could free the old block unwiped.
    std::unique_ptr<uint8_t[], Release> larger(static_cast<uint8_t*>(std::malloc(capacity)));
    if (!larger) throw std::bad_alloc();
    copyBytes(larger.get(), view());
    wipeIfSecure();
    bytes_ = std::move(larger);
    capacity_ = capacity;
}

void DataBuffer::resize(size_t size) {
    if (size > size_) appendCharN(0, size - size_);
    size_ = size;
}

void DataBuffer::assign(ByteView bytes) {
    // Bytes from inside the buffer always fit, so they are never freed before the copy.
    clear();
    copyBytes(extend(bytes.size()).data(), bytes);
}

void DataBuffer::append(ByteView bytes) {
    const std::less<const uint8_t*> before;
    if (!before(bytes.data(), begin()) && before(bytes.data(), end())) {
        const auto offset = static_cast<size_t>(bytes.data() - begin());
        uint8_t* const room = extend(bytes.size()).data();
        copyBytes(room, view().subspan(offset, bytes.size()));
    } else {
        copyBytes(extend(bytes.size()).data(), bytes);
    }
}

void DataBuffer::insertAt(size_t offset, ByteView bytes) {
    const size_t oldSize = size_;
    append(bytes);
    if (offset < oldSize) std::rotate(begin() + offset, begin() + oldSize, end());
}

void DataBuffer::appendCharN(uint8_t byte, size_t count) {
    if (count != 0) std::memset(extend(count).data(), byte, count);
}

void DataBuffer::removeChunk(size_t offset, size_t count) {
    if (offset >= size_) return;
    count = std::min(count, size_ - offset);
    copyBytes(data() + offset, view().subspan(offset + count));
    size_ -= count;
}

void DataBuffer::growFor(size_t extra) {
    constexpr size_t kSmallestBlock = 64;
    if (extra > PTRDIFF_MAX - size_) throw std::bad_alloc();
    reserve(std::max({size_ + extra, 2 * capacity_, kSmallestBlock}));
}

void DataBuffer::wipeIfSecure() {
    if (secure_) secureWipe(data(), capacity_);
}

}  // namespace vantrel
