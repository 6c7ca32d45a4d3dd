// The SFTP client on one session channel: typed requests and their replies, the negotiated version and the last
// status, decoded once. What is done when the connection fails is left to the owner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data_buffer.h"
#include "net/sftp/sftp_attr.h"
#include "net/sftp/sftp_link.h"
#include "net/sftp/sftp_listing.h"
#include "net/sftp/sftp_servers.h"
#include "net/sftp/sftp_transfer.h"

namespace vantrel {

class LogBase;
struct SocketParams;

/// What a client needs of the object that holds it.
class SftpClientOwner {
public:
    /// A send or read failed; `end` tells why. Where the connection is lost, the owner drops it.
    virtual void linkFailed(const SftpReadEnd& end, SocketParams& sp, LogBase& log) = 0;
    /// The reply stream can no longer be trusted: the owner drops the connection.
    virtual void dropConnection(LogBase& log) = 0;
    /// The SSH connection is there.
    virtual bool connected() const = 0;
    /// The charset of names on the wire; empty for UTF-8.
    virtual std::string_view filenameCharset() const = 0;
    /// The server's line as the transport read it; empty without a connection.
    virtual std::string serverVersion() const = 0;
    /// The ServerIdentifier setting.
    virtual std::string_view serverIdentifier() const = 0;

protected:
    ~SftpClientOwner() = default;
};

/// One extension that the server announced with its version; `data` is missing where the reply breaks off after the
/// name.
struct SftpExtension {
    std::string name;
    std::optional<std::string> data;
};

/// Where the server's list of extensions ended.
enum class SftpExtensionsEnd { Complete, BadName, EmptyName, BadData };

/// The server's answer to SSH_FXP_INIT, past the version, which the client keeps.
struct SftpVersionReply {
    std::vector<SftpExtension> extensions;
    SftpExtensionsEnd end = SftpExtensionsEnd::Complete;
};

/// The status of the last reply that carried one.
struct SftpLastStatus {
    uint32_t code = 0;
    std::string message;
};

class SftpClient {
public:
    using Text = std::string_view;

    explicit SftpClient(SftpClientOwner& owner) : owner_(owner) {}
    SftpClient(const SftpClient&) = delete;
    SftpClient& operator=(const SftpClient&) = delete;

    SftpLink& link() { return link_; }
    const SftpLink& link() const { return link_; }
    /// The protocol version that the server agreed to; 0 before that.
    uint32_t version() const { return version_; }

    const SftpLastStatus& status() const { return status_; }
    void setStatus(uint32_t code, std::string message) {
        status_.code = code;
        status_.message = std::move(message);
    }
    /// SSH_FXP_INIT, offering versions up to `highest`.
    [[nodiscard]] bool sendInit(uint32_t highest, SocketParams& sp, LogBase& log);
    /// The server's SSH_FXP_VERSION, whose version the client keeps. A missing reply drops the connection;
    /// `eofReceived` tells that the server ended the channel instead.
    [[nodiscard]] bool readVersion(SftpVersionReply& reply, bool& eofReceived, SocketParams& sp, LogBase& log);

    /// A handle's text as the bytes it stands for; empty for text that is not hex.
    static DataBuffer handleBytes(Text handle);
    /// After a failed transfer: a DISCONNECT or a lost connection is handled as a failed read that ended as `end`
    /// says; a broken channel drops the connection.
    void afterFailedTransfer(const SftpReadEnd& end, SocketParams& sp, LogBase& log);

    /// The open with the retries that some refusals earn; `actualPath` is the path that was opened.
    [[nodiscard]] bool openFile(bool quiet, Text remotePath, Text access, Text disposition, std::string& handle,
                                Text localPath, uint32_t& statusCode, std::string& actualPath, SocketParams& sp,
                                LogBase& log);
    enum class OpenDirReply { Handle, Status, Failed };
    /// One SSH_FXP_OPENDIR of a path as it is to be sent. A status reply is logged and kept as the last status.
    OpenDirReply openDir(bool skipMode, Text path, std::string& handle, SocketParams& sp, LogBase& log);
    enum class CloseResult { NotSent, Failed, Closed };
    /// SSH_FXP_CLOSE and its status.
    CloseResult close(bool quiet, Text handle, SocketParams& sp, LogBase& log);

    /// The reads of a range: their size and number in flight for the server, with the notes of its rules logged.
    SftpDownloadPlan readPlan(ByteView handle, uint64_t offset, std::optional<uint64_t> length,
                              const SftpReadSettings& settings, LogBase& log) const;
    /// Downloads the range into the output; a status that failed it becomes the last status.
    [[nodiscard]] bool download(const SftpDownloadPlan& plan, _vnOutput& output, SftpTransferResult& result,
                                SocketParams& sp, LogBase& log);
    /// The writes from an offset: chunks no larger than the channel's first window allows.
    SftpUploadPlan writePlan(ByteView handle, uint64_t offset, uint32_t chunkSize, uint32_t sendAhead) const;
    /// Writes the rest of the source; a status that failed it becomes the last status, and writes answered with OK
    /// leave OK as the last status.
    [[nodiscard]] bool upload(const SftpUploadPlan& plan, _vnDataSource& source, SftpTransferResult& result,
                              SocketParams& sp, LogBase& log);

