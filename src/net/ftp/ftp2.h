// The FTP and FTPS client engine (RFC 959, RFC 2428, RFC 4217): the settings and state of one session, its control
// channel, data connections, transfers and the cached listing.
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

/// The settings of a session that the Ftp2 properties read and write.
struct FtpSettings {
    std::string Hostname;
    int Port = 21;
    bool Ssl = false;
    bool AuthTls = false;
    bool AuthSsl = false;
    std::string Username = "anonymous";
    std::string Account;
    bool Passive = true;
    bool PassiveUseHostAddr = false;
    bool UseEpsv = false;
    bool AllowMlsd = true;
    bool PreferNlst = false;
    bool AutoFeat = true;
    bool AutoSyst = true;
    bool AutoOptsUtf8 = true;
    bool AutoSetUseEpsv = true;
    bool AutoXcrc = false;
    bool AutoFix = true;
    bool KeepSessionLog = false;
    bool RestartNext = false;
    bool LargeFileMeasures = false;
    int IdleTimeoutMs = 60000;
    int ReadTimeout = 60;
    int ActivePortRangeStart = 0;
    int ActivePortRangeEnd = 0;
    int CrlfMode = 0;
    std::string CommandCharset = "ansi";
    std::string DirListingCharset = "ansi";
    std::string DataProtection = "control";
    std::string ListPattern = "*";
    std::string ForcePortIpAddress;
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
    vnSecureString proxyPassword;

    // What the session learned.
    std::string greeting;
    _tsStringBuffer lastReply;
    _tsStringBuffer sessionLog;
    bool connectVerified = false;
    bool loginVerified = false;
    bool hasModeZ = false;
    bool partialTransfer = false;
    TransferCounters downloadCounters;
    TransferCounters uploadCounters;

    // Connection and login (ftp2_connect.cpp)
    [[nodiscard]] bool ftpConnect(_clsTls& tls, SocketParams& params, LogBase& log);
    [[nodiscard]] bool Login(SocketParams& params, LogBase& log);
    [[nodiscard]] bool authTls(_clsTls& tls, bool afterLogin, SocketParams& params, LogBase& log);
    [[nodiscard]] bool clearControlChannel(SocketParams& params, LogBase& log);
    void Disconnect(bool sendQuit, SocketParams& params, LogBase& log);
    bool isConnected(LogBase& log);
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

    // Single commands (ftp2_commands.cpp)
    [[nodiscard]] bool changeWorkingDirectory(std::string_view path, bool quiet, SocketParams& params, LogBase& log);
    [[nodiscard]] bool pwd(bool quiet, std::string& path, SocketParams& params, LogBase& log);
    [[nodiscard]] bool createRemoteDir(std::string_view path, bool quiet, SocketParams& params, LogBase& log);
    [[nodiscard]] bool pathCommand(std::string_view verb, std::string_view path, bool quiet, SocketParams& params,
                                   LogBase& log);
    [[nodiscard]] bool renameRemoteFile(std::string_view from, std::string_view to, SocketParams& params,
                                        LogBase& log);
    [[nodiscard]] bool setTransferMode(bool binary, bool quiet, SocketParams& params, LogBase& log);
    [[nodiscard]] bool setModeZ(SocketParams& params, LogBase& log);
    [[nodiscard]] bool feat(bool quiet, std::string& text, SocketParams& params, LogBase& log);
    [[nodiscard]] bool syst(bool quiet, std::string& text, SocketParams& params, LogBase& log);
    [[nodiscard]] bool optsUtf8(SocketParams& params, LogBase& log);
    /// -1 when the server gives no size.
    int64_t getRemoteFileSize(std::string_view path, bool quiet, SocketParams& params, LogBase& log);
    [[nodiscard]] bool getLastModifiedTime(std::string_view path, VantrelSysTime& utc, SocketParams& params,
                                           LogBase& log);
    [[nodiscard]] bool setLastModifiedTime(std::string_view path, const VantrelSysTime& utc, SocketParams& params,
                                           LogBase& log);
    void recordFeatures(std::string_view featReply, LogBase& log);
    bool binaryWanted = true;

