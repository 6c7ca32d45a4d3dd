// One transfer of the remote copy program on an Ssh channel: its lines, status bytes and file data.
#pragma once

#include <string>
#include <string_view>

#include "core/bytes.h"
#include "net/sftp/scp_wire.h"

namespace vantrel {

class ClsSsh;
class LogBase;
class _vnDataSource;
class _vnOutput;
struct SocketParams;

class ScpChannel {
public:
    ScpChannel(ClsSsh& ssh, int channel, SocketParams& sp, LogBase& log)
        : ssh_(ssh), channel_(channel), sp_(sp), log_(log) {}

    int channel() const { return channel_; }
    [[nodiscard]] bool send(ByteView bytes);
    [[nodiscard]] bool send(std::string_view text) { return send(asBytes(text)); }
    [[nodiscard]] bool sendByte(uint8_t byte);
    /// One line, LF included. Fails when the channel ends first or the line grows past a limit.
    [[nodiscard]] bool readLine(std::string& line);
    /// The server's answer: 0 is true; an error line is logged; "set times:" errors count as success.
    [[nodiscard]] bool readStatus();
    /// The next T, C, D or E message.
    [[nodiscard]] bool receiveFileInfo(ScpFileInfo& info);
    /// Exactly the file's bytes and the closing zero.
    [[nodiscard]] bool receiveFileData(_vnOutput& output, const ScpFileInfo& info);
    /// The T and C messages and the data; the caller reads the status that acknowledges the data.
    [[nodiscard]] bool sendFile(_vnDataSource& source, const ScpFileInfo& info);
    /// Tells the sender to stop.
    bool abortRemainder();
    [[nodiscard]] bool sendSkip();
    bool aborted();

    /// The last message read was the server's error line.
    bool sawErrorLine = false;

private:
    ClsSsh& ssh_;
    int channel_;
    SocketParams& sp_;
    LogBase& log_;
};

}  // namespace vantrel
