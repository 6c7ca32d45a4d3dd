#pragma once

#include "core/bytes.h"

namespace vantrel {

class LogBase;

/// Changes bytes in place as they pass, such as the stream ciphers of ZIP entries do.
class DataTransform {
public:
    virtual ~DataTransform() = default;

    /// For bytes that were read.
    virtual bool decodeInPlace(MutableByteView bytes, LogBase& log) = 0;
    /// For bytes about to be written.
    virtual bool encodeInPlace(MutableByteView bytes, LogBase& log) = 0;
};

}  // namespace vantrel
