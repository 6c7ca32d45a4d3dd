// WebSocket: a client of RFC 6455 over the connection of a Rest object, which sends the opening handshake.
#pragma once

#include "frame/cls_base.h"
#include "net/connection/socket2.h"
#include "net/rest/ws_frame.h"

namespace vantrel {

class ClsRest;
class ClsStringBuilder;
class ClsBinData;

class ClsWebSocket final : public ClsBase {
public:
    /// The connection of its Rest may be closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    using Text = std::string_view;

    enum FailReason { kNoFailure = 0, kTimedOut = 1, kAborted = 2, kClosed = 3, kProtocolError = 4, kOther = 99 };

    int FrameOpcodeInt = 0;
    std::string FrameOpcode;
    bool FinalFrame = false;
    int IdleTimeoutMs = 30000;
    int ReadFrameFailReason = kNoFailure;
    bool CloseAutoRespond = true;
    bool PingAutoRespond = true;
    bool PongAutoConsume = true;
    bool PongConsumed = false;
    bool CloseReceived = false;
    int CloseStatusCode = 0;
    std::string CloseReason;
    bool NeedSendPong = false;

    ~ClsWebSocket() override;

    bool UseConnection(ClsRest& rest);
    bool AddClientHeaders();
    bool ValidateServerHandshake();
    bool ReadFrame();
    std::string GetFrameData();
    bool GetFrameDataSb(ClsStringBuilder& builder);
    bool GetFrameDataBd(ClsBinData& binData);
    int get_FrameDataLen() const { return static_cast<int>(frameData_.size()); }
    bool SendFrame(Text text, bool finalFrame);
    bool SendFrameSb(ClsStringBuilder& builder, bool finalFrame);
    bool SendFrameBd(ClsBinData& binData, bool finalFrame);
    bool SendPing(Text text);
    bool SendPong();
    bool SendClose(bool includeStatus, int statusCode, Text reason);
    bool PollDataAvailable();
    bool CloseConnection();
    bool get_IsConnected();

private:
    void resetFrameState();
    bool checkConnection(LogBase& log);
    uint32_t waitMs() const;
    bool sendFrame(bool final, uint8_t opcode, ByteView payload, SocketParams& params, LogBase& log);
    bool sendDataFrame(std::string_view method, bool final, uint8_t opcode, ByteView payload);
    bool readOneFrame(uint8_t& opcode, SocketParams& params, LogBase& log);
    bool receiveMore(SocketParams& params, LogBase& log);
    bool handleClose(SocketParams& params, LogBase& log);
    bool failProtocol(std::string_view reason, LogBase& log);
    void dropConnection(uint32_t maxWaitMs, LogBase& log);

    Ref<ClsRest> rest_;
    Ref<Socket2> socket_;
    std::string secWebSocketKey_;
    /// Data of the frames read and not yet taken.
    DataBuffer frameData_;
    DataBuffer closePayload_;
    DataBuffer pingPayload_;
    DataBuffer pongPayload_;
    /// Bytes received and not yet read as frames; a frame cut by a timeout stays here for the next read.
    DataBuffer received_;
    uint32_t fragmentsSent_ = 0;
    bool closeSent_ = false;
};

}  // namespace vantrel
