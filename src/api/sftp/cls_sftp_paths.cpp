// SFtp: operations on names: directories, removal, renaming, links and resolving paths.
#include "api/sftp/cls_sftp.h"

#include "core/byte_reader.h"
#include "core/log_base.h"
#include "crypto/keys/ssh_message.h"
#include "net/sftp/sftp_listing.h"
#include "net/sftp/sftp_names.h"
#include "net/sftp/sftp_open.h"

namespace vantrel {

bool ClsSFtp::createDir(Text path, bool quiet, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "createDir");
    log.LogData("path", path);
    DataBuffer body;
    client_.packPath(path, body);
    body.appendUint32_be(0);
    if (client_.version() >= 4) body.appendChar(2);
    if (client_.statusRequest(fxp::kMkdir, body.view(), "FXP_MKDIR", quiet, sp, log)) return true;
    if (!quiet) {
        log.LogInfo("Note 1: CreateDir can fail if the directory already exists.");
        log.LogInfo(
            "Note 2: Some SFTP servers require the path of the directory to be created to end in a \"/\" char.");
    }
    return false;
}

bool ClsSFtp::CreateDir(Text path) {
    SftpCall call(*this, "CreateDir");
    if (!checkReady(call.log())) return call.finish(false);
    return call.finish(createDir(path, false, call.params, call.log()));
}

bool ClsSFtp::removeFile(bool quiet, Text path, uint32_t& statusCode, std::string& statusMessage, SocketParams& sp,
                         LogBase& log) {
    LogContextExitor context(log, "removeFile");
    statusCode = 0;
    statusMessage.clear();
    if (!quiet) log.LogData("remotePath", path);
    DataBuffer body;
    client_.packPath(path, body);
    uint32_t id = 0;
    if (!client_.send(fxp::kRemove, body.view(), id, sp, log)) return false;
    SftpReply reply;
    if (!client_.readStatusReply(id, reply, sp, log)) return false;
    statusCode = client_.status().code;
    statusMessage = client_.status().message;
    if (statusCode == fx::kOk) return true;
    client_.logStatus("FXP_REMOVE", log);
    return false;
}

bool ClsSFtp::removeFileWithRetry(Text path, SocketParams& sp, LogBase& log) {
    uint32_t code = 0;
    std::string message;
    if (removeFile(false, path, code, message, sp, log)) return true;
    if (!session_.transport()) return false;
    if (serverHas(SftpServerHabit::RemoveWantsLeadingSlash)) {
        std::string retry(path);
        for (char& c : retry)
            if (c == '\\') c = '/';
        if (retry.starts_with("/")) return false;
        retry.insert(0, "/");
        LogContextExitor context(log, "retryWithLeadingSlash");
        return removeFile(false, retry, code, message, sp, log);
    }
    if (log.hasUncommonOption("NoHomeAutoFix")) return false;
    if (!isRefusal(SftpRefusal::RemoveMaybeWrongHome, {}, message)) return false;
    if (path.starts_with("./")) return false;
    const std::string retry = path.starts_with("/") ? "." + std::string(path) : "./" + std::string(path);
    log.LogData("retryFilepath", retry);
    return removeFile(false, retry, code, message, sp, log);
}

bool ClsSFtp::RemoveFile(Text path) {
    SftpCall call(*this, "RemoveFile");
    if (!checkReady(call.log())) return call.finish(false);
    call.log().LogDataLong("IdleTimeoutMs", idleTimeoutMs_);
    return call.finish(removeFileWithRetry(path, call.params, call.log()));
}

bool ClsSFtp::RemoveDir(Text path) {
    SftpCall call(*this, "RemoveDir");
    if (!checkReady(call.log())) return call.finish(false);
    call.log().LogData("path", path);
    DataBuffer body;
    client_.packPath(path, body);
    return call.finish(client_.statusRequest(fxp::kRmdir, body.view(), "FXP_RMDIR", false, call.params, call.log()));
}

bool ClsSFtp::twoPathBody(Text oldPath, Text newPath, DataBuffer& body, LogBase& log) {
    if (!checkReady(log)) return false;
    log.LogData("oldPath", oldPath);
    log.LogData("newPath", newPath);
    client_.packPath(oldPath, body);
    client_.packPath(newPath, body);
    return true;
}

