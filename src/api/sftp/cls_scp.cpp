// Scp: the object, its properties, and single files to and from local files and memory.
#include "api/sftp/cls_scp.h"

#include "api/sftp/scp_channel.h"
#include "api/ssh/cls_ssh.h"
#include "api/text/cls_bin_data.h"
#include "core/data_source.h"
#include "core/log_base.h"
#include "core/output.h"
#include "frame/method_frame.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"
#include "fs/temp_file.h"
#include "json/json_object.h"
#include "net/ssh/ssh_read_params.h"
#include "text/charset/cls_encode.h"
#include "text/charset/code_pages.h"
#include "text/charset/text_conversion.h"
#include "text/time/sys_time.h"

namespace vantrel {

namespace {

/// The frame of an Scp method.
struct ScpCall : MethodFrame {
    using MethodFrame::MethodFrame;
    SocketParams params{progress()};
};

std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

/// The file name after the last separator, and the directory before it with its separator; "." for none.
std::pair<std::string, std::string> splitRemote(std::string_view path) {
    const size_t at = path.find_last_of("/\\");
    if (at == std::string_view::npos) return {std::string(path), "."};
    return {std::string(path.substr(at + 1)), std::string(path.substr(0, at + 1))};
}

}  // namespace

ClsScp::ClsScp() = default;
ClsScp::~ClsScp() = default;

bool ClsScp::UseSsh(ClsSsh& ssh) {
    MethodFrame call(*this, "UseSsh");
    if (ssh_.get() != &ssh) {
        ssh_ = Ref<ClsSsh>(&ssh);
        // The remote program's error output must stay apart from the protocol.
        ssh.put_StderrToStdout(false);
    }
    return call.finish(true);
}

bool ClsScp::checkSsh(LogBase& log) {
    if (ssh_) return true;
    return log.fail("No SSH object has been set.  Must call UseSsh first.");
}

std::string ClsScp::get_SyncedFiles() {
    syncedFiles_ = trimmed(syncedFiles_);
    return syncedFiles_;
}

void ClsScp::put_UnixPermOverride(Text text) {
    permOverrideText_ = trimmed(text);
    useOverride_ = false;
    if (permOverrideText_.empty()) return;
    uint32_t value = 0;
    for (const char c : permOverrideText_) {
        if (c != ' ' && (c < '0' || c > '7')) {
            permOverrideText_.clear();
            return;
        }
    }
    for (const char c : permOverrideText_) {
        if (c == ' ') break;
        value = value * 8 + static_cast<uint32_t>(c - '0');
    }
    overridePermissions_ = value;
    useOverride_ = true;
}

bool ClsScp::setEnvironmentVars(int channel, SocketParams& sp, LogBase& log) {
    if (SendEnv.empty()) return true;
    LogContextExitor context(log, "setEnvironmentVars");
    JsonObject json;
    json.loadJson(SendEnv);  // text that is not JSON sends nothing
    for (int i = 0; i < json.size(); ++i) {
        const std::string name = trimmed(json.nameAt(i).value_or(std::string()));
        if (name.empty()) continue;
        if (!ssh_->sendReqSetEnv(channel, name, json.stringAt(i).value_or(std::string()), sp, log)) return false;
    }
    return true;
}

int ClsScp::startCommand(std::string_view command, SocketParams& sp, LogBase& log) {
    const int channel = ssh_->openSessionChannel(sp, log);
    if (channel < 0) return -1;
    if (!setEnvironmentVars(channel, sp, log) || !ssh_->sendReqExec(channel, command, sp, log)) {
        abandonChannel(channel, sp, log);
        return -1;
    }
    return channel;
}

void ClsScp::logStderr(int channel, std::string_view tag, LogBase& log) {
    std::string text;
    if (ssh_->getReceivedStderrText(channel, "utf-8", text, log) && !text.empty()) log.LogData(tag, text);
}

void ClsScp::abandonChannel(int channel, SocketParams& sp, LogBase& log) {
    // The server's CLOSE is awaited even after a failure: a server that is still ending this channel's command when
    // the next transfer opens its channel may close that one as well.
    (void)finishChannel(channel, true, sp, log);
}

bool ClsScp::finishChannel(int channel, bool sendClose, SocketParams& sp, LogBase& log) {
    if (sendClose) ssh_->channelSendClose(channel, sp, log);
    if (ssh_->channelReceivedClose(channel, log)) {
        log.LogInfo("Already received the channel CLOSE message.");
        return true;
    }
    SshReadParams rp;
    setReadWaits(rp, 30000);
    return ssh_->channelReceiveUntilCondition(channel, 1, rp, sp, log);
}

bool ClsScp::DownloadFile(Text remotePath, Text localPath) {
    ScpCall call(*this, "DownloadFile");
    LogBase& log = call.log();
    if (!checkSsh(log)) return call.finish(false);
    log.LogData("remotePath", remotePath);
    log.LogData("localPath", localPath);
    const int channel = startCommand("scp -pf " + shellQuotedPath(remotePath), call.params, log);
    if (channel < 0) return call.finish(false);
    ScpChannel scp(*ssh_, channel, call.params, log);
    ScpFileInfo info;
    bool ok = scp.sendByte(0) && scp.receiveFileInfo(info);
    if (ok && (info.isDirectory || info.isEnd)) ok = log.fail("The remote path is not a file.");
    // The local file is touched only now that the server has said what comes.
    ReplacementFile file;
    ok = ok && file.open(localPath, log) && scp.sendByte(0);
    if (ok) {
        call.progress().progressReset(info.size, log);
        file.countProgress(&call.progress());
        ok = scp.receiveFileData(file, info);
    }
    logStderr(channel, "scp_errors1", log);
    if (ok) {
        (void)scp.sendByte(0);
        ok = file.commit(log);
    }
    if (ok) {
        if (info.hasTimes) FileSys::setFileTimes(localPath, info.accessed, info.modified, log);
        applyOwnerWrite(localPath, info.permissions);
        ok = finishChannel(channel, false, call.params, log);
    } else {
        abandonChannel(channel, call.params, log);
    }
    logStderr(channel, "scp_errors2", log);
    return call.finish(ok);
}

bool ClsScp::downloadData(Text remotePath, DataBuffer& out, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "downloadData");
    log.LogData("remotePath", remotePath);
    if (!checkSsh(log)) return false;
    const int channel = startCommand("scp -pf " + shellQuotedPath(remotePath), sp, log);
    if (channel < 0) return false;
    ScpChannel scp(*ssh_, channel, sp, log);
    const size_t before = out.size();
    OutputDataBuffer sink(out);
    ScpFileInfo info;
    bool ok = scp.sendByte(0) && scp.receiveFileInfo(info);
    if (ok && (info.isDirectory || info.isEnd)) ok = log.fail("The remote path is not a file.");
    ok = ok && scp.sendByte(0) && scp.receiveFileData(sink, info);
    if (!ok) log.LogError("receiveFile returned failure.");
    logStderr(channel, "scp_errors1", log);
    if (ok && (!scp.sendByte(0) || !finishChannel(channel, false, sp, log)))
        ok = log.fail("SCP failed to receive until channel close.");
    if (!ok) {
        out.truncate(before);
        abandonChannel(channel, sp, log);
    }
    logStderr(channel, "scp_errors2", log);
    return ok;
}

