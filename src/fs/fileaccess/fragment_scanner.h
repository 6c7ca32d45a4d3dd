#pragma once

#include <optional>
#include <span>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;
class VantrelHandle;

/// Finds one marker-delimited fragment after another in a file of any size. It keeps the block it read last, so that
/// the file is read once however small the fragments are.
class FragmentScanner {
public:
    enum class Outcome { failed = -1, noMore = 0, found = 1 };

    /// Looks for the earliest of the begin markers, which must not be empty, and the first end marker after it.
    Outcome next(VantrelHandle& file, std::span<const DataBuffer> beginMarkers, ByteView endMarker, LogBase& log);
    /// The fragment just found, with both markers.
    ByteView fragment() const { return fragment_; }

    /// Where the next search starts: just past the last fragment.
    uint64_t offset() const { return offset_; }
    bool sawEndOfFile() const { return sawEndOfFile_; }

    void rewind() { *this = {}; }
    /// To be called when the file was changed.
    void forgetBlock();

private:
    Outcome findBegin(VantrelHandle& file, std::span<const DataBuffer> markers, size_t& begin, LogBase& log);
    Outcome findEnd(VantrelHandle& file, ByteView marker, size_t& begin, size_t& end, LogBase& log);
    /// Drops the first `unneeded` bytes of the block and adds the next ones of the file.
    Outcome slide(VantrelHandle& file, size_t unneeded, LogBase& log);

    uint64_t offset_ = 0;
    DataBuffer block_;
    uint64_t blockStart_ = 0;
    ByteView fragment_;
    bool sawEndOfFile_ = false;
};

}  // namespace vantrel
