/*
 * Carries out SFTP operations over one link: a typical method packs a request body, sends it,
 * waits for the reply with the same id and turns it into a result. sendInit and readVersion come
 * first, because version_ picks the layout of later requests. Status replies are kept in status_,
 * which holds the latest code and message. A lost link is reported to owner_, so code that wants
 * to retry asks owner_.connected() first. Handles are given out as hex text and become bytes again
 * when packed.
 */
#include "net/sftp/sftp_client.h"

#include <cctype>
#include <optional>

#include "core/byte_reader.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "crypto/keys/ssh_message.h"
#include "fs/file_sys.h"
#include "net/sftp/sftp_attr.h"
#include "net/sftp/sftp_listing.h"
#include "net/sftp/sftp_names.h"
#include "net/sftp/sftp_open.h"
#include "net/socket/socket_params.h"
#include "net/ssh/ssh_transport.h"

namespace vantrel {

namespace {

// No real server lists a directory this large; one that never ends its listing is stopped here.
constexpr size_t kMaxListingEntries = 1'000'000;
constexpr size_t kMaxListingKeptBytes = 256 * 1024 * 1024;

bool failListingTooLarge(LogBase& log) {
    log.LogError("Too many directory entries.");
    log.LogDataLong("maxEntries", kMaxListingEntries);
    log.LogDataLong("maxKeptBytes", kMaxListingKeptBytes);
    return false;
}

}  // namespace

// The code is stored in any case, the message only if the reply was complete and the text has at
// most 65000 bytes. Otherwise the message becomes empty, so an older one does not stay beside a
// new code.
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

// INIT and VERSION packets carry no request id, so the id is ignored here and readVersion takes
// the next packet instead of matching one.
bool SftpClient::sendInit(uint32_t highest, SocketParams& sp, LogBase& log) {
    DataBuffer body;
    body.appendUint32_be(highest);
    uint32_t id = 0;
    SftpReadEnd end;
    if (!link_.sendPacket(true, fxp::kInit, body.view(), id, end, sp, log)) return log.fail("Failed to send FXP_INIT");
    log.LogInfo("Sent FXP_INIT");
    return true;
}

bool SftpClient::readVersion(SftpVersionReply& versionReply, bool& eofReceived, SocketParams& sp, LogBase& log) {
    SftpReply reply;
    SftpReadEnd end;
    const bool received = link_.readPacket(reply, end, sp, log);
    // Set before the failure is handled, so the caller learns of an end of file even when the
    // result is false.
    eofReceived = end.eof;
    if (!received && end.exitStatus) log.LogInfo("Received exit-status before SFTP initialization.  Very strange.");
    if (!received) {
        log.LogError("Failed to receive FXP_INIT reply");
        owner_.dropConnection(log);
        return false;
    }
    ByteReader in(reply.packet.subspan(5));
    uint32_t agreed = 3;
    // The version number starts after five bytes. A packet that ends there means version 3; a
    // number that is cut off becomes 0 and is then raised to 3, like any other value below it.
    if (reply.packet.size() > 5) {
        const uint32_t version = in.u32();
        agreed = in.ok() ? version : 0;
        if (agreed < 3) {
            log.LogDataLong("protocolVersionFromServer", agreed);
            log.LogInfo("Server indicated a version less than 3.  Forcing version to 3.");
            agreed = 3;
        }
    } else {
        log.LogInfo("Assuming SFTP protocol version 3.");
    }
    version_ = agreed;
    log.LogDataLong("fxpVersion", agreed);
    // What is left is a run of name and data pairs. The first bad pair ends the loop and is
    // recorded in versionReply.end, but the session goes on and the result is still true.
    while (in.ok() && !in.atEnd()) {
        SftpExtension extension{std::string(asText(in.prefixed32())), std::nullopt};
        if (!in.ok()) {
            versionReply.end = SftpExtensionsEnd::BadName;
            break;
        }
        if (extension.name.empty()) {
            versionReply.end = SftpExtensionsEnd::EmptyName;
            break;
        }
        const ByteView data = in.prefixed32();
        if (in.ok()) extension.data = std::string(asText(data));
        // Added before the check, so an extension whose data is cut off is still listed, with its
        // data absent.
        versionReply.extensions.push_back(std::move(extension));
        if (!in.ok()) {
            versionReply.end = SftpExtensionsEnd::BadData;
            break;
        }
    }
    return true;
}

bool SftpClient::send(uint8_t type, ByteView body, uint32_t& id, SocketParams& sp, LogBase& log) {
    SftpReadEnd end;
    if (link_.sendPacket(false, type, body, id, end, sp, log)) return true;
    log.LogError(std::string("Failed to send ") + fxpMsgName(type) + ".");
    // The owner is told only when the failure has cost the connection; otherwise the error is
    // logged and the link stays in use.
    if (end.disconnect || sp.connectionClosed || sp.fatalError) owner_.linkFailed(end, sp, log);
    return false;
}

// Waits for the reply to `id`. On failure the owner hears of it first, and a connection that is
// still up after that is dropped, so a false result leaves no link on which to send a retry.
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

// True means that a status arrived and was kept in status_, not that its code is OK. remove needs
// the code and message of a refusal for itself, while readStatusResponse judges the code.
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

// The whole round trip for requests whose only good answer is an OK status. If the send fails, no
// reply is awaited.
bool SftpClient::statusRequest(uint8_t type, ByteView body, std::string_view requestName, bool quiet, SocketParams& sp,
                               LogBase& log) {
    uint32_t id = 0;
    return send(type, body, id, sp, log) && readStatusResponse(id, requestName, quiet, sp, log);
}

// There are three outcomes: a lost connection is reported to the owner, a live one whose link is
// broken is dropped, and otherwise nothing is done, so the next request can use the same link.
void SftpClient::afterFailedTransfer(const SftpReadEnd& end, SocketParams& sp, LogBase& log) {
    if (end.disconnect || sp.connectionClosed || sp.fatalError)
        owner_.linkFailed(end, sp, log);
    else if (link_.broken())
        owner_.dropConnection(log);
}

void SftpClient::packPath(Text path, DataBuffer& out) const {
    SshMessage::pack_binString(pathOnWire(path, owner_.filenameCharset()).view(), out);
}

// Undoes the hex that readHandle applied. A single character that is not a hex digit makes the
// whole result empty, so such text is not sent in part.
DataBuffer SftpClient::handleBytes(Text handle) {
    for (const char c : handle)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    return fromHex(handle);
}

// The caller has to say which kind it passes, since text such as "ab12" could be either a file
// name or a handle in hex.
void SftpClient::packPathOrHandle(Text pathOrHandle, bool isHandle, DataBuffer& out) const {
    if (!isHandle) return packPath(pathOrHandle, out);
    SshMessage::pack_binString(handleBytes(pathOrHandle).view(), out);
}

// An empty local path means that no attributes are wanted and packs an empty set, while a file
// whose status cannot be read is an error. The callers run this before sending, so such an error
// costs no round trip.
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

bool SftpClient::serverHas(SftpServerHabit habit) const {
    const std::string version = owner_.serverVersion();
    return vantrel::serverHas(habit, {version, owner_.serverIdentifier()});
}

bool SftpClient::readHandle(const SftpReply& reply, std::string& handle, LogBase& log) const {
    const ByteView bytes = decodeHandle(reply);
    if (bytes.empty()) return log.fail("Failed to parse HANDLE message.");
    handle = toHex(bytes);
    return true;
}

// Sends one OPEN and reads until a handle or a refusal arrives. The out values are reset first, so
// a statusCode of 0 after a failure means that the server did not refuse with an error code;
// openFile relies on this. `remotePath` may be rewritten and then holds the path that was sent.
bool SftpClient::open(bool quiet, std::string& remotePath, std::string access, std::string disposition,
                      std::string& handle, Text localPath, uint32_t& statusCode, std::string& statusMessage,
                      SocketParams& sp, LogBase& log) {
    handle.clear();
    statusCode = 0;
    statusMessage.clear();
    const bool talk = !quiet || log.verbose();
    if (log.verbose()) log.LogDataLong("sftpProtocolVersion", version_);
    if (serverHas(SftpServerHabit::DriveLetterPaths) && rewriteDriveLetter(remotePath))
        log.LogData("UpdatedFilename", remotePath);
    const SftpOpenFlags flags = sftpOpenFlags(access, disposition, version_, quiet, log);
    if (talk) {
        log.LogData("remotePath", remotePath);
        log.LogData("access", access);
        log.LogData("createDisposition", disposition);
    }
    DataBuffer body;
    packPath(remotePath, body);
    // Up to version 4 one flags word describes the open; from version 5 an access mask comes first
    // and the flags follow it.
    if (version_ <= 4) {
        body.appendUint32_be(flags.v3Flags);
        if (log.verbose()) log.LogHex("v3Flags", flags.v3Flags);
    } else {
        body.appendUint32_be(flags.desiredAccess);
        body.appendUint32_be(flags.v5Flags);
        if (talk) {
            log.LogHex("access", flags.desiredAccess);
            log.LogHex("flags", flags.v5Flags);
        }
    }
    // The request ends in an attribute structure even if there is nothing to set, so without a
    // local path an empty one is packed.
    if (!packLocalFileAttrs(localPath, body, log)) return false;
    uint32_t id = 0;
    if (!send(fxp::kOpen, body.view(), id, sp, log)) return log.fail("Failed to send SSH_FXP_OPEN message.");
    if (talk) log.LogInfo("Sent FXP_OPEN");
    // An OK status or an ATTRS reply does not end the wait: the loop reads on under the same id
    // until the handle comes. An error status or another type of reply gives up.
    for (;;) {
        SftpReply reply;
        if (!readReply(id, reply, "Failed to receive response to FXP_OPEN, disconnecting...", sp, log)) return false;
        if (reply.type == fxp::kHandle) {
            if (!readHandle(reply, handle, log)) return false;
            if (talk) log.LogData("handle", handle);
            return true;
        }
        log.LogData("responseMsgType", fxpMsgName(reply.type));
        if (reply.type == fxp::kStatus) {
            statusResponseFromServer("FXP_OPEN", reply, log);
            statusCode = status_.code;
            statusMessage = status_.message;
            if (statusCode != fx::kOk) return false;
            log.LogInfo("Received OK status.  Continuing to read for FXP_HANDLE response...");
        } else if (reply.type == fxp::kAttrs) {
            if (talk) log.LogInfo("Received SSH_FXP_ATTRS");
            SFtpFileAttr ignored;
            ByteReader in(reply.body());
            if (!ignored.unpack(version_, in, log)) log.LogError("Failed to unpack ATTRS");
            log.LogInfo("Received SSH_FXP_ATTRS.  Continuing to read for FXP_HANDLE response...");
        } else {
            log.LogError("Unexpected response to FXP_OPEN");
            log.LogData("fxpMsgType", fxpMsgName(reply.type));
            return false;
        }
    }
}

// Opens a file and, on certain refusals, tries again with a changed request: first without a
// leading "./", then without attributes, then with the path put under the current directory. The
// tests look at the server's latest message. The option NoHomeAutoFix turns off the two path
// changes but not the retry without attributes.
bool SftpClient::openFile(bool quiet, Text remotePath, Text access, Text disposition, std::string& handle,
                          Text localPath, uint32_t& statusCode, std::string& actualPath, SocketParams& sp,
                          LogBase& log) {
    LogContextExitor context(log, "sftpOpenFile");
    actualPath = remotePath;
    if (openWithoutAttrs_ && !quiet) log.LogInfo("open with no attrs...");
    // Once a server has accepted an open only after the attributes were left out, later opens
    // leave them out from the start.
    const Text attrsFrom = openWithoutAttrs_ ? Text() : localPath;
    std::string path(remotePath);
    std::string message;
    if (open(quiet, path, std::string(access), std::string(disposition), handle, attrsFrom, statusCode, message, sp,
             log)) {
        actualPath = path;
        return true;
    }
    // A code of 0 means that no error status came from the server, so there is no refusal that a
    // changed request could answer.
    if (!owner_.connected() || statusCode == 0) return false;
    const bool noHomeFix = log.hasUncommonOption("NoHomeAutoFix");
    const std::string version = owner_.serverVersion();
    if (isRefusal(SftpRefusal::DotSlashDenied, version, message) && path.starts_with("./") && !noHomeFix) {
        LogContextExitor retry(log, "retryWithoutDotSlash");
        std::string shorter = path.substr(2);
        return open(quiet, shorter, std::string(access), std::string(disposition), handle, attrsFrom, statusCode,
                    message, sp, log);
    }
    if (!openWithoutAttrs_ && isRefusal(SftpRefusal::AttributesDenied, version, message)) {
        std::string again(remotePath);
        if (open(quiet, again, std::string(access), std::string(disposition), handle, {}, statusCode, message, sp,
                 log)) {
            // Remembered only on success, so a refusal that had another cause does not cost later
            // files their attributes.
            openWithoutAttrs_ = true;
            return true;
        }
    }
    if (log.verbose() && isRefusal(SftpRefusal::MisleadingBadMessage, version, message))
        log.LogInfo(
            "Some SFTP servers, such as Connect:Enterprise, give a misleading error message (\"Bad message\") "
            "when the error is actually an \"access denied\" for the remote directory.");
    if (noHomeFix) return false;
    // A path that already starts with "./" would not change in a useful way. Of the others,
    // "/data/a.txt" and "data/a.txt" both become "./data/a.txt", relative to the login directory.
    if (!isRefusal(SftpRefusal::MaybeWrongHome, version, message) || remotePath.starts_with("./")) return false;
    std::string retryPath =
        remotePath.starts_with("/") ? "." + std::string(remotePath) : "./" + std::string(remotePath);
    log.LogData("retryFilepath", retryPath);
    if (!open(quiet, retryPath, std::string(access), std::string(disposition), handle, attrsFrom, statusCode, message,
              sp, log))
        return false;
    actualPath = retryPath;
    return true;
}

// Status means that the server answered with a status, now in status_, and the connection is still
// usable. Failed covers a failed send, a missing reply and one that cannot be used. `skipMode`
// only shortens the log.
SftpClient::OpenDirReply SftpClient::openDir(bool skipMode, Text path, std::string& handle, SocketParams& sp,
                                             LogBase& log) {
    DataBuffer body;
    packPath(path, body);
    uint32_t id = 0;
    if (!send(fxp::kOpendir, body.view(), id, sp, log)) return OpenDirReply::Failed;
    if (!skipMode) log.LogInfo("Sent FXP_OPENDIR");
    SftpReply reply;
    if (!readReply(id, reply, "Failed to receive response to FXP_OPENDIR, disconnecting...", sp, log))
        return OpenDirReply::Failed;
    if (reply.type == fxp::kHandle) {
        if (!readHandle(reply, handle, log)) return OpenDirReply::Failed;
        if (!skipMode) log.LogData("handle", handle);
        return OpenDirReply::Handle;
    }
    if (reply.type == fxp::kStatus) {
        statusResponseFromServer("FXP_OPENDIR", reply, log);
        return OpenDirReply::Status;
    }
    log.LogError("Unexpected response to FXP_OPENDIR");
    log.LogData("fxpMsgType", fxpMsgName(reply.type));
    return OpenDirReply::Failed;
}

// NotSent covers an unusable handle and a failed send. Failed means that the request went out but
// no OK status came back.
SftpClient::CloseResult SftpClient::close(bool quiet, Text handle, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "sftpCloseHandle");
    if (handle.empty()) {
        log.LogError("handle is empty.");
        return CloseResult::NotSent;
    }
    if (!quiet || log.verbose()) log.LogData("handle", handle);
    DataBuffer body;
    packPathOrHandle(handle, true, body);
    // An empty string packs to just its four length bytes, and that is what handleBytes leads to
    // for text that is not hex.
    if (body.size() <= 4) {
        log.LogError("handle is empty..");
        return CloseResult::NotSent;
    }
    uint32_t id = 0;
    if (!send(fxp::kClose, body.view(), id, sp, log)) return CloseResult::NotSent;
    if (!quiet || log.verbose()) log.LogInfo("Sent FXP_CLOSE");
    SftpReply reply;
    if (!readReply(id, reply, "Failed to receive response to FXP_CLOSE, disconnecting...", sp, log))
        return CloseResult::Failed;
    if (reply.type != fxp::kStatus) {
        log.LogError("Unexpected response to FXP_CLOSE");
        log.LogData("fxpMsgType", fxpMsgName(reply.type));
        return CloseResult::Failed;
    }
    keepStatus(reply);
    if (!quiet || log.verbose()) logStatus("FXP_CLOSE", log);
    if (status_.code != fx::kOk) {
        log.LogError("Received a failed status response.");
        return CloseResult::Failed;
    }
    return CloseResult::Closed;
}

