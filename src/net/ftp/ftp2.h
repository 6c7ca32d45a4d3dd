// The FTP and FTPS client engine (RFC 959, RFC 2428, RFC 3659, RFC 4217): the settings and state of one connection to
// a server, its control channel, data connections, transfers and the cached listing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_buffer.h"
#include "core/locked_string.h"
#include "core/ref_counted.h"
#include "crypto/secure_holders.h"
#include "fs/file_info.h"
#include "fs/io/metered_output.h"
#include "net/connection/reply_reader.h"
#include "net/ftp/listing/listing_entry.h"
#include "net/tls/tls_session.h"

namespace vantrel {

class _clsTls;
class _vnDataSource;
class _vnOutput;
class Socket2;
struct SocketParams;

/// One reply: its status and its text, every line, trimmed at both ends.
struct FtpReply {
    int status = 0;
    std::string text;

    bool inRange(int low, int high) const { return status >= low && status <= high; }
};

/// The settings that the Ftp2 properties read and write.
struct FtpSettings {
    std::string Hostname;
    int Port = 21;
    bool Ssl = false;
    bool AuthTls = false;
    bool AuthSsl = false;
    std::string Username = "anonymous";
    std::string Account;
    bool Passive = true;
    bool PassiveUseHostAddr = true;
    bool UseEpsv = false;
    bool AutoSetUseEpsv = false;
    bool PreferNlst = false;
    bool AutoXcrc = false;
    bool KeepSessionLog = false;
    bool RestartNext = false;
    bool LargeFileMeasures = false;
    int IdleTimeoutMs = 60000;
    /// For the data connections, in milliseconds.
    int readTimeoutMs = 60000;
    int ActivePortRangeStart = 0;
    int ActivePortRangeEnd = 0;
    int CrlfMode = 0;
    uint32_t AllocateSize = 0;
    int64_t ProgressMonSize64 = 0;
    std::string CommandCharset = "ansi";
    std::string DirListingCharset = "ansi";
    std::string DataProtection = "control";
    std::string ForcePortIpAddress;
    bool bindToPortAddress = false;
    bool persistListenSocket = false;
    bool microsoftTlsWorkaround = false;
    /// Sent when the application sets no password.
    std::string defaultPassword = "anonymous@";
};

/// Held by its owner for its whole life. It takes no lock: the owner's lock makes its calls take turns.
class _vnFtp2 {
public:
    _vnFtp2();
    ~_vnFtp2();
    _vnFtp2(const _vnFtp2&) = delete;

    FtpSettings settings;
    vnSecureString password;

    // What the server told.
    std::string greeting;
    std::string systValue;
    std::string featReply;
    _tsStringBuffer lastReply;
    _tsStringBuffer sessionLog;
    bool connectVerified = false;
    bool loginVerified = false;
    bool hasModeZ = false;
    bool hasMdtm = false;
    bool hasSize = false;
    bool hasXcrc = false;
    bool hasUtf8 = false;
    bool hasMlsd = false;
    bool partialTransfer = false;
    bool binaryWanted = true;
    bool useEpsvChosen = false;
    bool pbszSent = false;
    bool pbszBeforeLogin = true;
    char protectionLevel = ' ';
    TransferCounters downloadCounters;
    TransferCounters uploadCounters;
    int64_t restartPosition = 0;
    int64_t nextDownloadStart = 0;
    bool nextDownloadStartSet = false;
    /// The remote size that the owner asked for before a download, -1 when none.
    int64_t prefetchedSize = -1;
    int lastRetrStatus = 0;
    std::string lastRetrReply;

    // Connection and login (ftp2_connect.cpp)
    [[nodiscard]] bool ftpConnect(_clsTls& tls, SocketParams& params, LogBase& log);
    [[nodiscard]] bool ProxyConnect(_clsTls& tls, std::string_view proxyHost, int proxyPort, SocketParams& params,
                                    LogBase& log);
    [[nodiscard]] bool Login(SocketParams& params, LogBase& log);
    [[nodiscard]] bool loginViaProxy(int method, std::string_view proxyUser, std::string_view proxyPassword,
                                     SocketParams& params, LogBase& log);
    [[nodiscard]] bool authTls(_clsTls& tls, bool afterLogin, SocketParams& params, LogBase& log);
    [[nodiscard]] bool clearControlChannel(SocketParams& params, LogBase& log);
    void Disconnect(bool sendQuit, SocketParams& params, LogBase& log);
    bool isConnected(LogBase& log);
    void markControlTls(bool on) { controlIsTls_ = on; }
    Socket2* controlConnection() const { return control_.get(); }
    bool isServerCertVerified() const;

