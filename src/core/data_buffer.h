// The growable byte array that holds all binary data.
#pragma once

#include <cstdlib>
#include <memory>
#include <utility>

#include "core/bytes.h"

namespace vantrel {

/// Unlike a vector it can grow without clearing the new room, can be appended to itself, and can wipe what it frees.
class DataBuffer {
public:
    DataBuffer() = default;
    explicit DataBuffer(ByteView bytes) { append(bytes); }
    /// Holds `size` zero bytes.
    explicit DataBuffer(size_t size) { resize(size); }
    DataBuffer(const DataBuffer& other) : secure_(other.secure_) { append(other); }
    DataBuffer(DataBuffer&& other) noexcept { *this = std::move(other); }
    DataBuffer& operator=(const DataBuffer& other);
    DataBuffer& operator=(DataBuffer&& other) noexcept;
    ~DataBuffer() { wipeIfSecure(); }

    /// From now on the buffer, and every copy of it, wipes its memory before releasing it.
    void setSecure() { secure_ = true; }
    bool isSecure() const { return secure_; }

    const uint8_t* data() const { return bytes_.get(); }
    uint8_t* data() { return bytes_.get(); }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size_; }
    uint8_t operator[](size_t index) const { return data()[index]; }
    uint8_t& operator[](size_t index) { return data()[index]; }
    ByteView view() const { return {data(), size_}; }
    std::string_view text() const { return asText(view()); }
    bool operator==(const DataBuffer& other) const { return text() == other.text(); }

    void clear() { size_ = 0; }
    /// Overwrites the memory and empties the buffer, whether it is secure or not.
    void secureClear();
    void reserve(size_t capacity);
    /// New bytes are zero.
    void resize(size_t size);
    /// Keeps at most the first `size` bytes.
    void truncate(size_t size) { size_ = size < size_ ? size : size_; }
    /// Removes up to `count` bytes from the end.
    void shorten(size_t count) { size_ -= count < size_ ? count : size_; }

    /// Grows by `count` uninitialised bytes and returns them. Truncate afterwards if fewer were filled.
    MutableByteView extend(size_t count) {
        if (count > capacity_ - size_) growFor(count);
        return {data() + std::exchange(size_, size_ + count), count};
    }

    // The bytes given to these may lie inside the buffer.
    void assign(ByteView bytes);
    void append(ByteView bytes);
    void append(std::string_view text) { append(asBytes(text)); }
    void prepend(ByteView bytes) { insertAt(0, bytes); }
    /// An offset beyond the end appends.
    void insertAt(size_t offset, ByteView bytes);

    void appendChar(uint8_t byte) { *extend(1).data() = byte; }
    void appendCharN(uint8_t byte, size_t count);
    void appendUint16_be(uint16_t value) { storeBe16(extend(2).data(), value); }
    void appendUint32_be(uint32_t value) { storeBe32(extend(4).data(), value); }
    void appendUint64_be(uint64_t value) { storeBe64(extend(8).data(), value); }
    void appendUint16_le(uint16_t value) { storeLe16(extend(2).data(), value); }
    void appendUint32_le(uint32_t value) { storeLe32(extend(4).data(), value); }
    void appendUint64_le(uint64_t value) { storeLe64(extend(8).data(), value); }

    /// Removes up to `count` bytes from `offset` on.
    void removeChunk(size_t offset, size_t count);
    void removeHead(size_t count) { removeChunk(0, count); }

private:
    struct Release {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };

    void growFor(size_t extra);
    void wipeIfSecure();

    // From malloc, so that a large buffer can grow where it lies: its pages are moved, not copied.
    std::unique_ptr<uint8_t[], Release> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
    bool secure_ = false;
};

}  // namespace vantrel