// The caller's wishes go into the plan first and applyServerReadRules runs after them, so that
// rules for a particular server work on a plan that already has its handle, offset and length.
SftpDownloadPlan SftpClient::readPlan(ByteView handle, uint64_t offset, std::optional<uint64_t> length,
                                      const SftpReadSettings& settings, LogBase& log) const {
    SftpDownloadPlan plan;
    plan.handle = handle;
    plan.offset = offset;
    plan.length = length;
    const std::string version = owner_.serverVersion();
    applyServerReadRules({version, owner_.serverIdentifier()}, settings, plan, log);
    if (!settings.quiet && log.verbose()) {
        log.LogDataLong("offset64", offset);
        if (plan.length) log.LogDataLong("numBytesToDownload", *plan.length);
    }
    return plan;
}

// The server's status is copied into status_ only when the transfer reports a status failure;
// after any other outcome the earlier status stays.
bool SftpClient::download(const SftpDownloadPlan& plan, _vnOutput& output, SftpTransferResult& result, SocketParams& sp,
                          LogBase& log) {
    const bool ok = sftpDownload(link_, plan, output, result, sp, log);
    if (result.statusFailure) setStatus(result.statusCode, result.statusMessage);
    return ok;
}

SftpUploadPlan SftpClient::writePlan(ByteView handle, uint64_t offset, uint32_t chunkSize, uint32_t sendAhead) const {
    SftpUploadPlan plan;
    plan.handle = handle;
    plan.offset = offset;
    // The wanted size goes through chunkForWindow together with the server's initial window, so
    // the plan can hold another size than the caller asked for.
    plan.chunkSize = chunkForWindow(chunkSize, link_.serverInitialWindow());
    plan.sendAhead = sendAhead;
    return plan;
}

