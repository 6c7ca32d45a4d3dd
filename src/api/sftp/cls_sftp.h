// SFtp: a client of the SSH File Transfer Protocol (versions 3 to 6) on one SSH connection: files by handle and by
// name, directories, attributes, links, and the synchronisation of whole trees.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/method_frame.h"
#include "fs/file_matching.h"
#include "net/sftp/sftp_attr.h"
#include "net/sftp/sftp_client.h"
#include "net/sftp/sftp_link.h"
#include "net/sftp/sftp_servers.h"
#include "net/socket/cls_tcp.h"
#include "net/socket/performance_mon.h"
#include "net/socket/socket_params.h"
#include "net/ssh/ssh_session.h"
#include "text/time/sys_time.h"

namespace vantrel {

class ClsBinData;
class ClsDateTime;
class ClsSecureString;
class ClsSFtpDir;
class ClsSsh;
class ClsSshKey;
class ClsStringBuilder;
class _vnDataSource;
class _vnOutput;
struct SftpCall;
struct SftpEntry;
struct SftpTransferResult;

/// The state of one open handle.
struct SftpLastRead {
    bool eof = false;
    uint64_t lastReadCount = 0;
    uint64_t nextReadOffset = 0;
    uint64_t writeOffset = 0;
    bool lastReadFailed = false;
    std::string path;  ///< of a directory handle, as opened
};

class ClsSFtp final : public ClsBase, public _clsTcp, private SftpClientOwner {
public:
    using Text = std::string_view;

    ClsSFtp();
    ~ClsSFtp() override;
    /// An open session is closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    // Connection, login and start (cls_sftp.cpp).
    bool Connect(Text hostname, int port);
    bool ConnectThroughSsh(ClsSsh& ssh, Text hostname, int port);
    void Disconnect();
    bool SendIgnore();
    bool AuthenticatePw(Text login, Text password);
    bool AuthenticateSecPw(ClsSecureString& login, ClsSecureString& password);
    bool AuthenticatePk(Text login, ClsSshKey& key);
    bool AuthenticatePwPk(Text login, Text password, ClsSshKey& key);
    bool AuthenticateSecPwPk(ClsSecureString& login, ClsSecureString& password, ClsSshKey& key);
    bool StartKeyboardAuth(Text login, std::string& xml);
    bool ContinueKeyboardAuth(Text response, std::string& xml);
    bool InitializeSftp();
    void ClearCache();
    void ClearAccumulateBuffer() { accumulate_.clear(); }
    void ClearSessionLog();
    bool Eof(Text handle);
    bool LastReadFailed(Text handle);
    int LastReadNumBytes(Text handle);
    bool Add64(Text a, Text b, std::string& out);

    // Handles, reads and writes (cls_sftp_handles.cpp).
    bool OpenFile(Text remotePath, Text access, Text createDisposition, std::string& handle);
    bool OpenDir(Text path, std::string& handle);
    Ref<ClsSFtpDir> ReadDir(Text handle);
    bool CloseHandle(Text handle);
    bool ReadFileBytes(Text handle, int numBytes, DataBuffer& out);
    bool ReadFileBytes32(Text handle, int offset, int numBytes, DataBuffer& out);
    bool ReadFileBytes64(Text handle, int64_t offset, int numBytes, DataBuffer& out);
    bool ReadFileBytes64s(Text handle, Text offset, int numBytes, DataBuffer& out);
    bool ReadFileBd(Text handle, int numBytes, ClsBinData& bd);
    bool ReadFileText(Text handle, int numBytes, Text charset, std::string& out);
    bool ReadFileText32(Text handle, int offset, int numBytes, Text charset, std::string& out);
    bool ReadFileText64(Text handle, int64_t offset, int numBytes, Text charset, std::string& out);
    bool ReadFileText64s(Text handle, Text offset, int numBytes, Text charset, std::string& out);
    int AccumulateBytes(Text handle, int maxBytes);
    bool WriteFileBytes(Text handle, ByteView data);
    bool WriteFileBytes32(Text handle, int offset, ByteView data);
    bool WriteFileBytes64(Text handle, int64_t offset, ByteView data);
    bool WriteFileBytes64s(Text handle, Text offset, ByteView data);
    bool WriteFileBd(Text handle, ClsBinData& bd);
    bool WriteFileText(Text handle, Text charset, Text text);
    bool WriteFileText32(Text handle, int offset, Text charset, Text text);
    bool WriteFileText64(Text handle, int64_t offset, Text charset, Text text);
    bool WriteFileText64s(Text handle, Text offset, Text charset, Text text);
    bool DownloadFile(Text handle, Text localPath);
    bool UploadFile(Text handle, Text localPath);