    /// The attributes of a path or handle, by SSH_FXP_STAT, LSTAT or FSTAT; only the size when `sizeOnly` and the
    /// version can ask for less. `refused` tells that the server answered with a status.
    std::optional<SFtpFileAttr> stat(bool quiet, Text pathOrHandle, bool followLinks, bool isHandle, bool sizeOnly,
                                     bool& refused, SocketParams& sp, LogBase& log);
    /// SSH_FXP_SETSTAT or FSETSTAT with the attributes that `attr` holds; the request's name is the one logged with
    /// a refusal.
    [[nodiscard]] bool setAttributes(std::string_view requestName, Text pathOrHandle, bool isHandle, SFtpFileAttr& attr,
                                     bool quiet, SocketParams& sp, LogBase& log);
    /// The same with the times and attributes of a local file.
    [[nodiscard]] bool copyLocalAttributes(Text localPath, Text pathOrHandle, bool isHandle, SocketParams& sp,
                                           LogBase& log);

    /// Appends the entries of the directory behind the handle that pass the filter, until the server says the
    /// listing ended; a listing that never ends is stopped by its size.
    [[nodiscard]] bool readDir(bool quiet, Text handle, const SftpNameFilter& filter, std::vector<SftpEntry>& entries,
                               SocketParams& sp, LogBase& log);

    // Requests on names, each answered by a status unless said otherwise.
    [[nodiscard]] bool createDir(Text path, bool quiet, SocketParams& sp, LogBase& log);
    /// One SSH_FXP_REMOVE; its status is given back beside the last status.
    [[nodiscard]] bool remove(bool quiet, Text path, uint32_t& statusCode, std::string& statusMessage, SocketParams& sp,
                              LogBase& log);
    /// The remove with the retry that a server's refusal may earn.
    [[nodiscard]] bool removeWithRetry(Text path, SocketParams& sp, LogBase& log);
    [[nodiscard]] bool removeDir(Text path, SocketParams& sp, LogBase& log);
    [[nodiscard]] bool rename(Text oldPath, Text newPath, SocketParams& sp, LogBase& log);
    [[nodiscard]] bool symLink(Text oldPath, Text newPath, SocketParams& sp, LogBase& log);
    [[nodiscard]] bool hardLink(Text oldPath, Text newPath, SocketParams& sp, LogBase& log);
    [[nodiscard]] bool fsync(Text handle, SocketParams& sp, LogBase& log);
    /// The target of a link, answered by a name.
    [[nodiscard]] bool readLink(Text path, std::string& target, SocketParams& sp, LogBase& log);
    /// The path that the server resolves, answered by a name.
    [[nodiscard]] bool realPath(Text originalPath, Text composePath, std::string& resolved, SocketParams& sp,
                                LogBase& log);

    /// A server's habit, by the server's lines.
    bool serverHas(SftpServerHabit habit) const;

private:
    /// Keeps the status of a reply as the last one: a status reply is decoded nowhere else.
    void keepStatus(const SftpReply& reply);
    /// Logs the last status as the server's answer to the request.
    void logStatus(std::string_view request, LogBase& log) const;
    /// Both: for a status reply that nothing has kept yet.
    void statusResponseFromServer(std::string_view request, const SftpReply& reply, LogBase& log);

    /// Sends one request; a failure where the connection went is handed to the owner.
    [[nodiscard]] bool send(uint8_t type, ByteView body, uint32_t& id, SocketParams& sp, LogBase& log);
    /// The reply to a request; a failure drops the connection, with `failure` logged.
    [[nodiscard]] bool readReply(uint32_t id, SftpReply& reply, std::string_view failure, SocketParams& sp,
                                 LogBase& log);
    /// The reply to `id`, which must be a status; its code and message become the last status.
    [[nodiscard]] bool readStatusReply(uint32_t id, SftpReply& reply, SocketParams& sp, LogBase& log);
    /// As readStatusReply, and true only for OK; another status is logged under the request's name.
    [[nodiscard]] bool readStatusResponse(uint32_t id, std::string_view requestName, bool quiet, SocketParams& sp,
                                          LogBase& log);
    /// Sends a request answered by a status, and reads that status.
    [[nodiscard]] bool statusRequest(uint8_t type, ByteView body, std::string_view requestName, bool quiet,
                                     SocketParams& sp, LogBase& log);

    /// Fields that many requests share.
    void packPath(Text path, DataBuffer& out) const;
    void packPathOrHandle(Text pathOrHandle, bool isHandle, DataBuffer& out) const;
    /// The attributes of a local file, or the empty block for an empty path.
    [[nodiscard]] bool packLocalFileAttrs(Text localPath, DataBuffer& out, LogBase& log) const;

    /// One SSH_FXP_OPEN: the handle as upper-case hex text. A status that refused it is given back beside the last
    /// status. `remotePath` is given back as it was sent.
    [[nodiscard]] bool open(bool quiet, std::string& remotePath, std::string access, std::string disposition,
                            std::string& handle, Text localPath, uint32_t& statusCode, std::string& statusMessage,
                            SocketParams& sp, LogBase& log);
    /// A status reply is logged as the server's answer, any other type but a name as unexpected.
    bool isNameReply(const SftpReply& reply, std::string_view requestName, LogBase& log);
    /// The handle of a reply, as text.
    bool readHandle(const SftpReply& reply, std::string& handle, LogBase& log) const;

    SftpClientOwner& owner_;
    SftpLink link_;
    uint32_t version_ = 0;
    SftpLastStatus status_;
    /// A server refused the attributes sent with an open: later opens send none.
    bool openWithoutAttrs_ = false;
};

}  // namespace vantrel