bool SftpClient::upload(const SftpUploadPlan& plan, _vnDataSource& source, SftpTransferResult& result, SocketParams& sp,
                        LogBase& log) {
    const bool ok = sftpUpload(link_, plan, source, result, sp, log);
    // A status failure hands over the server's code and message. A good transfer sets OK, but one
    // of no bytes leaves status_ as it was.
    if (result.statusFailure)
        setStatus(result.statusCode, result.statusMessage);
    else if (ok && result.bytes != 0)
        setStatus(fx::kOk, {});
    return ok;
}

// `refused` separates an answer from a breakdown: it is true only when the server replied with a
// status, for example for a missing file, and stays false after a lost link or a reply that cannot
// be used.
std::optional<SFtpFileAttr> SftpClient::stat(bool quiet, Text pathOrHandle, bool followLinks, bool isHandle,
                                             bool sizeOnly, bool& refused, SocketParams& sp, LogBase& log) {
    refused = false;
    const bool talk = !quiet || log.verbose();
    // This matters only from version 4 on; a version 3 request has no flags word, so sizeOnly
    // changes nothing there.
    uint32_t flags = version_ == 4 ? sftp_attr::kStatVersion4 : sftp_attr::kStatLater;
    if (sizeOnly && version_ >= 4) {
        flags = sftp_attr::kSize;
        if (talk) log.LogInfo("Fetching size-only.");
    }
    DataBuffer body;
    packPathOrHandle(pathOrHandle, isHandle, body);
    if (talk) log.LogData(isHandle ? "handle" : "filename", pathOrHandle);
    if (version_ >= 4) {
        body.appendUint32_be(flags);
        if (talk) log.LogHex("flags", flags);
    }
    const SftpStatRequest request = statRequest(isHandle, followLinks);
    if (talk) log.LogInfo(std::string("Using ") + request.name);
    uint32_t id = 0;
    if (!send(request.type, body.view(), id, sp, log)) return std::nullopt;
    SftpReply reply;
    if (!readReply(id, reply, "Failed to read response to fetch attributes.", sp, log)) return std::nullopt;
    if (reply.type == fxp::kStatus) {
        keepStatus(reply);
        if (talk) logStatus(request.name, log);
        refused = true;
        return std::nullopt;
    }
    if (reply.type != fxp::kAttrs) {
        log.LogError("Unexpected response.");
        log.LogData("fxpMsgType", fxpMsgName(reply.type));
        return std::nullopt;
    }
    if (talk) log.LogInfo("Received SSH_FXP_ATTRS");
    SFtpFileAttr attr;
    ByteReader in(reply.body());
    if (!attr.unpack(version_, in, log)) {
        log.LogError("Failed to unpack ATTRS");
        return std::nullopt;
    }
    attr.path = pathOrHandle;
    attr.byHandle = isHandle;
    return attr;
}

