#include "net/http/chunked_writer.h"

#include <charconv>
#include <string_view>

#include "core/data_buffer.h"

namespace vantrel {

bool ChunkedBodyWriter::writeChunk(ByteView data) const {
    if (data.empty()) return true;
    char size[20];
    const auto end = std::to_chars(size, size + sizeof size, data.size(), 16).ptr;
    DataBuffer chunk;
    chunk.reserve(static_cast<size_t>(end - size) + data.size() + 4);
    chunk.append(std::string_view(size, static_cast<size_t>(end - size)));
    chunk.append(std::string_view("\r\n"));
    chunk.append(data);
    chunk.append(std::string_view("\r\n"));
    return write_(chunk.view());
}

bool ChunkedBodyWriter::finish() const {
    return write_(asBytes(std::string_view("0\r\n\r\n")));
}

}  // namespace vantrel
