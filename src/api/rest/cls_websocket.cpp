// WebSocket: the opening handshake through a Rest object, then frames on its connection (RFC 6455).
#include "api/rest/cls_websocket.h"

#include <algorithm>

#include "api/rest/cls_rest.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/vantrel_rand.h"
#include "frame/method_frame.h"
#include "net/http/response_body.h"

namespace vantrel {
namespace {

constexpr uint32_t kLongestWaitMs = 21600000;
constexpr size_t kReceiveSize = 65536;
/// Masked payload is sent in pieces of this size, the first with the frame's header.
constexpr size_t kSendPieceSize = 64 * 1024;
constexpr size_t kMostControlPayload = 125;
constexpr uint64_t kMostPayload = UINT32_MAX;

WsMaskKey randomMaskKey() {
    const DataBuffer bytes = VantrelRand::randomBytes(4);
    WsMaskKey key;
    std::copy_n(bytes.data(), key.size(), key.begin());
    return key;
}

}  // namespace

ClsWebSocket::~ClsWebSocket() = default;

uint32_t ClsWebSocket::waitMs() const {
    return IdleTimeoutMs <= 0 ? kLongestWaitMs : static_cast<uint32_t>(IdleTimeoutMs);
}

void ClsWebSocket::resetFrameState() {
    FinalFrame = false;
    FrameOpcode.clear();
    frameData_.clear();
    closePayload_.clear();
    pingPayload_.clear();
    pongPayload_.clear();
    CloseReceived = false;
    closeSent_ = false;
    CloseStatusCode = 0;
    CloseReason.clear();
    NeedSendPong = false;
}

bool ClsWebSocket::UseConnection(ClsRest& rest) {
    MethodFrame call(*this, "UseConnection");
    resetFrameState();
    received_.clear();
    rest_ = nullptr;
    socket_ = rest.shareConnection();
    if (!socket_) return call.fail("The Rest object has no connection.");
    rest_ = Ref<ClsRest>(&rest);
    return call.finish(true);
}

bool ClsWebSocket::AddClientHeaders() {
    MethodFrame call(*this, "AddClientHeaders");
    if (!rest_) {
        call.log().LogError("No REST object has yet been provided.");
        return call.fail("Must first call UseConnection to provide a REST object...");
    }
    secWebSocketKey_ = toBase64(VantrelRand::randomBytes(16));
    rest_->addHeaderInternal("Upgrade", "websocket", false);
    rest_->addHeaderInternal("Connection", "Upgrade", false);
    rest_->addHeaderInternal("Sec-WebSocket-Key", secWebSocketKey_, false);
    rest_->addHeaderInternal("Sec-WebSocket-Version", "13", false);
    return call.finish(true);
}

bool ClsWebSocket::ValidateServerHandshake() {
    MethodFrame call(*this, "ValidateServerHandshake");
    LogBase& log = call.log();
    if (!rest_) return call.fail("No REST object has been set.");
    const int status = rest_->get_ResponseStatusCode();
    if (status != 101) {
        log.LogError("Expected a response status code equal to 101.");
        log.LogDataLong("responseStatusCode", status);
        return call.finish(false);
    }
    const auto accept = rest_->responseHeaderField("Sec-WebSocket-Accept");
    if (!accept) return call.fail("No Sec-WebSocket-Accept header in server's response.");
    const std::string expected = wsAcceptValue(secWebSocketKey_);
    log.LogData("expectedAccept", expected);
    log.LogData("receivedAccept", *accept);
    if (*accept != expected) return call.fail("The Sec-WebSocket-Accept header did not contain the expected response.");
    if (!equalsIgnoreCase(trimmed(rest_->responseHeaderField("Upgrade").value_or("")), "websocket")) {
        return call.fail(
            "The server response Upgrade header must be present and equal to \"websocket\" (case-insensitive).");
    }
    if (!equalsIgnoreCase(trimmed(rest_->responseHeaderField("Connection").value_or("")), "Upgrade")) {
        return call.fail(
            "The server response Connection header must be present and equal to \"Upgrade\" (case-insensitive).");
    }
    // The Rest object has read the handshake; whatever the server sent after it is the first frames.
    if (!socket_) socket_ = rest_->shareConnection();
    fragmentsSent_ = 0;
    return call.finish(true);
}

bool ClsWebSocket::checkConnection(LogBase& log) {
    if (!socket_) return log.fail("No connection exists.");
    if (!socket_->isSock2Connected(log)) return log.fail("Socket not connected.");
    return true;
}

bool ClsWebSocket::sendFrame(bool final, uint8_t opcode, ByteView payload, SocketParams& params, LogBase& log) {
    if (!checkConnection(log)) return false;
    if (opcode == wsOpcode::kText || opcode == wsOpcode::kBinary) {
        if (fragmentsSent_ != 0) opcode = wsOpcode::kContinuation;
        fragmentsSent_ = final ? 0 : fragmentsSent_ + 1;
    } else if (opcode == wsOpcode::kContinuation) {
        fragmentsSent_ = final ? 0 : fragmentsSent_ + 1;
    }
    const WsMaskKey key = randomMaskKey();
    DataBuffer piece = wsFrameHeader(final, opcode, payload.size(), &key);
    if (log.verbose()) log.LogData("frameHeader", toHex(piece));
    // The header goes out with the first piece of its payload, and each piece is masked a word at a time.
    uint64_t offset = 0;
    do {
        const size_t count = std::min(payload.size() - offset, kSendPieceSize);
        const size_t start = piece.size();
        piece.append(payload.subspan(offset, count));
        maskWsPayload(MutableByteView(piece.data() + start, count), key, offset);
        offset += count;
        if (!socket_->sendBytes2(piece, waitMs(), params, log)) {
            params.logSocketResults("sendFrame", log);
            return log.fail(offset == count ? "Failed to send frame header." : "Failed to send masked data.");
        }
        piece.clear();
    } while (offset < payload.size());
    return true;
}

bool ClsWebSocket::sendDataFrame(std::string_view method, bool final, uint8_t opcode, ByteView payload) {
    MethodFrame call(*this, method);
    if (opcode == wsOpcode::kText && call.log().verbose()) {
        call.log().LogDataLong("numUtf8Bytes", static_cast<int64_t>(payload.size()));
    }
    SocketParams params(call.progress());
    return call.finish(sendFrame(final, opcode, payload, params, call.log()));
}

bool ClsWebSocket::SendFrame(Text text, bool finalFrame) {
    return sendDataFrame("SendFrame", finalFrame, wsOpcode::kText, asBytes(text));
}

bool ClsWebSocket::SendFrameSb(ClsStringBuilder& builder, bool finalFrame) {
    return sendDataFrame("SendFrameSb", finalFrame, wsOpcode::kText, asBytes(builder.text.getUtf8()));
}

bool ClsWebSocket::SendFrameBd(ClsBinData& binData, bool finalFrame) {
    return sendDataFrame("SendFrameBd", finalFrame, wsOpcode::kBinary, binData.data);
}

bool ClsWebSocket::SendPing(Text text) {
    return sendDataFrame("SendPing", true, wsOpcode::kPing, asBytes(text.substr(0, kMostControlPayload)));
}

bool ClsWebSocket::SendPong() {
    const DataBuffer payload = pingPayload_;
    return sendDataFrame("SendPong", true, wsOpcode::kPong, payload);
}

bool ClsWebSocket::SendClose(bool includeStatus, int statusCode, Text reason) {
    MethodFrame call(*this, "SendClose");
    if (closeSent_) return call.fail("Already sent the Close frame.");
    DataBuffer payload;
    if (includeStatus) {
        payload.appendUint16_be(static_cast<uint16_t>(statusCode));
        payload.append(asBytes(reason.substr(0, kMostControlPayload - 2)));
    }
    SocketParams params(call.progress());
    if (!sendFrame(true, wsOpcode::kClose, payload, params, call.log())) return call.finish(false);
    closeSent_ = true;
    return call.finish(true);
}

bool ClsWebSocket::failProtocol(std::string_view reason, LogBase& log) {
    log.LogError(reason);
    ReadFrameFailReason = kProtocolError;
    dropConnection(100, log);
    return false;
}

void ClsWebSocket::dropConnection(uint32_t maxWaitMs, LogBase& log) {
    if (!socket_) return;
    ProgressMonitor progress;
    socket_->sockClose({.maxWaitMs = maxWaitMs}, progress, log);
    socket_ = nullptr;
    received_.clear();
}

bool ClsWebSocket::receiveMore(SocketParams& params, LogBase& log) {
    if (!socket_) return log.fail("No websocket connection.");
    params.initFlags();
    const size_t before = received_.size();
    const bool received = socket_->rumReceiveBytesOrBuffered(received_, {kReceiveSize, waitMs()}, params, log);
    if (received && received_.size() > before) return true;
    if (received) params.connectionClosed = true;
    log.LogError("Failed status...");
    params.logSocketResults("receiveN", log);
    if (params.aborted) {
        ReadFrameFailReason = kAborted;
    } else if (params.timedOut) {
        ReadFrameFailReason = kTimedOut;
    } else if (params.connectionClosed || params.fatalError || params.sshChannelClosed) {
        ReadFrameFailReason = kClosed;
    } else {
        ReadFrameFailReason = kOther;
    }
    return false;
}

bool ClsWebSocket::readOneFrame(uint8_t& opcode, SocketParams& params, LogBase& log) {
    // A frame stays in `received_` until it is whole, so a timeout in the middle of one loses nothing.
    std::optional<WsFrameHeader> header = parseWsFrameHeader(received_);
    while (!header) {
        if (!receiveMore(params, log)) return false;
        header = parseWsFrameHeader(received_);
    }
    if (log.verbose()) {
        log.LogDataBool("finalFrame", header->final);
        log.LogDataLong("opcode", header->opcode);
        log.LogDataLong("payloadLen", static_cast<int64_t>(header->payloadLength));
    }
    if (!isKnownWsOpcode(header->opcode)) {
        log.LogDataLong("opcode", header->opcode);
        return failProtocol("Invalid opcode.", log);
    }
    // RFC 6455, section 5.1: a server never masks, and a client closes the connection when it does.
    if (header->masked) return failProtocol("The server sent a masked frame.", log);
    if (header->payloadLength > kMostPayload) return failProtocol("Exceeded 4GB limit for frame payload length", log);
    const bool control = header->opcode >= wsOpcode::kClose;
    if (control && (header->payloadLength > kMostControlPayload || !header->final)) {
        return failProtocol("A control frame was fragmented or longer than 125 bytes.", log);
    }
    const size_t frameSize = header->size + static_cast<size_t>(header->payloadLength);
    while (received_.size() < frameSize) {
        if (!receiveMore(params, log)) return false;
    }
    const ByteView payload = received_.view().subspan(header->size, static_cast<size_t>(header->payloadLength));
    opcode = header->opcode;
    FinalFrame = header->final;
    switch (opcode) {
        case wsOpcode::kClose: closePayload_ = DataBuffer(payload); break;
        case wsOpcode::kPing: pingPayload_ = DataBuffer(payload); break;
        case wsOpcode::kPong: pongPayload_ = DataBuffer(payload); break;
        default: frameData_.append(payload); break;
    }
    received_.removeHead(frameSize);
    if (opcode == wsOpcode::kClose) return handleClose(params, log);
    if (opcode == wsOpcode::kPing) {
        if (!PingAutoRespond) {
            NeedSendPong = true;
            return true;
        }
        const DataBuffer echo = pingPayload_;
        if (!sendFrame(true, wsOpcode::kPong, echo, params, log)) return log.fail("Failed to send automatic Pong.");
    }
    return true;
}

bool ClsWebSocket::handleClose(SocketParams& params, LogBase& log) {
    CloseReceived = true;
    CloseStatusCode = 0;
    CloseReason.clear();
    if (closePayload_.size() >= 2) {
        CloseStatusCode = (closePayload_.data()[0] << 8) | closePayload_.data()[1];
        log.LogDataLong("closeStatusCode", CloseStatusCode);
        CloseReason = asText(closePayload_.view().subspan(2));
        log.LogData("closeReason", CloseReason);
    }
    if (CloseAutoRespond && !closeSent_) {
        DataBuffer payload;
        if (closePayload_.size() >= 2) payload.append(closePayload_.view().first(2));
        if (!sendFrame(true, wsOpcode::kClose, payload, params, log)) {
            return log.fail("Failed to send automatic Close response.");
        }
        closeSent_ = true;
    }
    if (closeSent_) {
        log.LogInfo("Closing connection because Close frame was both received and sent.");
        ProgressMonitor progress;
        socket_->sockClose({.maxWaitMs = waitMs()}, progress, log);
    }
    return true;
}

bool ClsWebSocket::ReadFrame() {
    MethodFrame call(*this, "ReadFrame");
    LogBase& log = call.log();
    ReadFrameFailReason = kNoFailure;
    PongConsumed = false;
    SocketParams params(call.progress());
    for (;;) {
        uint8_t opcode = 0;
        if (!readOneFrame(opcode, params, log)) {
            if (ReadFrameFailReason == kNoFailure) ReadFrameFailReason = kOther;
            return call.finish(false);
        }
        if (opcode == wsOpcode::kPong && PongAutoConsume) {
            PongConsumed = true;
            continue;
        }
        if (opcode == wsOpcode::kPing && PingAutoRespond) continue;
        FrameOpcodeInt = opcode;
        FrameOpcode = std::string(wsOpcodeName(opcode).value_or(""));
        return call.finish(true);
    }
}

std::string ClsWebSocket::GetFrameData() {
    MethodFrame call(*this, "GetFrameData", MethodFrame::Header::None);
    std::string text = repairedUtf8(std::string(asText(frameData_.view())));
    frameData_.clear();
    return text;
}

bool ClsWebSocket::GetFrameDataSb(ClsStringBuilder& builder) {
    MethodFrame call(*this, "GetFrameDataSb", MethodFrame::Header::None);
    builder.text.appendUtf8(repairedUtf8(std::string(asText(frameData_.view()))));
    frameData_.clear();
    return true;
}

bool ClsWebSocket::GetFrameDataBd(ClsBinData& binData) {
    MethodFrame call(*this, "GetFrameDataBd", MethodFrame::Header::None);
    binData.data.append(frameData_);
    frameData_.clear();
    return true;
}

bool ClsWebSocket::PollDataAvailable() {
    MethodFrame call(*this, "PollDataAvailable");
    LogBase& log = call.log();
    if (!socket_) return call.fail("No connection exists.");
    if (!received_.empty() || socket_->getReadAheadBuffer().getViewSize() > 0) {
        if (log.verbose()) log.LogDataLong("numBytesAlreadyBuffered", static_cast<int64_t>(received_.size()));
        return call.finish(true);
    }
    log.LogInfo("Checking to see if data is available on the socket...");
    SocketParams params(call.progress());
    if (!socket_->pollDataAvailable(params, log)) {
        if (params.hasAnyError()) params.logSocketResults("pollSocketForReading", log);
        return call.finish(false);
    }
    const size_t before = received_.size();
    const bool received = socket_->rumReceiveBytesOrBuffered(received_, {2048, waitMs()}, params, log);
    return call.finish(received && received_.size() > before);
}

bool ClsWebSocket::CloseConnection() {
    MethodFrame call(*this, "CloseConnection");
    dropConnection(200, call.log());
    return call.finish(true);
}

bool ClsWebSocket::get_IsConnected() {
    return socket_ && socket_->isSock2Connected(log());
}

}  // namespace vantrel