// Changes the caller's record: its type is overwritten, and pack may set sizePresent. The flags in
// `attr` decide what the server is asked to change.
bool SftpClient::setAttributes(std::string_view requestName, Text pathOrHandle, bool isHandle, SFtpFileAttr& attr,
                               bool quiet, SocketParams& sp, LogBase& log) {
    DataBuffer body;
    packPathOrHandle(pathOrHandle, isHandle, body);
    // The file type of a set-attribute request, which versions 4 to 6 carry, is "unknown".
    attr.type = 5;
    if (quiet) {
        LogNull silent(log);
        attr.pack(version_, body, silent);
    } else {
        attr.pack(version_, body, log);
    }
    return statusRequest(isHandle ? fxp::kFsetstat : fxp::kSetstat, body.view(), requestName, quiet, sp, log);
}

bool SftpClient::copyLocalAttributes(Text localPath, Text pathOrHandle, bool isHandle, SocketParams& sp, LogBase& log) {
    DataBuffer body;
    packPathOrHandle(pathOrHandle, isHandle, body);
    if (!packLocalFileAttrs(localPath, body, log)) return false;
    return statusRequest(isHandle ? fxp::kFsetstat : fxp::kSetstat, body.view(), "copyFileAttr", false, sp, log);
}

// Asks for more names under one handle until the server reports the end, and appends them to
// `entries`, so what was read before a failure stays there. Opening and closing the handle is left
// to the caller.
bool SftpClient::readDir(bool quiet, Text handle, const SftpNameFilter& filter, std::vector<SftpEntry>& entries,
                         SocketParams& sp, LogBase& log) {
    DataBuffer body;
    packPathOrHandle(handle, true, body);
    int emptyReplies = 0;
    uint64_t announced = 0;
    uint64_t keptBytes = 0;
    for (;;) {
        uint32_t id = 0;
        if (!send(fxp::kReaddir, body.view(), id, sp, log)) return log.fail("Failed to send READDIR message.");
        SftpReply reply;
        {
            LogContextExitor response(log, "getReadDirResponse", log.verbose());
            if (!readReply(id, reply, "Failed to read response to READDIR, disconnecting...", sp, log)) return false;
        }
        if (reply.type == fxp::kName) {
            uint32_t count = 0;
            const size_t before = entries.size();
            if (!loadSshFxpName(quiet, filter, reply.packet, entries, count, log))
                return log.fail("Failed to parse FXP_NAME response.");
            // A reply with names resets the count, so only four empty replies in a row end the
            // listing, and that end counts as success.
            emptyReplies = count == 0 ? emptyReplies + 1 : 0;
            if (emptyReplies > 3) return true;
            // A server that never ends its listing would fill the memory, or loop for ever on names that are passed
            // over, so what it announced counts, and so does what is kept of each entry: its name and the texts of
            // its attributes, which a server may make as long as a packet.
            announced += count;
            for (size_t i = before; i < entries.size(); ++i)
                keptBytes += entries[i].filename.size() + entries[i].attr.textBytes();
            // Tested after each reply: exactly a million announced entries still pass, and the
            // reply that goes beyond fails with its entries already in the list.
            if (announced > kMaxListingEntries || keptBytes > kMaxListingKeptBytes) return failListingTooLarge(log);
            continue;
        }
        if (reply.type == fxp::kStatus) {
            keepStatus(reply);
            // End of file is the normal end of a listing; any other status, even OK, is a failure.
            if (status_.code == fx::kEof) {
                if (!quiet) log.LogInfo("Received end-of-dir status.");
                return true;
            }
            logStatus("FXP_READDIR", log);
            return false;
        }
        log.LogError("Unexpected response.");
        log.LogData("fxpMsgType", fxpMsgName(reply.type));
        return false;
    }
}

