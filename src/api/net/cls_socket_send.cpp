// Sending bytes, text and integers.
#include <algorithm>

#include "api/net/cls_socket.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "text/charset/cls_encode.h"

namespace vantrel {
namespace {

constexpr size_t kMostLoggedBytes = 256;

}  // namespace

template <class Body>
bool ClsSocket::sendMethod(std::string_view name, Body body) {
    Call call(*this, name);
    return transfer(call, writing_, SendFailReason, "Another thread is already writing this socket.", body);
}

bool ClsSocket::finishWrite(bool success, Call& call) {
    if (success) return true;
    SendFailReason = failReasonOf(call.params);
    dropDeadConnection(call.params, call.log());
    return false;
}

bool ClsSocket::write(std::string_view entryName, ByteView bytes, Call& call) {
    record(entryName, bytes);
    call.progress().addToTotal(static_cast<int64_t>(bytes.size()));
    call.params.sendChunkSize = static_cast<uint32_t>(SendPacketSize);
    const auto timeoutMs = static_cast<uint32_t>(MaxSendIdleMs);
    return finishWrite(connection_->sendBytesPartialLogged(bytes, timeoutMs, call.params, call.log()), call);
}

bool ClsSocket::sendBytes(ByteView bytes, Call& call) {
    LogBase& log = call.log();
    LogContextExitor context(log, "sendBytes");
    if (!checkConnection(SendFailReason, log)) return false;
    if (bytes.empty()) {
        SendFailReason = kBadArgument;
        return log.fail("Size of data to send is zero.");
    }
    log.LogDataLong("numBytes", bytes.size());
    return write("SendBytes", bytes, call);
}

bool ClsSocket::sendString(std::string_view text, Call& call) {
    LogBase& log = call.log();
    if (!checkConnection(SendFailReason, log)) return false;
    if (text.empty()) {
        SendFailReason = kBadArgument;
        return log.fail("Size of data to send is zero.");
    }
    const DataBuffer bytes = encodeText(text);
    if (log.verbose()) {
        log.LogDataLong("codePage", codePage_);
        log.LogDataLong("sizeUtf8", text.size());
        log.LogData("charset", stringCharset_);
        log.LogDataLong("numBytes", bytes.size());
        if (bytes.size() <= kMostLoggedBytes) log.LogDataHex("bytesToSend", bytes);
    }
    if (bytes.empty()) {
        SendFailReason = kNothingAfterDecoding;
        return log.fail("Size of data to send is zero..");
    }
    return write("SendString", bytes, call);
}

bool ClsSocket::sendInt(std::string_view method, int value, size_t size, bool bigEndian, Call& call) {
    if (!checkConnection(SendFailReason, call.log())) return false;
    uint8_t room[4];
    storeLe32(room, static_cast<uint32_t>(value));
    const MutableByteView bytes(room, size);
    if (bigEndian) std::ranges::reverse(bytes);
    record(method, bytes);
    const auto timeoutMs = static_cast<uint32_t>(MaxSendIdleMs);
    return finishWrite(connection_->sendBytes(bytes, timeoutMs, call.params, call.log()), call);
}

bool ClsSocket::SendBytes(ByteView bytes) {
    return sendMethod("SendBytes", [&](Call& call) { return sendBytes(bytes, call); });
}

bool ClsSocket::SendBd(ClsBinData& binData, uint32_t offset, uint32_t numBytes) {
    return sendMethod("SendBd", [&](Call& call) {
        const ByteView rest = binData.data.view().subspan(std::min<size_t>(offset, binData.data.size()));
        if (rest.empty()) call.log().LogError("Nothing to send.");
        return sendBytes(numBytes == 0 ? rest : rest.first(std::min<size_t>(numBytes, rest.size())), call);
    });
}

bool ClsSocket::SendBytesENC(std::string_view encodedText, std::string_view encoding) {
    return sendMethod("SendBytesENC", [&](Call& call) -> bool {
        DataBuffer bytes;
        if (_clsEncode(encoding).decodeToBinary(encodedText, bytes, false, call.log())) return sendBytes(bytes, call);
        SendFailReason = kNothingAfterDecoding;
        return call.log().fail("Failed to decode input string.");
    });
}

bool ClsSocket::SendString(std::string_view text) {
    return sendMethod("SendString", [&](Call& call) { return sendString(text, call); });
}

bool ClsSocket::SendSb(ClsStringBuilder& builder) {
    return sendMethod("SendSb", [&](Call& call) { return sendString(builder.text, call); });
}

bool ClsSocket::SendByte(int value) {
    return sendMethod("SendByte", [&](Call& call) { return sendInt("SendByte", value, 1, true, call); });
}

bool ClsSocket::SendInt16(int value, bool bigEndian) {
    return sendMethod("SendInt16", [&](Call& call) { return sendInt("SendInt16", value, 2, bigEndian, call); });
}

bool ClsSocket::SendInt32(int value, bool bigEndian) {
    return sendMethod("SendInt32", [&](Call& call) { return sendInt("SendInt32", value, 4, bigEndian, call); });
}

bool ClsSocket::SendCount(int count) {
    return sendMethod("SendCount", [&](Call& call) {
        call.log().LogDataLong("BigEndian", int{BigEndian});
        return sendInt("SendCount", count, 4, !BigEndian, call);
    });
}

}  // namespace vantrel