    // Whole files by name (cls_sftp_files.cpp).
    bool DownloadFileByName(Text remotePath, Text localPath);
    bool ResumeDownloadFileByName(Text remotePath, Text localPath);
    bool UploadFileByName(Text remotePath, Text localPath);
    bool ResumeUploadFileByName(Text remotePath, Text localPath);
    bool DownloadSb(Text remotePath, Text charset, ClsStringBuilder& sb);
    bool DownloadBd(Text remotePath, ClsBinData& bd);
    bool UploadSb(ClsStringBuilder& sb, Text remotePath, Text charset, bool includeBom);
    bool UploadBd(ClsBinData& bd, Text remotePath);

    // Attributes (cls_sftp_attrs.cpp).
    int FileExists(Text remotePath, bool followLinks);
    int GetFileSize32(Text pathOrHandle, bool followLinks, bool isHandle);
    int64_t GetFileSize64(Text pathOrHandle, bool followLinks, bool isHandle);
    bool GetFileSizeStr(Text pathOrHandle, bool followLinks, bool isHandle, std::string& out);
    int GetFilePermissions(Text pathOrHandle, bool followLinks, bool isHandle);
    bool GetFileOwner(Text pathOrHandle, bool followLinks, bool isHandle, std::string& out);
    bool GetFileGroup(Text pathOrHandle, bool followLinks, bool isHandle, std::string& out);
    Ref<ClsDateTime> GetFileCreateDt(Text pathOrHandle, bool followLinks, bool isHandle);
    Ref<ClsDateTime> GetFileLastAccessDt(Text pathOrHandle, bool followLinks, bool isHandle);
    Ref<ClsDateTime> GetFileLastModifiedDt(Text pathOrHandle, bool followLinks, bool isHandle);
    bool GetFileCreateTimeStr(Text pathOrHandle, bool followLinks, bool isHandle, std::string& out);
    bool GetFileLastAccessStr(Text pathOrHandle, bool followLinks, bool isHandle, std::string& out);
    bool GetFileLastModifiedStr(Text pathOrHandle, bool followLinks, bool isHandle, std::string& out);
    bool SetPermissions(Text pathOrHandle, bool isHandle, int permissions);
    bool SetOwnerAndGroup(Text pathOrHandle, bool isHandle, Text owner, Text group);
    bool SetCreateDt(Text pathOrHandle, bool isHandle, ClsDateTime& dateTime);
    bool SetCreateTimeStr(Text pathOrHandle, bool isHandle, Text dateTimeStr);
    bool SetLastAccessDt(Text pathOrHandle, bool isHandle, ClsDateTime& dateTime);
    bool SetLastAccessTimeStr(Text pathOrHandle, bool isHandle, Text dateTimeStr);
    bool SetLastModifiedDt(Text pathOrHandle, bool isHandle, ClsDateTime& dateTime);
    bool SetLastModifiedTimeStr(Text pathOrHandle, bool isHandle, Text dateTimeStr);
    bool CopyFileAttr(Text localPath, Text remotePathOrHandle, bool isHandle);

    // Path operations (cls_sftp_paths.cpp).
    bool CreateDir(Text path);
    bool RemoveFile(Text path);
    bool RemoveDir(Text path);
    bool RenameFileOrDir(Text oldPath, Text newPath);
    bool SymLink(Text oldPath, Text newPath);
    bool HardLink(Text oldPath, Text newPath);
    bool Fsync(Text handle);
    bool ReadLink(Text path, std::string& out);
    bool RealPath(Text originalPath, Text composePath, std::string& out);