bool SftpClient::createDir(Text path, bool quiet, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "createDir");
    log.LogData("path", path);
    DataBuffer body;
    packPath(path, body);
    // No flags are set, hence no permissions are sent and the server chooses them. From version 4
    // the type byte follows, and 2 is the directory type.
    body.appendUint32_be(0);
    if (version_ >= 4) body.appendChar(2);
    if (statusRequest(fxp::kMkdir, body.view(), "FXP_MKDIR", quiet, sp, log)) return true;
    if (!quiet) {
        log.LogInfo("Note 1: CreateDir can fail if the directory already exists.");
        log.LogInfo(
            "Note 2: Some SFTP servers require the path of the directory to be created to end in a \"/\" char.");
    }
    return false;
}

// Hands the server's code and message to the caller as well as to status_, so that removeWithRetry
// can judge the text. Both are cleared first, so nothing from an earlier request is left if no
// status arrives.
bool SftpClient::remove(bool quiet, Text path, uint32_t& statusCode, std::string& statusMessage, SocketParams& sp,
                        LogBase& log) {
    LogContextExitor context(log, "removeFile");
    statusCode = 0;
    statusMessage.clear();
    if (!quiet) log.LogData("remotePath", path);
    DataBuffer body;
    packPath(path, body);
    uint32_t id = 0;
    if (!send(fxp::kRemove, body.view(), id, sp, log)) return false;
    SftpReply reply;
    if (!readStatusReply(id, reply, sp, log)) return false;
    statusCode = status_.code;
    statusMessage = status_.message;
    if (statusCode == fx::kOk) return true;
    logStatus("FXP_REMOVE", log);
    return false;
}

