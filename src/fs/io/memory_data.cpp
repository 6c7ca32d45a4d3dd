#include "fs/io/memory_data.h"

#include <algorithm>

#include "core/log_base.h"
#include "fs/io/source_reading.h"

namespace vantrel {
namespace {

/// The least that is read from a file, so that neighbouring headers come with one read.
constexpr size_t kWindowSize = 16 * 1024;

}  // namespace

void MemoryData::setMemData(DataBuffer bytes) {
    clearMemData();
    held_ = std::move(bytes);
    memory_ = held_.view();
}

void MemoryData::borrowMemData(ByteView bytes) {
    clearMemData();
    memory_ = bytes;
}

bool MemoryData::setFromFile(std::string_view path, LogBase& log, FileSharing sharing) {
    std::string name(path);
    clearMemData();
    if (!file_.openDataSourceFile(name, log, sharing)) {
        log.LogError("Failed to set MemoryData from file.");
        log.LogData("filePath", name);
        return false;
    }
    path_ = std::move(name);
    return true;
}

void MemoryData::clearMemData() {
    file_.closeFile();
    path_.clear();
    memory_ = {};
    held_ = {};
    windowAddress_ = 0;
}

size_t MemoryData::available(uint64_t address, size_t most) const {
    return address < getSize64() ? std::min<uint64_t>(most, getSize64() - address) : 0;
}

std::optional<ByteView> MemoryData::getMemData(uint64_t address, size_t count, LogBase& log) {
    if (!isFileBacked() && address >= memory_.size()) {
        log.LogError("Address is beyond data length");
        log.LogDataLong("addr64", address);
        log.LogDataLong("dataLen", memory_.size());
        return std::nullopt;
    }
    const std::optional<ByteView> bytes = getMemDataAvail(address, count, log);
    if (!bytes || bytes->size() == count) return bytes;
    return log.fail(isFileBacked() ? "File access error: did not read full requested amount of data."
                                   : "Not enough bytes remaining to fulfill memory-data request.");
}

std::optional<ByteView> MemoryData::getMemDataAvail(uint64_t address, size_t most, LogBase& log) {
    const size_t count = available(address, most);
    if (count == 0) return ByteView{};
    if (!isFileBacked()) return memory_.subspan(address, count);
    if (address < windowAddress_ || address + count > windowAddress_ + held_.size()) {
        held_.clear();
        windowAddress_ = address;
        const std::optional<size_t> got = readFile(address, held_.extend(std::max(count, kWindowSize)), log);
        held_.truncate(got.value_or(0));
        if (!got) return std::nullopt;
    }
    const ByteView rest = held_.view().subspan(address - windowAddress_);
    return rest.first(std::min(count, rest.size()));
}

std::optional<size_t> MemoryData::readAt(uint64_t address, MutableByteView buffer, LogBase& log) {
    const size_t count = available(address, buffer.size());
    if (isFileBacked() && count >= kWindowSize) return readFile(address, buffer.first(count), log);
    const std::optional<ByteView> bytes = getMemDataAvail(address, count, log);
    if (!bytes) return std::nullopt;
    copyBytes(buffer.data(), *bytes);
    return bytes->size();
}

std::optional<size_t> MemoryData::readFile(uint64_t address, MutableByteView buffer, LogBase& log) {
    if (file_.position() != address && !file_.seekAbsolute(address, log))
        return log.fail("Failed to set file pointer.");
    const std::optional<size_t> count = file_.readFully(buffer, log);
    if (!count) return log.fail("Failed to read file bytes to buffer.");
    return count;
}

std::optional<uint64_t> MemoryData::findUint32(uint64_t address, uint32_t value, LogBase& log) {
    MemDataObjSource whole(*this, 0, getSize64());
    if (!whole.seekAbsolute(address, log) || !scanForUint32(whole, value, log)) return std::nullopt;
    return whole.position() - sizeof value;
}

bool MemDataObjSource::seekAbsolute(uint64_t position, LogBase&) {
    position_ = std::min(position, length_);
    return true;
}

std::optional<size_t> MemDataObjSource::_readSource(MutableByteView buffer, LogBase& log) {
    const size_t wanted = std::min<uint64_t>(buffer.size(), length_ - position_);
    if (wanted == 0) return 0;
    const std::optional<size_t> count = data_.readAt(start_ + position_, buffer.first(wanted), log);
    if (count.value_or(0) == 0) {
        log.LogDataLong("curIndex", start_ + position_);
        return log.fail(count ? "Number of bytes received at current index was 0."
                              : "Failed to get bytes at current index.");
    }
    position_ += *count;
    return count;
}

}  // namespace vantrel
