// SFtp: requests and their replies, status replies, and the fields that many requests share.
#include "api/sftp/cls_sftp.h"

#include <cctype>

#include "core/byte_reader.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "crypto/keys/ssh_message.h"
#include "fs/file_sys.h"
#include "net/sftp/sftp_listing.h"
#include "net/sftp/sftp_names.h"
#include "net/ssh/ssh_transport.h"

namespace vantrel {

bool ClsSFtp::sendRequest(uint8_t type, ByteView body, uint32_t& id, SocketParams& sp, LogBase& log) {
    if (link_.sendPacket(false, type, body, id, sp, log)) return true;
    log.LogError(std::string("Failed to send ") + fxpMsgName(type) + ".");
    SftpReadEnd end;
    if (sp.connectionClosed || sp.fatalError) handleReadFailure(end, sp, log);
    return false;
}

bool ClsSFtp::readReply(uint32_t id, SftpReply& reply, std::string_view failure, SocketParams& sp, LogBase& log) {
    SftpReadEnd end;
    if (link_.readReplyTo(id, reply, end, sp, log)) return true;
    log.LogError("Failed to read expected SFTP packet.");
    handleReadFailure(end, sp, log);
    log.LogError(failure);
    // The reply stream can no longer be trusted.
    if (session_.transport()) disconnectTransport(log);
    return false;
}

void ClsSFtp::handleReadFailure(const SftpReadEnd& end, SocketParams& sp, LogBase& log) {
    const Ref<SshTransport> transport = session_.transport();
    if (!transport) {
        log.LogError("No SSH connection...");
    } else if (end.disconnect || sp.connectionClosed || sp.fatalError) {
        if (end.disconnect)
            log.LogInfo("Received SSH disconnect.");
        else
            log.LogError("Socket connection lost, channel closed.");
        sp.connectionClosed = true;
        session_.dropIfLost(sp, log, false);
        if (end.disconnect) {
            log.LogDataLong("disconnectCode", session_.disconnectCode);
            log.LogData("disconnectReason", session_.disconnectReason);
        }
        link_.detach();
        channelNum_ = -1;
        initialized_ = false;
    } else if (sp.aborted) {
        log.LogError("SSH read aborted by app.");
    } else if (sp.timedOut) {
        log.LogError("SSH read timed out (IdleTimeoutMs).");
    } else if (!end.eof && !end.close && !end.channelGone && !end.malformed) {
        log.LogError("SSH read failed...");
    }
}

void ClsSFtp::packPath(Text path, DataBuffer& out) const {
    SshMessage::pack_binString(pathOnWire(path, FilenameCharset).view(), out);
}

DataBuffer ClsSFtp::handleBytes(Text handle) {
    for (const char c : handle)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    return fromHex(handle);
}

void ClsSFtp::packPathOrHandle(Text pathOrHandle, bool isHandle, DataBuffer& out) const {
    if (!isHandle) return packPath(pathOrHandle, out);
    SshMessage::pack_binString(handleBytes(pathOrHandle).view(), out);
}

void ClsSFtp::setLastStatus(const SftpReply& reply) {
    const SftpStatus status = decodeStatus(reply);
    lastStatusCode_ = status.code;
    lastStatusMessage_ =
        status.complete && status.message.size() <= 65000 ? std::string(asText(status.message)) : std::string();
}

void ClsSFtp::statusResponseFromServer(std::string_view request, const SftpReply& reply, LogBase& log) {
    setLastStatus(reply);
    logServerStatus(request, log);
}

void ClsSFtp::logServerStatus(std::string_view request, LogBase& log) {
    LogContextExitor context(log, "statusResponseFromServer");
    log.LogData("request", request);
    const char* name = lastStatusCode_ >= 1 ? fxStatusName(lastStatusCode_) : nullptr;
    if (name)
        log.LogData("statusCode", name);
    else
        log.LogDataLong("statusCode", lastStatusCode_);
    if (lastStatusCode_ == fx::kNoSuchFile && lastStatusMessage_.find("is not extractable") == std::string::npos)
        log.LogInfo(kNoSuchFileNote);
    log.LogData("statusMessage", lastStatusMessage_);
}

bool ClsSFtp::readStatusReply(uint32_t id, SftpReply& reply, SocketParams& sp, LogBase& log) {
    if (!readReply(id, reply, "Failed to read expected status response, disconnecting...", sp, log)) return false;
    if (reply.type != fxp::kStatus) {
        log.LogError("Expected status response.");
        log.LogData("fxpMsgType", fxpMsgName(reply.type));
        return false;
    }
    setLastStatus(reply);
    return true;
}

bool ClsSFtp::readStatusResponse(uint32_t id, std::string_view requestName, bool quiet, SocketParams& sp,
                                 LogBase& log) {
    SftpReply reply;
    if (!readStatusReply(id, reply, sp, log)) return false;
    if (lastStatusCode_ == fx::kOk) return true;
    if (!quiet || log.verbose()) logServerStatus(requestName, log);
    return false;
}

bool ClsSFtp::statusRequest(uint8_t type, ByteView body, std::string_view requestName, bool quiet, SocketParams& sp,
                            LogBase& log) {
    uint32_t id = 0;
    return sendRequest(type, body, id, sp, log) && readStatusResponse(id, requestName, quiet, sp, log);
}

bool ClsSFtp::packLocalFileAttrs(Text localPath, DataBuffer& out, LogBase& log) {
    if (localPath.empty()) {
        vantrel::packLocalFileAttrs(protocolVersion_, nullptr, out);
        return true;
    }
    const std::optional<FileStatus> status = FileSys::getFileStatus(localPath, log);
    if (!status) return log.fail("Failed to get the local file's attributes.");
    vantrel::packLocalFileAttrs(protocolVersion_, &*status, out);
    return true;
}

}  // namespace vantrel