    // The control channel (ftp2_control.cpp)
    [[nodiscard]] bool sendCommand(std::string_view verb, std::string_view argument, bool quiet, SocketParams& params,
                                   LogBase& log);
    [[nodiscard]] bool readCommandResponse(bool quiet, FtpReply& reply, SocketParams& params, LogBase& log);
    /// True when the reply was read and its status lies in [low, high].
    [[nodiscard]] bool simpleCommand(std::string_view verb, std::string_view argument, bool quiet, int low, int high,
                                     FtpReply& reply, SocketParams& params, LogBase& log);
    [[nodiscard]] bool prepControlChannel(bool quiet, SocketParams& params, LogBase& log);
    void clearSessionLog() { sessionLog.clear(); }
    /// Logs the not-connected error and gives true when there is no live control connection.
    bool controlLost(LogBase& log);

    // Single commands (ftp2_commands.cpp)
    [[nodiscard]] bool noop(SocketParams& params, LogBase& log);
    [[nodiscard]] bool changeRemoteDir(std::string_view path, bool quiet, SocketParams& params, LogBase& log);
    [[nodiscard]] bool pwd(bool quiet, std::string& path, SocketParams& params, LogBase& log);
    [[nodiscard]] bool createRemoteDir(std::string_view path, bool quiet, SocketParams& params, LogBase& log);
    [[nodiscard]] bool removeRemoteDir(std::string_view path, SocketParams& params, LogBase& log);
    [[nodiscard]] bool deleteFile(std::string_view path, bool quiet, SocketParams& params, LogBase& log);
    [[nodiscard]] bool simplePathCommand(std::string_view verb, std::string_view path, bool quiet, SocketParams& params,
                                         LogBase& log);
    [[nodiscard]] bool renameFile(std::string_view from, std::string_view to, SocketParams& params, LogBase& log);
    [[nodiscard]] bool setTransferMode(bool binary, bool remember, bool resultOn500, SocketParams& params,
                                       LogBase& log);
    [[nodiscard]] bool ensureCorrectMode(SocketParams& params, LogBase& log);
    [[nodiscard]] bool setMode(std::string_view letter, SocketParams& params, LogBase& log);
    [[nodiscard]] bool feat(bool proxyInUse, std::string& text, SocketParams& params, LogBase& log);
    [[nodiscard]] bool syst(std::string& text, SocketParams& params, LogBase& log);
    [[nodiscard]] bool stat(std::string& text, SocketParams& params, LogBase& log);
    [[nodiscard]] bool site(std::string_view argument, SocketParams& params, LogBase& log);
    [[nodiscard]] bool quote(std::string_view line, SocketParams& params, LogBase& log);
    /// The size text of SIZE, retried once in the other charset for a name with 8-bit bytes.
    [[nodiscard]] bool sizeCmd(std::string_view path, bool retryOtherCharset, std::string& size, SocketParams& params,
                               LogBase& log);
    [[nodiscard]] bool xcrc(std::string_view path, std::string& checksum, SocketParams& params, LogBase& log);
    [[nodiscard]] bool restart(std::string_view position, SocketParams& params, LogBase& log);
    [[nodiscard]] bool allo(bool quiet, SocketParams& params, LogBase& log);
    [[nodiscard]] bool getMdtm(std::string_view path, VantrelSysTime& utc, SocketParams& params, LogBase& log);
    [[nodiscard]] bool setRemoteFileDateTime(const VantrelSysTime& time, std::string_view path, SocketParams& params,
                                             LogBase& log);
    void recordFeatures(std::string_view featReply, bool proxyInUse);