// Tries the path as given and then at most one other form. For servers that want a leading slash,
// backslashes also become slashes, so "dir\a.txt" is sent as "/dir/a.txt"; a path that then starts
// with a slash already is not retried. For other servers the "./" form is tried if the refusal's
// message fits and NoHomeAutoFix is not set.
bool SftpClient::removeWithRetry(Text path, SocketParams& sp, LogBase& log) {
    uint32_t code = 0;
    std::string message;
    if (remove(false, path, code, message, sp, log)) return true;
    if (!owner_.connected()) return false;
    if (serverHas(SftpServerHabit::RemoveWantsLeadingSlash)) {
        std::string retry(path);
        for (char& c : retry)
            if (c == '\\') c = '/';
        if (retry.starts_with("/")) return false;
        retry.insert(0, "/");
        LogContextExitor context(log, "retryWithLeadingSlash");
        return remove(false, retry, code, message, sp, log);
    }
    if (log.hasUncommonOption("NoHomeAutoFix")) return false;
    if (!isRefusal(SftpRefusal::RemoveMaybeWrongHome, {}, message)) return false;
    if (path.starts_with("./")) return false;
    // Both "/dir/a.txt" and "dir/a.txt" become "./dir/a.txt", relative to the login directory.
    const std::string retry = path.starts_with("/") ? "." + std::string(path) : "./" + std::string(path);
    log.LogData("retryFilepath", retry);
    return remove(false, retry, code, message, sp, log);
}

