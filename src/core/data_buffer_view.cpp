#include "core/data_buffer_view.h"

#include <algorithm>

namespace vantrel {

void DataBufferView::append(ByteView bytes) {
    const std::lock_guard lock(mutex_);
    buffer_.append(bytes);
}

void DataBufferView::clear() {
    addToViewIdx(SIZE_MAX);
}

ByteView DataBufferView::getViewData() const {
    const std::lock_guard lock(mutex_);
    return unconsumed();
}

void DataBufferView::addToViewIdx(size_t count) {
    const std::lock_guard lock(mutex_);
    consume(std::min(count, unconsumed().size()));
}

bool DataBufferView::takeBytes(MutableByteView out) {
    const std::lock_guard lock(mutex_);
    if (out.size() > unconsumed().size()) return false;
    copyBytes(out.data(), unconsumed().first(out.size()));
    consume(out.size());
    return true;
}

size_t DataBufferView::takeInto(DataBuffer& out, size_t maxBytes) {
    const std::lock_guard lock(mutex_);
    const size_t count = std::min(maxBytes, unconsumed().size());
    out.append(unconsumed().first(count));
    consume(count);
    return count;
}

size_t DataBufferView::takeThrough(uint8_t delimiter, size_t within, std::string& out) {
    const std::lock_guard lock(mutex_);
    const std::string_view text = asText(unconsumed());
    const size_t found = text.substr(0, within).find(static_cast<char>(delimiter));
    if (found == std::string_view::npos) return 0;
    out.append(text.substr(0, found + 1));
    consume(found + 1);
    return found + 1;
}

void DataBufferView::replaceChar(uint8_t from, uint8_t to) {
    const std::lock_guard lock(mutex_);
    std::replace(buffer_.begin() + consumed_, buffer_.end(), from, to);
}

void DataBufferView::consume(size_t count) {
    consumed_ += count;
    // Compacting only when three quarters are consumed keeps the bytes moved in proportion to the bytes read.
    if (unconsumed().size() <= consumed_ / 3) buffer_.removeHead(std::exchange(consumed_, 0));
}

}  // namespace vantrel
