#include "api/sftp/scp_channel.h"

#include <cctype>

#include "api/ssh/cls_ssh.h"
#include "core/log_base.h"
#include "core/output.h"

namespace vantrel {

namespace {
// No message line of the protocol comes near this.
constexpr size_t kMaxLine = 64 * 1024;
}  // namespace

bool ScpChannel::aborted() {
    return sp_.abortCheck(log_);
}

bool ScpChannel::send(ByteView bytes) {
    const ScopedVerbosity quiet(log_, false);
    return ssh_.channelSendData(channel_, bytes, sp_, log_);
}

bool ScpChannel::sendByte(uint8_t byte) {
    return send(ByteView(&byte, 1));
}

bool ScpChannel::readLine(std::string& line) {
    line.clear();
    const ScopedVerbosity quiet(log_, false);
    DataBuffer got;
    for (;;) {
        if (ssh_.channelDataContainsChar(channel_, '\n')) {
            ssh_.getReceivedData(channel_, got, log_);
            line.append(got.text());
            // The server speaks only after an answer, so nothing may follow the line.
            if (line.find('\n') + 1 != line.size()) return log_.fail("The server sent more than one SCP line.");
            return true;
        }
        if (aborted()) return false;
        if (ssh_.channelReceivedClose(channel_, log_)) {
            ssh_.getReceivedData(channel_, got, log_);
            line.append(got.text());
            return log_.fail("The channel closed before the line was complete.");
        }
        const int n = ssh_.channelRead(channel_, sp_, log_);
        if (n < 0) {
            ssh_.getReceivedData(channel_, got, log_);
            line.append(got.text());
            return false;
        }
        if (static_cast<size_t>(n) > kMaxLine) return log_.fail("SCP line too long.");
        if (n == 0 && ssh_.channelReceivedEof(channel_, log_) && !ssh_.channelDataContainsChar(channel_, '\n')) {
            sp_.sshChannelEof = true;
            ssh_.getReceivedData(channel_, got, log_);
            line.append(got.text());
            return false;
        }
    }
}

bool ScpChannel::readStatus() {
    DataBuffer byte;
    OutputDataBuffer sink(byte);
    bool read;
    {
        const ScopedVerbosity quiet(log_, false);
        read = ssh_.channelReadNToOutput(channel_, 1, sink, sp_, log_);
    }
    if (!read || byte.size() != 1) return log_.fail("Failed to read SCP ready-to-receive response.");
    const uint8_t status = byte[0];
    if (log_.verbose()) log_.LogDataLong("statusByte", status);
    if (std::isalpha(status) || status == '\r' || status == '\n') {
        // The remote side prints text instead of answering, as a login script may.
        if (ssh_.channelRead(channel_, sp_, log_) > 0) {
            DataBuffer rest;
            ssh_.getReceivedData(channel_, rest, log_);
            log_.LogData("serverMessage", std::string(1, static_cast<char>(status)) + std::string(rest.text()));
        }
    }
    if (status == 0) return true;
    if (status == 1) {
        log_.LogError("Reading the SCP error message...");
        std::string line;
        (void)readLine(line);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
        log_.LogData("scpError", line);
        if (line.find("set times:") != std::string::npos) {
            log_.LogInfo("Ignoring error that date/time could not be set...");
            return true;
        }
        return false;
    }
    log_.LogError("Received unexpected byte for SCP ready-to-receive.");
    log_.LogDataLong("statusByte", status);
    return false;
}

bool ScpChannel::receiveFileInfo(ScpFileInfo& info) {
    LogContextExitor context(log_, "receiveFileInfo", log_.verbose());
    info = ScpFileInfo{};
    std::string line;
    if (!readLine(line)) {
        log_.LogDataBool("sshEof", sp_.sshChannelEof);
        log_.LogDataBool("sshChannelClosed", ssh_.channelReceivedClose(channel_, log_));
        return false;
    }
    if (log_.verbose()) log_.LogData("fileInfo_responseLine", line.starts_with('\x01') ? line.substr(1) : line);
    if (line.starts_with('E')) {
        info.isEnd = true;
        return true;
    }
    std::string timeLine;
    if (line.starts_with('T')) {
        timeLine = line;
        if (!sendByte(0) || !readLine(line)) return false;
        if (log_.verbose()) log_.LogData("T_responseLine", line);
    }
    if (!line.starts_with('C') && !line.starts_with('D')) {
        if (line.starts_with('\x01') || line.starts_with('\x02')) {
            sawErrorLine = true;
            log_.LogData("errorResponse", line.substr(1));
            return false;
        }
        log_.LogError("Unrecognized response");
        log_.LogData("Err_responseLine", line);
        return false;
    }
    if (!parseScpFileLine(line, info, log_)) return false;
    if (log_.verbose()) log_.LogData(info.isDirectory ? "remoteDir" : "remoteFilename", info.name);
    if (!timeLine.empty() && !parseScpTimeLine(timeLine, info))
        log_.LogError("Failed to parse last-mod/last-access date/times");
    return true;
}

bool ScpChannel::receiveFileData(_vnOutput& output, const ScpFileInfo& info) {
    LogContextExitor context(log_, "receiveFileData", log_.verbose());
    if (info.size != 0) {
        const ScopedVerbosity quiet(log_, false);
        if (!ssh_.channelReadNToOutput(channel_, info.size, output, sp_, log_))
            return log_.fail("Failed to stream file data from SSH server to local file.");
    }
    DataBuffer last;
    OutputDataBuffer sink(last);
    {
        const ScopedVerbosity quiet(log_, false);
        if (!ssh_.channelReadNToOutput(channel_, 1, sink, sp_, log_)) return false;
    }
    if (last.size() != 1) return log_.fail("Failed to read final 0 byte.");
    if (last[0] != 0) return log_.fail("Unexpected final 0 byte.");
    return true;
}

bool ScpChannel::sendFile(_vnDataSource& source, const ScpFileInfo& info) {
    LogContextExitor context(log_, "sendFile", log_.verbose());
    if (!isSendableScpName(info.name)) return log_.fail("A file name with a line feed cannot be sent.");
    if (!readStatus()) return false;
    if (!send(scpTimeLine(info.modified, info.accessed)) || !readStatus()) return false;
    if (!send(scpFileLine(info.permissions, info.size, info.name)) || !readStatus()) return false;
    {
        const ScopedVerbosity quiet(log_, false);
        if (!ssh_.channelSendNFromSource(channel_, source, info.size, sp_, log_)) return false;
    }
    if (!sendByte(0)) return log_.fail("Failed to send the final 0 byte.");
    return true;
}

bool ScpChannel::sendSkip() {
    return sendByte(1) && !aborted() && send(std::string_view("skip\n")) && !aborted();
}

bool ScpChannel::abortRemainder() {
    if (log_.verbose()) log_.LogInfo("Sending abort byte..");
    const bool first = sendByte(2) && !aborted();
    return first && send(std::string_view("abort\n")) && !aborted();
}

}  // namespace vantrel
