// Regroups a text that arrives in pieces cut anywhere, so that each piece can be converted by itself.
#pragma once

#include "core/data_buffer.h"

namespace vantrel {

class CharacterGatherer {
public:
    explicit CharacterGatherer(int codePage) : codePage_(codePage) {}

    /// Returns the whole characters so far, less a leading byte-order mark, and holds the rest back until `isLast`.
    DataBuffer take(ByteView piece, bool isLast);
    /// Of the bytes returned; a byte-order mark may have changed it.
    int codePage() const { return codePage_; }

private:
    int codePage_;
    bool atStart_ = true;
    DataBuffer held_;
};

}  // namespace vantrel