bool ClsScp::DownloadBinary(Text remotePath, DataBuffer& out) {
    ScpCall call(*this, "DownloadBinary");
    out.clear();
    return call.finish(downloadData(remotePath, out, call.params, call.log()));
}

bool ClsScp::DownloadBd(Text remotePath, ClsBinData& bd) {
    ScpCall call(*this, "DownloadBd");
    return call.finish(downloadData(remotePath, bd.data, call.params, call.log()));
}

bool ClsScp::DownloadString(Text remotePath, Text charset, std::string& out) {
    ScpCall call(*this, "DownloadString");
    out.clear();
    DataBuffer bytes;
    if (!downloadData(remotePath, bytes, call.params, call.log())) return call.finish(false);
    if (!appendFromEncoding(out, bytes.view(), charset))
        return call.fail("Failed to convert received bytes from the indicated charset.");
    return call.finish(true);
}

bool ClsScp::DownloadBinaryEncoded(Text remotePath, Text encoding, std::string& out) {
    ScpCall call(*this, "DownloadBinaryEncoded");
    out.clear();
    DataBuffer bytes;
    if (!downloadData(remotePath, bytes, call.params, call.log())) return call.finish(false);
    return call.finish(_clsEncode(encoding).encodeBinary(bytes.view(), out, false, call.log()));
}

