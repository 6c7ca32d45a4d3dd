/*
 * Normalizes and stores transport settings; nothing here touches a live connection.
 */
#include "net/socket/cls_tcp.h"

#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_replace.h"

namespace vantrel {

void _clsTcp::copySocketOptions(const _clsTcp& source) {
    soSndBuf_ = source.soSndBuf_;
    soRcvBuf_ = source.soRcvBuf_;
    tcpNoDelay_ = source.tcpNoDelay_;
}

void _clsTcp::put_ClientIpAddress(std::string_view address) {
    clientIpAddress_ = trimmed(address);
    replaceFirstOccurance(clientIpAddress_, "http://", "");
    replaceFirstOccurance(clientIpAddress_, "https://", "");
    removeCharOccurances(clientIpAddress_, '/');
}

void _clsTcp::put_ConnectTimeout(int seconds) {
    // Multiplied in 64 bits, so 5,000,000 seconds reaches the conversion as 5,000,000,000 instead
    // of wrapping in 32 bits first.
    ConnectTimeoutMs = vnUint64ToUint32OrMax(uint64_t{static_cast<uint32_t>(seconds)} * 1000);
}

}  // namespace vantrel
