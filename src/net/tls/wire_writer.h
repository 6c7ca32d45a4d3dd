// Writing the length-prefixed structures of TLS; the counterpart of ByteReader.
#pragma once

#include <concepts>

#include "core/data_buffer.h"
#include "net/tls/tls_codes.h"

namespace vantrel::tls {

/// The content of a prefixed field is either its bytes or a function that writes them.
class WireWriter {
public:
    /// These take integers and enumerations.
    void u8(auto value) { out_.appendChar(static_cast<uint8_t>(value)); }
    void u16(auto value) { out_.appendUint16_be(static_cast<uint16_t>(value)); }
    void bytes(ByteView content) { out_.append(content); }

    void prefixed8(const auto& content) { prefixed(1, content); }
    void prefixed16(const auto& content) { prefixed(2, content); }
    void prefixed24(const auto& content) { prefixed(3, content); }
    void u16List(const auto& values) {
        prefixed16([&] {
            for (const auto value : values) u16(value);
        });
    }
    void extension(Extension type, const auto& content) {
        u16(type);
        prefixed16(content);
    }

    size_t size() const { return out_.size(); }
    DataBuffer take() { return std::move(out_); }

private:
    template <class Content>
    void prefixed(size_t width, const Content& content) {
        const size_t start = out_.size() + width;
        out_.extend(width);
        if constexpr (std::invocable<Content>) {
            content();
        } else {
            bytes(content);
        }
        const size_t length = out_.size() - start;
        for (size_t i = 0; i < width; ++i) out_[start - 1 - i] = static_cast<uint8_t>(length >> (8 * i));
    }

    DataBuffer out_;
};

}  // namespace vantrel::tls
