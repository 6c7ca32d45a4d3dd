// Holds one connection for a protocol engine and keeps the transcript of its session.
#pragma once

#include "core/output.h"
#include "net/connection/socket2.h"

namespace vantrel {

/// A connection that a send or a read finds dead is let go at once. Without one, every transfer fails.
class LoggedSocket2 final : public ReadUntilMatchSrc {
public:
    /// Writes to the connection within its idle timeout, through the transcript.
    class Output final : public _vnOutput {
    public:
        Output(LoggedSocket2& socket, SocketParams& params) : socket_(socket), params_(params) {}

    private:
        bool _writeBytes(ByteView bytes, LogBase& log) override;

        LoggedSocket2& socket_;
        SocketParams& params_;
    };

    /// Replaces the connection; see Socket2::socket2Connect.
    [[nodiscard]] bool socketConnect(std::string_view host, int port, bool tls, _clsTcp& settings, uint32_t maxWaitMs,
                                     SocketParams& params, LogBase& log);
    /// Plain TCP waits 5 ms at most for the peer.
    void closeSocket(CloseOptions options, ProgressMonitor& progress, LogBase& log);
    void releaseSocket() { connection_ = nullptr; }

    /// Null when there is none. Options, throttles and TLS are set on it directly.
    Socket2* getConnection() const { return connection_.get(); }
    bool isNotConnected() const { return !connection_; }
    bool isConnected(LogBase& log) const { return connection_ && connection_->isSock2Connected(log); }
    /// Whether the connection is alive and has room to send.
    bool pollWritable(SocketParams& params, LogBase& log) const;

    /// See Socket2::sendBytes.
    [[nodiscard]] bool sendBytesLogged(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log);
    /// For a body: it obeys the settings' upload throttle, and logs how far it came when it times out.
    [[nodiscard]] bool sendBytesChunkedLogged(ByteView bytes, uint32_t timeoutMs, const _clsTcp& settings,
                                              SocketParams& params, LogBase& log);
    /// Sends `count` bytes from `offset` on, or all the rest for 0. They stay out of the transcript.
    [[nodiscard]] bool sendFile(std::string_view path, uint64_t offset, uint64_t count, const _clsTcp& settings,
                                SocketParams& params, LogBase& log);

    /// These replace `out` with everything up to and including the match.
    [[nodiscard]] bool receiveUntilMatchSbLogged(std::string_view match, std::string& out, uint32_t timeoutMs,
                                                 SocketParams& params, LogBase& log);
    [[nodiscard]] bool receiveUntilMatchLogged(ByteView match, ByteView otherMatch, DataBuffer& out, uint32_t timeoutMs,
                                               SocketParams& params, LogBase& log);
    /// Passes exactly `count` bytes on; a plain _vnOutput discards them. With `stopAtClose`, the loss of the
    /// connection is a good end too.
    [[nodiscard]] bool readNToOutput(uint64_t count, _vnOutput& out, bool stopAtClose, uint32_t timeoutMs,
                                     SocketParams& params, LogBase& log);
    /// Appends. After a failure `out` has the bytes that did arrive.
    [[nodiscard]] bool readNToDb(size_t count, DataBuffer& out, uint32_t timeoutMs, SocketParams& params, LogBase& log);

    /// Whether the transcript grows.
    bool keepLog = false;
    /// The bytes as they crossed the wire, with a marker line wherever the direction changes. The owner may empty it.
    DataBuffer transcript;

    DataBufferView& getReadAheadBuffer() override;

private:
    enum class Direction { none, sending, received, notConnected };

    Received rumReceiveBytes(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, _vnIoParams& io,
                             LogBase& log) override;
    bool rumIsConnected(LogBase& log) override { return connection_ && connection_->rumIsConnected(log); }

    void mark(Direction direction);
    void record(Direction direction, ByteView bytes);
    bool finishSend(bool success, ByteView bytes, LogBase& log);
    bool receiveMore(DataBuffer& out, uint64_t wanted, uint32_t timeoutMs, SocketParams& params, LogBase& log);
    void noteLoss();

    Ref<Socket2> connection_;
    Direction lastDirection_ = Direction::none;
    DataBufferView noReadAhead_;
};

}  // namespace vantrel