    // Synchronisation (cls_sftp_sync.cpp).
    bool SyncTreeUpload(Text localBaseDir, Text remoteBaseDir, int mode, bool recurse);
    bool SyncTreeDownload(Text remoteRoot, Text localRoot, int mode, bool recurse);

    // Properties.
    ByteView get_AccumulateBuffer() const { return accumulate_.view(); }
    int get_AuthFailReason() const { return session_.authFailReason; }
    uint32_t get_DisconnectCode() const { return session_.disconnectCode; }
    const std::string& get_DisconnectReason() const { return session_.disconnectReason; }
    std::string get_HostKeyAlg() const { return preferRsa_ ? "RSA" : "DSS"; }
    void put_HostKeyAlg(Text value);
    std::string get_HostKeyFingerprint();
    int get_IdleTimeoutMs() const { return static_cast<int>(idleTimeoutMs_); }
    void put_IdleTimeoutMs(int ms);
    bool get_IsConnected();
    bool get_KeepSessionLog() const { return keepSessionLog_; }
    void put_KeepSessionLog(bool on);
    int get_MaxPacketSize() const { return static_cast<int>(maxPacketSize_); }
    void put_MaxPacketSize(int size);
    bool get_PasswordChangeRequested() const { return session_.passwordChangeRequested; }
    int get_ProtocolVersion() const { return static_cast<int>(client_.version()); }
    std::string get_SessionLog() { return session_.sessionLog(); }
    std::string get_SyncedFiles();
    void put_SyncedFiles(Text text) { syncedFiles_ = std::string(text); }
    int get_UploadChunkSize() const { return static_cast<int>(uploadChunkSize_); }
    void put_UploadChunkSize(int size);
    const std::string& get_UserAuthBanner() const { return session_.userAuthBanner; }
    void put_UserAuthBanner(Text text) { session_.userAuthBanner = text; }
    uint32_t get_XferByteCount() const {
        return xferByteCount_ > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(xferByteCount_);
    }
    int64_t get_XferByteCount64() const { return static_cast<int64_t>(xferByteCount_); }
    int get_InitializeFailCode() const { return static_cast<int>(initializeFailCode_); }
    const std::string& get_InitializeFailReason() const { return initializeFailReason_; }
    int get_LastStatusCode() const { return static_cast<int>(client_.status().code); }
    const std::string& get_LastStatusMessage() const { return client_.status().message; }
    Text get_SyncMustMatch() const { return matching_.mustMatch.text(); }
    void put_SyncMustMatch(Text text) { matching_.mustMatch = text; }
    Text get_SyncMustNotMatch() const { return matching_.mustNotMatch.text(); }
    void put_SyncMustNotMatch(Text text) { matching_.mustNotMatch = text; }
    Text get_SyncMustMatchDir() const { return matching_.mustMatchDir.text(); }
    void put_SyncMustMatchDir(Text text) { matching_.mustMatchDir = text; }
    Text get_SyncMustNotMatchDir() const { return matching_.mustNotMatchDir.text(); }
    void put_SyncMustNotMatchDir(Text text) { matching_.mustNotMatchDir = text; }
    void put_SoSndBuf(int size) override;
    void put_SoRcvBuf(int size) override;
    void put_TcpNoDelay(bool on) override;

    std::string ClientIdentifier = "SSH-2.0-PuTTY_Release_0.70";
    std::string ForceCipher;
    std::string FilenameCharset;
    std::string ReadDirMustMatch;
    std::string ReadDirMustNotMatch;
    std::string SyncDirectives;
    std::string ServerIdentifier;
    bool EnableCache = false;
    bool EnableCompression = false;
    bool ForceV3 = true;
    bool IncludeDotDirs = false;
    bool PreserveDate = false;
    bool UtcMode = false;
    bool SyncCreateAllLocalDirs = false;

private:
    friend struct SftpCall;
    friend class SftpSync;

