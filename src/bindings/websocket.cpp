#include "api/rest/cls_rest.h"
#include "api/rest/cls_websocket.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType webSocketType = type<ClsWebSocket>("WebSocket", "A WebSocket client over the connection of a Rest object.", {
    logMembers(), taskCallerMembers<ClsWebSocket>(),
}, {
    property<&ClsBase::get_UncommonOptions>("UncommonOptions", "Keywords that switch on rarely needed behaviour."),
    action<&ClsWebSocket::UseConnection>("UseConnection(connection)", "Shares the connection of a Rest object.").withoutLock(),
    action<&ClsWebSocket::AddClientHeaders>("AddClientHeaders()", "Puts the fields of the opening handshake on the Rest object's request."),
    action<&ClsWebSocket::ValidateServerHandshake>("ValidateServerHandshake()", "Checks the 101 response and its Sec-WebSocket-Accept."),
    action<&ClsWebSocket::ReadFrame>("ReadFrame()", "Reads the next frame; Ping and Pong are answered and skipped unless told otherwise."),
    action<&ClsWebSocket::GetFrameData>("GetFrameData()", "The data of the frames read, as text; it is then taken."),
    action<&ClsWebSocket::GetFrameDataSb>("GetFrameDataSb(sb)", "Appends the data of the frames read, as text."),
    action<&ClsWebSocket::GetFrameDataBd>("GetFrameDataBd(bd)", "Appends the data of the frames read, as bytes."),
    action<&ClsWebSocket::SendFrame>("SendFrame(text, finalFrame)", "Sends a text frame, or the next frame of a text message."),
    action<&ClsWebSocket::SendFrameSb>("SendFrameSb(sb, finalFrame)", "Sends a StringBuilder's text as a text frame."),
    action<&ClsWebSocket::SendFrameBd>("SendFrameBd(bd, finalFrame)", "Sends a BinData's bytes as a binary frame."),
    action<&ClsWebSocket::SendPing>("SendPing(text)", "Sends a Ping with at most 125 bytes of the text."),
    action<&ClsWebSocket::SendPong>("SendPong()", "Sends a Pong with the payload of the last Ping."),
    action<&ClsWebSocket::SendClose>("SendClose(includeStatus, statusCode, reason)", "Sends the Close frame, once."),
    action<&ClsWebSocket::PollDataAvailable>("PollDataAvailable()", "Whether incoming data can be read now."),
    action<&ClsWebSocket::CloseConnection>("CloseConnection()", "Closes the connection."),
    property<&ClsWebSocket::get_IsConnected>("IsConnected", "Whether the connection is open."),
    field<&ClsWebSocket::IdleTimeoutMs>("IdleTimeoutMs", "The most milliseconds to wait for each read or write."),
    field<&ClsWebSocket::CloseAutoRespond>("CloseAutoRespond", "Whether a Close is answered at once."),
    field<&ClsWebSocket::PingAutoRespond>("PingAutoRespond", "Whether a Ping is answered at once."),
    field<&ClsWebSocket::PongAutoConsume>("PongAutoConsume", "Whether ReadFrame skips Pong frames."),
    readOnlyField<&ClsWebSocket::FinalFrame>("FinalFrame", "Whether the last frame read ended its message."),
    readOnlyField<&ClsWebSocket::FrameOpcode>("FrameOpcode", "The kind of the last frame read: Text, Binary, Continuation, Close, Ping or Pong."),
    readOnlyField<&ClsWebSocket::FrameOpcodeInt>("FrameOpcodeInt", "The opcode of the last frame read."),
    property<&ClsWebSocket::get_FrameDataLen>("FrameDataLen", "The bytes of frame data not yet taken."),
    readOnlyField<&ClsWebSocket::ReadFrameFailReason>("ReadFrameFailReason", "Why ReadFrame failed: 1 timeout, 2 aborted, 3 closed, 4 protocol error, 99 other."),
    readOnlyField<&ClsWebSocket::CloseReceived>("CloseReceived", "Whether the server sent its Close."),
    readOnlyField<&ClsWebSocket::CloseStatusCode>("CloseStatusCode", "The status in the server's Close; 0 for none."),
    readOnlyField<&ClsWebSocket::CloseReason>("CloseReason", "The reason in the server's Close."),
    readOnlyField<&ClsWebSocket::NeedSendPong>("NeedSendPong", "Whether a Ping came while PingAutoRespond was off."),
    readOnlyField<&ClsWebSocket::PongConsumed>("PongConsumed", "Whether the last ReadFrame skipped a Pong."),
});

}  // namespace vantrel