    // Data connections and transfers (ftp2_data.cpp, ftp2_transfers.cpp, ftp2_uploads.cpp)
    /// Into a caller's sink. `restartAt` stands for the pending restart position when RestartNext is set.
    [[nodiscard]] bool downloadToOutput(std::string_view remotePath, _clsTls& tls, bool useMonitorSize,
                                        _vnOutput& output, int64_t restartAt, DataBuffer* memoryTarget,
                                        SocketParams& params, LogBase& log);
    /// Into a local file. An existing file is replaced only once the server has begun to send, and is kept whole
    /// when the download fails, unless it was being resumed.
    [[nodiscard]] bool downloadToFile(std::string_view remotePath, _clsTls& tls, bool quiet, bool createDirs,
                                      bool useMonitorSize, std::string_view localPath, int64_t& bytesWritten,
                                      bool& skipFile, bool deleteOnFailure, SocketParams& params, LogBase& log);
    [[nodiscard]] bool uploadFromLocalFile(std::string_view remotePath, std::string_view localPath, _clsTls& tls,
                                           bool quiet, bool append, bool& peerReset, int& status, SocketParams& params,
                                           LogBase& log);
    [[nodiscard]] bool uploadFromMemory(std::string_view remotePath, ByteView data, _clsTls& tls, bool quiet,
                                        bool append, bool& peerReset, int& status, SocketParams& params, LogBase& log);
    [[nodiscard]] bool uploadFromDataSource(bool append, std::string_view remotePath, _vnDataSource& source,
                                            int64_t size, _clsTls& tls, bool quiet, bool& peerReset, int& status,
                                            SocketParams& params, LogBase& log);
    /// Consumes RestartNext; skips what the server already has of `source` (when given). -1 in remoteSize when the
    /// server gave no size.
    [[nodiscard]] bool setupResumeUpload(std::string_view remotePath, _vnDataSource* source, int64_t& remoteSize,
                                         SocketParams& params, LogBase& log);
    void resetPerformanceMonitors();

    // Listings (ftp2_listing.cpp)
    [[nodiscard]] bool fetchDirListing(std::string_view pattern, bool& allowMlsd, _clsTls& tls, bool quiet,
                                       std::string& text, bool textOnly, SocketParams& params, LogBase& log);
    [[nodiscard]] bool ensureDirListing(bool& allowMlsd, _clsTls& tls, bool quiet, SocketParams& params, LogBase& log);
    [[nodiscard]] bool fetchTextListing(std::string_view pattern, std::string& text, _clsTls& tls, bool quiet,
                                        SocketParams& params, LogBase& log);
    [[nodiscard]] bool nlstXml(std::string_view pattern, std::string& xml, _clsTls& tls, bool quiet,
                               SocketParams& params, LogBase& log);
    [[nodiscard]] bool remoteDirXml(std::string_view pattern, bool& allowMlsd, std::string& xml, _clsTls& tls,
                                    bool quiet, SocketParams& params, LogBase& log);
    /// Asks the server, with CWD and CWD back, whether an entry of unknown kind is a directory.
    bool isDirectoryAt(size_t index, SocketParams& params, LogBase& log);
    void setListPattern(std::string_view pattern);
    void forceListPattern(std::string_view pattern);
    const std::string& listPattern() const { return listPattern_; }
    void markListingStale() { listingValid_ = false; }
    bool listingValid() const { return listingValid_; }
    int listingFormatCode() const { return listingFormat_; }
    const std::vector<FtpListingEntry>& listing() const { return listing_; }
    const FtpListingEntry* entryAt(int64_t index) const;
    /// By the name index: an exact match first, then the lower-cased name; -1 when not known.
    int64_t findListingIndex(std::string_view name) const { return names_.find(name); }
    /// The first entry that is not a directory whose name matches exactly; -1 when none.
    int64_t findFileIndex(std::string_view name) const;

private:
    struct DataChannel;

    bool readReplyLines(bool quiet, FtpReply& reply, SocketParams& params, LogBase& log);
    bool lastWasIntermediate(SocketParams& params, LogBase& log);
    void releaseControl();
    std::optional<std::string> commandLine(std::string_view verb, std::string_view argument, LogBase& log) const;
    void appendSessionLog(std::string_view text);
    bool readUnformattedResponse(std::string& text, SocketParams& params, LogBase& log);

    bool connectControl(_clsTls& tls, std::string_view host, int port, bool tls13Off, SocketParams& params,
                        LogBase& log);
    bool sendUserPass(std::string_view user, std::string_view pass, std::string_view account, SocketParams& params,
                      LogBase& log);
    bool loginProxyMethod(int method, std::string_view proxyUser, std::string_view proxyPassword, SocketParams& params,
                          LogBase& log);
    bool afterLogin(SocketParams& params, LogBase& log);
    bool fitsCommandCharset(std::string_view text) const;
    void applyGreetingQuirks(LogBase& log);
    bool pbszProtP(bool quiet, bool& protect, SocketParams& params, LogBase& log);