    // Connection (cls_sftp.cpp).
    bool connectWithRetry(ClsSsh* carrier, Text hostname, int port, SocketParams& sp, LogBase& log);
    bool connectInner(ClsSsh* carrier, Text hostname, int port, bool& lostAfterIgnore, SocketParams& sp, LogBase& log);
    void disconnectTransport(LogBase& log);
    void abortDisconnect(SocketParams& sp, LogBase& log);
    /// `eofReceived` tells that the server ended the channel while its version reply was awaited.
    bool initSftp(SocketParams& sp, bool& eofReceived, LogBase& log);
    /// Opens the session channel and starts the "sftp" subsystem on it.
    bool openSubsystemChannel(SshTransport& transport, SocketParams& sp, LogBase& log);
    /// ForceV3, and the servers known to speak only version 3, limit what FXP_INIT offers.
    uint32_t highestVersionToOffer(const SshTransport& transport, LogBase& log) const;
    /// What the server's extensions tell of it, and the charset of its names.
    void takeExtensions(const SftpVersionReply& reply, LogBase& log);
    /// The checks before every file operation: connected, channel open, InitializeSftp done.
    bool checkReady(LogBase& log);
    bool checkConnected(LogBase& log);
    void afterAuth(bool success);
    /// AuthenticatePk, and AuthenticatePwPk when `password` is given.
    bool authenticateWithKey(SftpCall& call, Text login, const std::string* password, ClsSshKey& key);
    void takeKeyboardLogin();

    // What the client leaves to its owner (cls_sftp.cpp): a lost connection ends the session.
    void linkFailed(const SftpReadEnd& end, SocketParams& sp, LogBase& log) override;
    void dropConnection(LogBase& log) override { disconnectTransport(log); }
    bool connected() const override { return session_.transport() != nullptr; }
    std::string_view filenameCharset() const override { return FilenameCharset; }
    std::string serverVersion() const override;
    std::string_view serverIdentifier() const override { return ServerIdentifier; }

    // Handles (cls_sftp_handles.cpp).
    bool sftpOpenFile(bool quiet, Text remotePath, Text access, Text disposition, std::string& handle, Text localPath,
                      uint32_t& statusCode, std::string& actualPath, SocketParams& sp, LogBase& log);
    bool openDir(bool skipMode, Text path, std::string& handle, SocketParams& sp, LogBase& log);
    bool sftpCloseHandle(bool quiet, Text handle, SocketParams& sp, LogBase& log);
    Ref<ClsSFtpDir> readDir(bool quiet, Text handle, SocketParams& sp, LogBase& log);
    bool readDirEntries(bool quiet, Text handle, std::vector<SftpEntry>& entries, SocketParams& sp, LogBase& log);
    SftpLastRead* findHandle(Text handle);
    bool readFileBytesToDb(Text handle, std::optional<uint64_t> offset, uint32_t count, DataBuffer& out,
                           SocketParams& sp, LogBase& log);
    bool writeFileBytes(Text handle, std::optional<uint64_t> offset, ByteView data, SocketParams& sp, LogBase& log);
    /// The ReadFileBytes and WriteFileBytes methods and their Bd forms: checks the handle and the channel, reads or
    /// writes, and finishes the call.
    bool readBytesAndFinish(Text handle, std::optional<uint64_t> offset, int numBytes, DataBuffer& out,
                            MethodFrame& call, bool refuseEmptyHandle = true);
    bool writeBytesAndFinish(Text handle, std::optional<uint64_t> offset, ByteView data, MethodFrame& call);
    bool readFileText(Text handle, std::optional<uint64_t> offset, int numBytes, Text charset, std::string& out,
                      MethodFrame& call, SocketParams& sp);
    bool writeFileText(Text handle, std::optional<uint64_t> offset, Text charset, Text text, MethodFrame& call,
                       SocketParams& sp);
    /// Whether the servers whose sizes are not trusted may read past `length` to the end of the file.
    enum class ReadLength { MayRunToEnd, Kept };
    bool downloadToOutput(bool quiet, ByteView handle, uint64_t offset, std::optional<uint64_t> length,
                          _vnOutput& output, SftpTransferResult& result, SocketParams& sp, LogBase& log,
                          ReadLength readLength = ReadLength::MayRunToEnd);
    bool uploadFromSource(bool quiet, Text handle, uint64_t offset, _vnDataSource& source, SocketParams& sp,
                          LogBase& log);
    /// Closes a handle after a failed transfer, keeping the status that failed it.
    void closeAfterFailure(Text handle, SocketParams& sp, LogBase& log);