bool SftpClient::removeDir(Text path, SocketParams& sp, LogBase& log) {
    DataBuffer body;
    packPath(path, body);
    return statusRequest(fxp::kRmdir, body.view(), "FXP_RMDIR", false, sp, log);
}

bool SftpClient::rename(Text oldPath, Text newPath, SocketParams& sp, LogBase& log) {
    DataBuffer body;
    packPath(oldPath, body);
    packPath(newPath, body);
    // Version 5 added a flags word to this request; 0 asks for no special behaviour, such as
    // overwriting an existing target.
    if (version_ > 4) body.appendUint32_be(0);
    return statusRequest(fxp::kRename, body.view(), "FXP_RENAME", false, sp, log);
}

bool SftpClient::symLink(Text oldPath, Text newPath, SocketParams& sp, LogBase& log) {
    // The order that OpenSSH's server expects, which is the reverse of the draft's.
    DataBuffer body;
    packPath(oldPath, body);
    packPath(newPath, body);
    return statusRequest(fxp::kSymlink, body.view(), "FXP_SYMLINK", false, sp, log);
}

bool SftpClient::hardLink(Text oldPath, Text newPath, SocketParams& sp, LogBase& log) {
    DataBuffer body;
    // An extended request starts with its name, and the fields after it depend on that name. A
    // server that does not know it answers with an error status, which ends as a false result
    // here.
    SshMessage::pack_string("hardlink@openssh.com", body);
    packPath(oldPath, body);
    packPath(newPath, body);
    return statusRequest(fxp::kExtended, body.view(), "FXP_EXTENDED", false, sp, log);
}