    bool setupDataConnection(DataChannel& channel, _clsTls& tls, bool quiet, bool& skipFile, SocketParams& params,
                             LogBase& log);
    Ref<Socket2> setupPassiveDataSocket(_clsTls& tls, bool quiet, SocketParams& params, LogBase& log);
    Ref<Socket2> dataConnect(std::string_view host, int port, bool noRetry, _clsTls& tls, bool quiet,
                             SocketParams& params, LogBase& log);
    bool setupActiveDataSocket(_clsTls& tls, bool quiet, bool& refused521, bool& refused421, SocketParams& params,
                               LogBase& log);
    bool acceptDataConnection(DataChannel& channel, _clsTls& tls, bool quiet, SocketParams& params, LogBase& log);
    bool completeDataConnection(DataChannel& channel, _clsTls& tls, bool quiet, SocketParams& params, LogBase& log);
    bool readTransferReply(DataChannel& channel, bool quiet, SocketParams& params, LogBase& log);
    bool readRepliesAfterFailedDataConn(bool quiet, SocketParams& params, LogBase& log);
    bool convertDataConnToSsl(Socket2& data, _clsTls& tls, bool quiet, bool upload, SocketParams& params, LogBase& log);
    void closeDataQuickly(DataChannel& channel, LogBase& log);
    bool readFinalReply(DataChannel& channel, uint32_t waitMs, bool quiet, SocketParams& params, LogBase& log);
    bool readNoopReplies(uint32_t count, uint32_t waitMs, SocketParams& params, LogBase& log);
    bool sendKeepAliveNoop(SocketParams& params, LogBase& log);
    bool _sendOnSock_cb(SocketParams& params, LogBase& log);

    bool downloadToOutput2(std::string_view remotePath, _clsTls& tls, bool quiet, bool useMonitorSize,
                           _vnOutput& output, DataBuffer* memoryTarget, bool& skipFile, bool& retry,
                           SocketParams& params, LogBase& log);
    void parseIntermediateRetrReply(std::string_view reply, bool restarted, int64_t restPosition, bool useMonitorSize,
                                    SocketParams& params, LogBase& log, bool& knownEmpty,
                                    std::optional<uint64_t>& expected, bool& ignoreSize);
    bool receiveDownload(DataChannel& channel, _vnOutput& output, std::optional<uint64_t> expected, bool ignoreSize,
                         bool quiet, SocketParams& params, LogBase& log, bool& receiveFailed);
    bool sendUploadFileData(DataChannel& channel, _vnDataSource& source, int64_t size, bool quiet, bool& peerReset,
                            SocketParams& params, LogBase& log);

    bool fetchDirListing2(std::string_view command, std::string_view pattern, _clsTls& tls, bool quiet,
                          bool& mlsdRefused, std::string& text, bool textOnly, SocketParams& params, LogBase& log);
    void parseListingText(std::string_view text, bool mlsd, bool nlst, bool quiet, LogBase& log);
    void clearListing();

    Ref<Socket2> control_;
    Ref<Socket2> listener_;
    TlsSessionInfo tlsSession_;
    bool controlIsTls_ = false;
    bool modeZ_ = false;
    bool serverBinary_ = false;
    bool bsd44_ = false;
    bool hasMfmt_ = false;
    bool hasRestStream_ = false;
    bool ignoreByteCount_ = false;
    bool remainingCount_ = false;
    bool skipTypeAfterLogin_ = false;
    bool indirect_ = false;
    std::string indirectAddress_;
    int timeSetMethod_ = 0;
    int lastStatus_ = 0;
    int dataConnectionCount_ = 0;
    uint32_t noopsSent_ = 0;
    uint64_t lastNoopTick_ = 0;

    std::vector<FtpListingEntry> listing_;
    ListingNameIndex names_;
    std::string listPattern_ = "*";
    /// The pattern of the fetch under way, by which the LIST readers filter.
    std::string pendingPattern_ = "*";
    int listingFormat_ = 0;
    bool listingValid_ = false;
};

}  // namespace vantrel
