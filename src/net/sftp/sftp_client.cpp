#include "net/sftp/sftp_client.h"

#include <cctype>
#include <optional>

#include "core/hex.h"
#include "core/log_base.h"
#include "crypto/keys/ssh_message.h"
#include "fs/file_sys.h"
#include "net/sftp/sftp_attr.h"
#include "net/sftp/sftp_listing.h"
#include "net/sftp/sftp_names.h"
#include "net/socket/socket_params.h"
#include "net/ssh/ssh_transport.h"

namespace vantrel {

void SftpClient::keepStatus(const SftpReply& reply) {
    const SftpStatus status = decodeStatus(reply);
    status_.code = status.code;
    status_.message =
        status.complete && status.message.size() <= 65000 ? std::string(asText(status.message)) : std::string();
}

void SftpClient::logStatus(std::string_view request, LogBase& log) const {
    LogContextExitor context(log, "statusResponseFromServer");
    log.LogData("request", request);
    const char* name = status_.code >= 1 ? fxStatusName(status_.code) : nullptr;
    if (name)
        log.LogData("statusCode", name);
    else
        log.LogDataLong("statusCode", status_.code);
    if (status_.code == fx::kNoSuchFile && status_.message.find("is not extractable") == std::string::npos)
        log.LogInfo(kNoSuchFileNote);
    log.LogData("statusMessage", status_.message);
}

void SftpClient::statusResponseFromServer(std::string_view request, const SftpReply& reply, LogBase& log) {
    keepStatus(reply);
    logStatus(request, log);
}

bool SftpClient::send(uint8_t type, ByteView body, uint32_t& id, SocketParams& sp, LogBase& log) {
    if (link_.sendPacket(false, type, body, id, sp, log)) return true;
    log.LogError(std::string("Failed to send ") + fxpMsgName(type) + ".");
    if (sp.connectionClosed || sp.fatalError) owner_.linkFailed(SftpReadEnd{}, sp, log);
    return false;
}

bool SftpClient::readReply(uint32_t id, SftpReply& reply, std::string_view failure, SocketParams& sp, LogBase& log) {
    SftpReadEnd end;
    if (link_.readReplyTo(id, reply, end, sp, log)) return true;
    log.LogError("Failed to read expected SFTP packet.");
    owner_.linkFailed(end, sp, log);
    log.LogError(failure);
    // The reply stream can no longer be trusted.
    if (owner_.connected()) owner_.dropConnection(log);
    return false;
}

bool SftpClient::readStatusReply(uint32_t id, SftpReply& reply, SocketParams& sp, LogBase& log) {
    if (!readReply(id, reply, "Failed to read expected status response, disconnecting...", sp, log)) return false;
    if (reply.type != fxp::kStatus) {
        log.LogError("Expected status response.");
        log.LogData("fxpMsgType", fxpMsgName(reply.type));
        return false;
    }
    keepStatus(reply);
    return true;
}

bool SftpClient::readStatusResponse(uint32_t id, std::string_view requestName, bool quiet, SocketParams& sp,
                                    LogBase& log) {
    SftpReply reply;
    if (!readStatusReply(id, reply, sp, log)) return false;
    if (status_.code == fx::kOk) return true;
    if (!quiet || log.verbose()) logStatus(requestName, log);
    return false;
}

bool SftpClient::statusRequest(uint8_t type, ByteView body, std::string_view requestName, bool quiet, SocketParams& sp,
                               LogBase& log) {
    uint32_t id = 0;
    return send(type, body, id, sp, log) && readStatusResponse(id, requestName, quiet, sp, log);
}

void SftpClient::afterFailedTransfer(SocketParams& sp, LogBase& log) {
    if (sp.connectionClosed || sp.fatalError)
        owner_.linkFailed(SftpReadEnd{}, sp, log);
    else if (link_.broken())
        owner_.dropConnection(log);
}

void SftpClient::packPath(Text path, DataBuffer& out) const {
    SshMessage::pack_binString(pathOnWire(path, owner_.filenameCharset()).view(), out);
}

DataBuffer SftpClient::handleBytes(Text handle) {
    for (const char c : handle)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    return fromHex(handle);
}

void SftpClient::packPathOrHandle(Text pathOrHandle, bool isHandle, DataBuffer& out) const {
    if (!isHandle) return packPath(pathOrHandle, out);
    SshMessage::pack_binString(handleBytes(pathOrHandle).view(), out);
}

bool SftpClient::packLocalFileAttrs(Text localPath, DataBuffer& out, LogBase& log) const {
    if (localPath.empty()) {
        vantrel::packLocalFileAttrs(version_, nullptr, out);
        return true;
    }
    const std::optional<FileStatus> status = FileSys::getFileStatus(localPath, log);
    if (!status) return log.fail("Failed to get the local file's attributes.");
    vantrel::packLocalFileAttrs(version_, &*status, out);
    return true;
}

}  // namespace vantrel