// Asks the server to flush an open file to its storage, so the handle must still be open when this
// is called.
bool SftpClient::fsync(Text handle, SocketParams& sp, LogBase& log) {
    DataBuffer body;
    SshMessage::pack_string("fsync@openssh.com", body);
    packPathOrHandle(handle, true, body);
    return statusRequest(fxp::kExtended, body.view(), "FXP_EXTENDED", false, sp, log);
}

// A status gives false even if its code is OK, as it brings no name. It is kept and logged here,
// so the callers only have to return.
bool SftpClient::isNameReply(const SftpReply& reply, std::string_view requestName, LogBase& log) {
    if (reply.type == fxp::kName) return true;
    if (reply.type == fxp::kStatus) {
        statusResponseFromServer(requestName, reply, log);
        return false;
    }
    log.LogError("Unexpected response.");
    log.LogData("fxpMsgType", fxpMsgName(reply.type));
    return false;
}

bool SftpClient::readLink(Text path, std::string& target, SocketParams& sp, LogBase& log) {
    DataBuffer body;
    packPath(path, body);
    uint32_t id = 0;
    if (!send(fxp::kReadlink, body.view(), id, sp, log)) return false;
    SftpReply reply;
    if (!readReply(id, reply, "Failed to read response, disconnecting...", sp, log)) return false;
    if (!isNameReply(reply, "FXP_READLINK", log)) return false;
    ByteReader in(reply.body());
    // The count is read only to step over it, since the first name is the target. A reply that
    // ends after the count fails at the next read.
    in.u32();
    if (!in.ok()) return log.fail("Failed to parse count in FXP Name message.");
    const ByteView name = in.prefixed32();
    if (!in.ok()) return log.fail("Failed to parse filename in FXP Name message");
    target = nameFromWire(name, owner_.filenameCharset());
    return true;
}

bool SftpClient::realPath(Text originalPath, Text composePath, std::string& resolved, SocketParams& sp, LogBase& log) {
    DataBuffer body;
    packPath(originalPath, body);
    // Versions up to 4 have no place for a compose path, so the original path is resolved alone
    // there.
    if (!composePath.empty() && version_ > 4) {
        body.appendChar(1);
        packPath(composePath, body);
    }
    uint32_t id = 0;
    if (!send(fxp::kRealpath, body.view(), id, sp, log)) return false;
    SftpReply reply;
    if (!readReply(id, reply, "Failed to read response to RealPath, disconnecting...", sp, log)) return false;
    if (!isNameReply(reply, "FXP_REALPATH", log)) return false;
    log.LogInfo("Received FXP_NAME response.");
    std::vector<SftpEntry> entries;
    uint32_t count = 0;
    const SftpNameFilter filter{false, version_, owner_.filenameCharset(), nullptr, nullptr};
    if (!loadSshFxpName(false, filter, reply.packet, entries, count, log))
        return log.fail("Failed to parse FXP_NAME response..");
    if (entries.empty()) return log.fail("No filenames in response.");
    // Only the first name is used, and the check above makes sure that there is one.
    resolved = entries.front().filename;
    return true;
}

}  // namespace vantrel
