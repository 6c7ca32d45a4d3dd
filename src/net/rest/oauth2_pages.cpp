#include "net/rest/oauth2_pages.h"

#include "core/base64.h"
#include "core/data_buffer.h"

namespace vantrel::oauth2Pages {
namespace {

constexpr int kSide = 16;
constexpr int kColours = 16;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kPaletteSize = kColours * 4;
constexpr uint32_t kPixelsSize = kSide * kSide / 2;  // four bits a pixel; a row of eight bytes needs no padding
constexpr uint32_t kMaskSize = kSide * 4;            // a row of sixteen bits padded to four bytes
constexpr uint32_t kImageSize = kInfoHeaderSize + kPaletteSize + kPixelsSize + kMaskSize;
constexpr uint32_t kDirectorySize = 6 + 16;
constexpr size_t kLineLength = 76;

void put16(DataBuffer& out, uint16_t value) {
    out.appendChar(static_cast<uint8_t>(value));
    out.appendChar(static_cast<uint8_t>(value >> 8));
}

void put32(DataBuffer& out, uint32_t value) {
    put16(out, static_cast<uint16_t>(value));
    put16(out, static_cast<uint16_t>(value >> 16));
}

}  // namespace

std::string faviconFile() {
    DataBuffer icon;
    // The directory: one image of 16x16 in 16 colours.
    put16(icon, 0);
    put16(icon, 1);
    put16(icon, 1);
    icon.appendChar(kSide);
    icon.appendChar(kSide);
    icon.appendChar(kColours);
    icon.appendChar(0);
    put16(icon, 1);
    put16(icon, 4);
    put32(icon, kImageSize);
    put32(icon, kDirectorySize);
    // The image: a bitmap header whose height counts the mask too.
    put32(icon, kInfoHeaderSize);
    put32(icon, kSide);
    put32(icon, kSide * 2);
    put16(icon, 1);
    put16(icon, 4);
    put32(icon, 0);
    put32(icon, kPixelsSize + kMaskSize);
    put32(icon, 0);
    put32(icon, 0);
    put32(icon, 0);
    put32(icon, 0);
    // Colour 0 is white, the rest black; every pixel is colour 0 and none is transparent.
    put32(icon, 0x00FFFFFF);
    for (int colour = 1; colour < kColours; ++colour) put32(icon, 0);
    for (uint32_t i = 0; i < kPixelsSize + kMaskSize; ++i) icon.appendChar(0);
    return std::string(asText(icon.view()));
}

std::string faviconResponse() {
    const std::string encoded = toBase64(asBytes(faviconFile()));
    std::string lines;
    for (size_t at = 0; at < encoded.size(); at += kLineLength) {
        if (at > 0) lines += "\r\n";
        lines += encoded.substr(at, kLineLength);
    }
    return "HTTP/1.1 200 OK\r\nContent-Type: image/x-icon\r\nConnection: Keep-Alive\r\n"
           "Content-Transfer-Encoding: base64\r\nContent-Length: " +
           std::to_string(lines.size()) + "\r\n\r\n" + lines;
}

}  // namespace vantrel::oauth2Pages
