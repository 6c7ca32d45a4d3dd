// What several entries need beside their input.
#pragma once

#include <atomic>
#include <thread>

#include "compress/stream_codec.h"
#include "core/byte_reader.h"
#include "core/output.h"
#include "fs/io/read_until_match.h"
#include "net/socket/byte_stream.h"
#include "net/socket/socket_params.h"
#include "net/socket/vantrel_socket.h"
#include "pki/x509/certificate.h"

namespace vantrel::fuzz {

/// Of every seed that is protected by one.
inline constexpr std::string_view kPassword = "secret";

/// The certificates of identities/ with their private keys. Seeds are signed by them and encrypted for them.
const Ref<Certificate>& rsaIdentity();
const Ref<Certificate>& ecIdentity();

/// A few bytes may rightly decompress to gigabytes, so decoders are stopped after this many.
inline constexpr size_t kOutputLimit = 1 << 18;

/// Drops what it is given, and fails beyond kOutputLimit.
class LimitedOutput final : public _vnOutput {
    bool _writeBytes(ByteView, LogBase&) override { return totalWritten() < kOutputLimit; }
};

/// A peer that has said all it will say when the client starts to read: it delivers the bytes in segments of the
/// given size, then closes, whatever it is sent.
class RecordedStream final : public ByteStream {
public:
    explicit RecordedStream(ByteView bytes, size_t segmentSize = 1460) : bytes_(bytes), segmentSize_(segmentSize) {}

    bool sendBytes(ByteView bytes, uint32_t, SocketParams& params, LogBase&) override {
        params.bytesSent = bytes.size();
        return true;
    }
    bool receiveBytes(DataBuffer& out, size_t maxBytes, uint32_t, SocketParams& params, LogBase&) override {
        params.connectionClosed = bytes_.empty();
        out.append(takeFront(bytes_, std::min(maxBytes, segmentSize_)));
        return !params.connectionClosed;
    }
    bool isConnected(LogBase&) override { return !bytes_.empty(); }
    void close(const CloseOptions&, ProgressMonitor&, LogBase&) override { bytes_ = {}; }
    VantrelSocket& carrier() override { return unconnected_; }

private:
    ByteView bytes_;
    size_t segmentSize_;
    VantrelSocket unconnected_;
};

/// The same for a reader of replies: the first byte of the input gives the segment size, less one.
class RecordedReplies final : public ReadUntilMatchSrc {
public:
    explicit RecordedReplies(ByteReader in) : segmentSize_(in.u8() + 1), bytes_(in.rest()) {}
    DataBufferView& getReadAheadBuffer() override { return readAhead_; }

private:
    Received rumReceiveBytes(DataBuffer& out, size_t maxBytes, uint32_t, _vnIoParams& io, LogBase&) override {
        io.connectionClosed = bytes_.empty();
        out.append(takeFront(bytes_, std::min(maxBytes, segmentSize_)));
        return io.connectionClosed ? Received::end : Received::bytes;
    }

    size_t segmentSize_;
    ByteView bytes_;
    DataBufferView readAhead_;
};

/// For the parsers that read from a socket of their own: a thread of this program that takes one connection on
/// loopback, sends the bytes, and reads until the other side closes. It gives up when nobody connects.
class LoopbackPeer {
public:
    explicit LoopbackPeer(ByteView bytes);
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;
    ~LoopbackPeer();

    int port() const { return port_; }

private:
    void serve();

    std::vector<uint8_t> bytes_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

/// For parsers that take only a path: writes the bytes to a file of the current folder and returns its name.
std::string asFile(ByteView content, std::string name);

}  // namespace vantrel::fuzz