    // Whole files (cls_sftp_files.cpp).
    /// A fresh download replaces the local file once it is whole; a resumed one appends what the local file lacks.
    enum class LocalFile { Replace, Resume };
    bool downloadFileByName(bool quiet, Text remotePath, Text localPath, LocalFile localFile, SocketParams& sp,
                            LogBase& log);
    bool uploadFileByName(bool quiet, Text remotePath, Text localPath, bool& localOpenFailed, SocketParams& sp,
                          LogBase& log);
    bool downloadToDb(Text remotePath, DataBuffer& out, SocketParams& sp, LogBase& log);
    bool uploadFileFromDb(Text remotePath, ByteView data, SocketParams& sp, LogBase& log);
    void recomputeSkipAttributes(LogBase& log);
    /// Settings for servers that cannot take many or large writes, kept for the rest of the object's life.
    void applyUploadProfile(bool quiet, LogBase& log);

    // Attributes (cls_sftp_attrs.cpp).
    /// The attributes of a path or handle; the cache may answer for a path.
    std::optional<SFtpFileAttr> fetchAttributes(bool quiet, Text pathOrHandle, bool followLinks, bool isHandle,
                                                bool sizeOnly, SocketParams& sp, LogBase& log);
    int64_t getFileSize(bool quiet, Text pathOrHandle, bool followLinks, bool isHandle, SocketParams& sp, LogBase& log);
    std::optional<VantrelSysTime> getFileTime(int which, Text pathOrHandle, bool followLinks, bool isHandle,
                                              SocketParams& sp, LogBase& log);
    bool setLastModifiedTime(bool quiet, Text pathOrHandle, bool isHandle, const VantrelSysTime& time, SocketParams& sp,
                             LogBase& log);
    bool setTimeMethod(std::string_view name, int which, Text pathOrHandle, bool isHandle, const VantrelSysTime& time);
    bool setTimeFromText(std::string_view name, int which, Text pathOrHandle, bool isHandle, Text text);
    void cacheInsert(const SFtpFileAttr& attr);
    const SFtpFileAttr* cacheFind(Text path) const;

    // Paths (cls_sftp_paths.cpp).
    /// RenameFileOrDir, SymLink and HardLink: checks that the channel is ready and logs both paths.
    bool readyForTwoPaths(Text oldPath, Text newPath, LogBase& log);
    /// By the transport's line, none without a transport, and by the ServerIdentifier setting.
    bool serverHas(SftpServerHabit habit) const;

    SshSession session_;
    SftpClient client_{*this};
    bool initialized_ = false;
    bool cozServer_ = false;
    bool skipAttributes_ = false;
    bool preferRsa_ = true;
    bool keepSessionLog_ = false;
    uint32_t idleTimeoutMs_ = 30000;
    uint32_t maxPacketSize_ = 32768;
    uint32_t channelInitialWindow_ = 0x200000;
    uint32_t uploadChunkSize_ = 32000;
    uint32_t sendAhead_ = 12;
    uint32_t initializeFailCode_ = 0;
    std::string initializeFailReason_;
    /// The last attribute fetch was answered by a status: the server said no.
    bool fetchRefused_ = false;
    uint64_t xferByteCount_ = 0;
    /// Transfer rates for the event sink; a multi-file operation keeps running totals across its files.
    PerformanceMon downloadMeter_{PerformanceMon::Direction::receive};
    PerformanceMon uploadMeter_{PerformanceMon::Direction::send};
    DataBuffer accumulate_;
    FileMatchingSpec matching_;
    std::string syncedFiles_;
    std::map<std::string, SftpLastRead> handles_;
    std::vector<SFtpFileAttr> cache_;
    size_t cacheIndex_ = 0;
};

/// The frame of an SFtp method that may use the network.
struct SftpCall : MethodFrame {
    SftpCall(ClsSFtp& sftp, std::string_view name, Header header = Header::Full);
    SocketParams params{progress()};
};

}  // namespace vantrel