    // Data connections and transfers (ftp2_data.cpp, ftp2_transfers.cpp)
    [[nodiscard]] bool downloadToOutput(std::string_view remotePath, _vnOutput& output, uint64_t restartAt,
                                        _clsTls& tls, SocketParams& params, LogBase& log);
    [[nodiscard]] bool downloadToFile(std::string_view remotePath, std::string_view localPath, bool resume,
                                      _clsTls& tls, SocketParams& params, LogBase& log);
    [[nodiscard]] bool uploadFromSource(std::string_view verb, std::string_view remotePath, _vnDataSource& source,
                                        _clsTls& tls, SocketParams& params, LogBase& log);
    [[nodiscard]] bool uploadFromFile(std::string_view localPath, std::string_view remotePath, bool append,
                                      bool resume, _clsTls& tls, SocketParams& params, LogBase& log);

    // Listings (ftp2_listing.cpp)
    /// Fetches the listing of the current directory for `pattern`, unless the cache holds it.
    [[nodiscard]] bool fetchListing(std::string_view pattern, _clsTls& tls, SocketParams& params, LogBase& log);
    [[nodiscard]] bool fetchNameList(std::string_view pattern, std::vector<std::string>& names, _clsTls& tls,
                                     SocketParams& params, LogBase& log);
    void clearDirCache();
    const std::vector<FtpListingEntry>& listing() const { return listing_; }
    const std::string& listingText() const { return listingText_; }
    /// The entry of that name (an exact match first, then one in any case), or null.
    const vnFileInfo* findListingEntry(std::string_view name) const;
    const vnFileInfo* entryAt(int index) const;

private:
    struct DataChannel;

    bool readReplyLines(bool quiet, FtpReply& reply, SocketParams& params, LogBase& log);
    bool lastWasIntermediate(SocketParams& params, LogBase& log);
    bool controlLost(LogBase& log);
    void releaseControl();
    std::optional<std::string> commandLine(std::string_view verb, std::string_view argument, LogBase& log) const;
    void appendSessionLog(std::string_view text);

    bool connectControl(_clsTls& tls, SocketParams& params, LogBase& log);
    bool sendUserPass(std::string_view user, LogBase& log, SocketParams& params);
    bool afterLogin(SocketParams& params, LogBase& log);
    bool pbszProtP(bool quiet, bool& protect, SocketParams& params, LogBase& log);

    Ref<Socket2> setupPassiveDataSocket(_clsTls& tls, bool quiet, SocketParams& params, LogBase& log);
    Ref<Socket2> dataConnect(std::string_view host, int port, _clsTls& tls, bool quiet, SocketParams& params,
                             LogBase& log);
    bool setupActiveDataSocket(_clsTls& tls, bool quiet, SocketParams& params, LogBase& log);
    Ref<Socket2> acceptDataConnection(_clsTls& tls, bool quiet, SocketParams& params, LogBase& log);
    bool openDataChannel(DataChannel& channel, _clsTls& tls, bool quiet, SocketParams& params, LogBase& log);
    bool startTransfer(DataChannel& channel, std::string_view verb, std::string_view argument, bool upload,
                       _clsTls& tls, bool quiet, SocketParams& params, LogBase& log);
    bool finishTransfer(DataChannel& channel, bool dataComplete, bool quiet, SocketParams& params, LogBase& log);
    bool convertDataConnToSsl(Socket2& data, _clsTls& tls, bool quiet, SocketParams& params, LogBase& log);
    bool receiveData(DataChannel& channel, _vnOutput& output, SocketParams& params, LogBase& log);
    bool sendData(DataChannel& channel, _vnDataSource& source, SocketParams& params, LogBase& log);
    bool receiveListing(std::string_view verb, std::string_view argument, DataBuffer& text, _clsTls& tls,
                        SocketParams& params, LogBase& log);
    std::string dataHostAddress() const;

    Ref<Socket2> control_;
    Ref<Socket2> listener_;
    TlsSessionInfo tlsSession_;
    bool controlIsTls_ = false;
    bool pbszSent_ = false;
    char protectionLevel_ = ' ';
    bool pbszBeforeLogin_ = true;
    bool modeZ_ = false;
    bool serverBinary_ = false;
    bool typeKnown_ = false;
    bool epsvSwitched_ = false;
    bool pasvSwitched_ = false;
    bool hasMlsd_ = false;
    bool hasMdtm_ = true;
    bool hasMfmt_ = false;
    bool hasSize_ = true;
    bool hasRestStream_ = false;
    bool useEpsvChosen_ = false;
    int lastStatus_ = 0;
    int dataConnectionCount_ = 0;

    std::vector<FtpListingEntry> listing_;
    std::string listingText_;
    std::string listingKey_;
    bool listingValid_ = false;
};

}  // namespace vantrel