bool ClsScp::upload(std::string_view remotePath, _vnDataSource& source, ScpFileInfo& info, SocketParams& sp,
                    LogBase& log) {
    const bool byName = log.hasUncommonOption("FilenameOnly");
    auto [name, directory] = splitRemote(remotePath);
    log.LogData("remoteDir", directory);
    log.LogData("remoteFilename", name);
    info.name = name;
    if (!isSendableScpName(info.name)) return log.fail("A file name with a line feed cannot be sent.");
    const std::string target = byName ? name : directory;
    // Every store sends the file's times first, so the command asks for them: a strict server refuses a T message
    // that "-p" did not announce.
    const int channel = startCommand("scp -pt " + shellQuotedPath(target), sp, log);
    if (channel < 0) return false;
    ScpChannel scp(*ssh_, channel, sp, log);
    const bool sent = scp.sendFile(source, info);
    if (log.verbose()) log.LogInfo("Waiting for the final response...");
    const bool acknowledged = sent && scp.readStatus();
    logStderr(channel, "scp_errors1", log);
    return finishChannel(channel, true, sp, log) && acknowledged;
}

bool ClsScp::UploadFile(Text localPath, Text remotePath) {
    ScpCall call(*this, "UploadFile");
    LogBase& log = call.log();
    log.LogData("UnixPermOverride", permOverrideText_);
    log.LogDataBool("useOverride", useOverride_);
    log.LogDataLong("overridePerms", overridePermissions_);
    if (!checkSsh(log)) return call.finish(false);
    ssh_->logServerVersion(log);
    log.LogData("localFilePath", localPath);
    log.LogData("remoteFilePath", remotePath);
    if (remotePath.find('\\') != Text::npos)
        log.LogError(
            "Warning: Remote directory paths should typically use forward slash characters and not backslashes.");
    _vnFileDataSource source;
    if (!source.openDataSourceFile(localPath, log)) return call.finish(false);
    const FileStatus& status = source.status();
    ScpFileInfo info;
    info.size = static_cast<int64_t>(status.size);
    info.modified = status.modified;
    info.accessed = status.accessed;
    info.hasTimes = true;
    // The file's own permission bits: a fixed mode would publish a private file.
    info.permissions = (useOverride_ ? overridePermissions_ : status.permissions) & 0777;
    call.progress().progressReset(info.size, log);
    source.countProgress(&call.progress());
    return call.finish(upload(remotePath, source, info, call.params, log));
}

bool ClsScp::uploadData(Text remotePath, ByteView data, SocketParams& sp, LogBase& log) {
    if (!checkSsh(log)) return false;
    log.LogData("remoteFilePath", remotePath);
    log.LogDataLong("numBytesToUpload", data.size());
    ScpFileInfo info;
    info.size = static_cast<int64_t>(data.size());
    info.permissions = (useOverride_ ? overridePermissions_ : 0644) & 0777;
    info.modified = info.accessed = VantrelFileTime::now().seconds;
    info.hasTimes = true;
    _vnMemoryDataSource source(data);
    return upload(remotePath, source, info, sp, log);
}

bool ClsScp::UploadBinary(Text remotePath, ByteView data) {
    ScpCall call(*this, "UploadBinary");
    return call.finish(uploadData(remotePath, data, call.params, call.log()));
}

bool ClsScp::UploadBd(Text remotePath, ClsBinData& bd) {
    ScpCall call(*this, "UploadBd");
    return call.finish(uploadData(remotePath, bd.data.view(), call.params, call.log()));
}

bool ClsScp::UploadString(Text remotePath, Text text, Text charset) {
    ScpCall call(*this, "UploadString");
    DataBuffer bytes;
    // A charset that is not known would store the text in another one.
    if (_vnCharset(charset).getCodePage() == 0) return call.fail("Unknown charset.");
    if (!getConvertedName(text, charset, false, bytes)) return call.fail("Failed to convert the text to the charset.");
    return call.finish(uploadData(remotePath, bytes.view(), call.params, call.log()));
}

bool ClsScp::UploadBinaryEncoded(Text remotePath, Text encoded, Text encoding) {
    ScpCall call(*this, "UploadBinaryEncoded");
    DataBuffer bytes;
    if (!_clsEncode(encoding).decodeToBinary(encoded, bytes, false, call.log())) return call.finish(false);
    return call.finish(uploadData(remotePath, bytes.view(), call.params, call.log()));
}

}  // namespace vantrel
