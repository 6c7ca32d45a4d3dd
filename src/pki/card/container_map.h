// The container map of a card: one 86-byte record for each key container, in the order of their indexes.
//
//   offset  size
//        0    80  the container's name, UTF-16LE, ended by a zero unit when shorter than 40 units
//       80     1  flags: 1 the container is in use, 2 it is the card's default
//       81     1  reserved
//       82     2  the signature key's bits, little-endian; 0 for none
//       84     2  the key-exchange key's bits; 0 for none
#pragma once

#include <string>

#include "core/data_buffer.h"

namespace vantrel {

inline constexpr size_t kContainerRecordSize = 86;

/// One record, read and changed where it lies.
class ContainerRecord {
public:
    explicit ContainerRecord(uint8_t* record) : record_(record) {}

    /// The units before the first zero unit, never more than 40.
    std::string name() const;
    /// Zeroes the field first; a longer name is cut at 40 units.
    void setName(std::string_view name);
    bool isValid() const { return record_[kFlags] & kValidFlag; }
    bool isDefault() const { return record_[kFlags] & kDefaultFlag; }
    void setValid() { record_[kFlags] |= kValidFlag; }
    void setDefault(bool isDefault);
    void clearReserved() { record_[kFlags + 1] = 0; }
    uint32_t signatureKeyBits() const { return loadLe16(record_ + kSignatureBits); }
    uint32_t exchangeKeyBits() const { return loadLe16(record_ + kExchangeBits); }
    void setSignatureKeyBits(uint32_t bits) { storeLe16(record_ + kSignatureBits, static_cast<uint16_t>(bits)); }
    void setExchangeKeyBits(uint32_t bits) { storeLe16(record_ + kExchangeBits, static_cast<uint16_t>(bits)); }
    void clear();

private:
    static constexpr size_t kNameBytes = 80;
    static constexpr size_t kFlags = 80;
    static constexpr size_t kSignatureBits = 82;
    static constexpr size_t kExchangeBits = 84;
    static constexpr uint8_t kValidFlag = 1;
    static constexpr uint8_t kDefaultFlag = 2;

    uint8_t* record_;
};

/// The records of a map that a buffer holds; bytes after the last whole record are left alone.
class ContainerMap {
public:
    explicit ContainerMap(DataBuffer& bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size() / kContainerRecordSize; }
    /// The index must be below size().
    ContainerRecord record(size_t index) { return ContainerRecord(bytes_.data() + index * kContainerRecordSize); }
    /// Appends empty records until there are `count`. Bytes after the last whole record are dropped first.
    void growTo(size_t count);
    /// The default flag in this record only.
    void makeDefault(size_t index);

private:
    DataBuffer& bytes_;
};

}  // namespace vantrel
