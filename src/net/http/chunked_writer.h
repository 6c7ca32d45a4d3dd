// Writes a body of unknown length in the chunked transfer coding (RFC 9112, section 7.1).
#pragma once

#include <functional>
#include <utility>

#include "core/bytes.h"

namespace vantrel {

class ChunkedBodyWriter {
public:
    /// `write` takes each framed piece whole and tells whether it went out.
    using Write = std::function<bool(ByteView)>;
    explicit ChunkedBodyWriter(Write write) : write_(std::move(write)) {}

    /// One chunk: the size in lower-case hexadecimal, CRLF, the data and CRLF. An empty piece writes nothing, as a
    /// chunk of size zero would end the body.
    [[nodiscard]] bool writeChunk(ByteView data) const;
    /// The last chunk and the empty line that ends the trailer section.
    [[nodiscard]] bool finish() const;

private:
    Write write_;
};

}  // namespace vantrel