bool ClsSFtp::RenameFileOrDir(Text oldPath, Text newPath) {
    SftpCall call(*this, "RenameFile");
    DataBuffer body;
    if (!twoPathBody(oldPath, newPath, body, call.log())) return call.finish(false);
    if (client_.version() > 4) body.appendUint32_be(0);
    return call.finish(client_.statusRequest(fxp::kRename, body.view(), "FXP_RENAME", false, call.params, call.log()));
}

bool ClsSFtp::SymLink(Text oldPath, Text newPath) {
    SftpCall call(*this, "SymLink");
    // The order that OpenSSH's server expects, which is the reverse of the draft's.
    DataBuffer body;
    if (!twoPathBody(oldPath, newPath, body, call.log())) return call.finish(false);
    return call.finish(
        client_.statusRequest(fxp::kSymlink, body.view(), "FXP_SYMLINK", false, call.params, call.log()));
}

bool ClsSFtp::HardLink(Text oldPath, Text newPath) {
    SftpCall call(*this, "HardLink");
    DataBuffer body;
    SshMessage::pack_string("hardlink@openssh.com", body);
    if (!twoPathBody(oldPath, newPath, body, call.log())) return call.finish(false);
    return call.finish(
        client_.statusRequest(fxp::kExtended, body.view(), "FXP_EXTENDED", false, call.params, call.log()));
}

bool ClsSFtp::Fsync(Text handle) {
    SftpCall call(*this, "Fsync");
    if (!checkReady(call.log())) return call.finish(false);
    DataBuffer body;
    SshMessage::pack_string("fsync@openssh.com", body);
    client_.packPathOrHandle(handle, true, body);
    return call.finish(
        client_.statusRequest(fxp::kExtended, body.view(), "FXP_EXTENDED", false, call.params, call.log()));
}

bool ClsSFtp::isNameReply(const SftpReply& reply, std::string_view requestName, LogBase& log) {
    if (reply.type == fxp::kName) return true;
    if (reply.type == fxp::kStatus) {
        client_.statusResponseFromServer(requestName, reply, log);
        return false;
    }
    log.LogError("Unexpected response.");
    log.LogData("fxpMsgType", fxpMsgName(reply.type));
    return false;
}

bool ClsSFtp::ReadLink(Text path, std::string& out) {
    SftpCall call(*this, "ReadLink");
    LogBase& log = call.log();
    out.clear();
    if (!checkReady(log)) return call.finish(false);
    log.LogData("path", path);
    DataBuffer body;
    client_.packPath(path, body);
    uint32_t id = 0;
    if (!client_.send(fxp::kReadlink, body.view(), id, call.params, log)) return call.finish(false);
    SftpReply reply;
    if (!client_.readReply(id, reply, "Failed to read response, disconnecting...", call.params, log))
        return call.finish(false);
    if (!isNameReply(reply, "FXP_READLINK", log)) return call.finish(false);
    ByteReader in(reply.body());
    in.u32();
    if (!in.ok()) return call.fail("Failed to parse count in FXP Name message.");
    const ByteView name = in.prefixed32();
    if (!in.ok()) return call.fail("Failed to parse filename in FXP Name message");
    out = nameFromWire(name, FilenameCharset);
    return call.finish(true);
}

bool ClsSFtp::RealPath(Text originalPath, Text composePath, std::string& out) {
    SftpCall call(*this, "RealPath");
    LogBase& log = call.log();
    out.clear();
    if (!checkReady(log)) return call.finish(false);
    log.LogData("originalPath", originalPath);
    log.LogData("composePath", composePath);
    DataBuffer body;
    client_.packPath(originalPath, body);
    if (!composePath.empty() && client_.version() > 4) {
        body.appendChar(1);
        client_.packPath(composePath, body);
    }
    uint32_t id = 0;
    if (!client_.send(fxp::kRealpath, body.view(), id, call.params, log)) return call.finish(false);
    SftpReply reply;
    if (!client_.readReply(id, reply, "Failed to read response to RealPath, disconnecting...", call.params, log))
        return call.finish(false);
    if (!isNameReply(reply, "FXP_REALPATH", log)) return call.finish(false);
    log.LogInfo("Received FXP_NAME response.");
    std::vector<SftpEntry> entries;
    uint32_t count = 0;
    const SftpNameFilter filter{false, client_.version(), FilenameCharset, nullptr, nullptr};
    if (!loadSshFxpName(false, filter, reply.packet, entries, count, log))
        return call.fail("Failed to parse FXP_NAME response..");
    if (entries.empty()) return call.fail("No filenames in response.");
    out = entries.front().filename;
    return call.finish(true);
}

}  // namespace vantrel
