// The POP3 client engine (RFC 1939, RFC 2449 CAPA, RFC 2595 STLS, RFC 5034 AUTH): one session at a time, with the
// caches of its listings and the messages it marked for deletion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "crypto/secure_holders.h"
#include "net/connection/socket2.h"

namespace vantrel {

class _clsTls;
class _vnPublicKey;
class Certificate;
class SshTransport;
class SystemCerts;

class Pop3 {
public:
    Pop3() = default;
    Pop3(const Pop3&) = delete;
    /// Closes without QUIT, so the server keeps what was marked.
    ~Pop3();

    // Commands and replies (pop3.cpp).
    [[nodiscard]] bool sendCommand(std::string_view command, std::string_view display, SocketParams& params,
                                   LogBase& log);
    [[nodiscard]] bool getOneLineResponse(std::string& reply, bool checkStatus, SocketParams& params, LogBase& log);
    [[nodiscard]] bool getMultiLineResponse(std::string& reply, bool statusLineFirst, SocketParams& params,
                                            LogBase& log);
    /// The body may hold at most `maxBytes` before its final line.
    [[nodiscard]] bool getRetrResponse(std::string& statusLine, DataBuffer& body, size_t maxBytes, SocketParams& params,
                                       LogBase& log);
    [[nodiscard]] bool cmdOneLineResponse(std::string_view command, std::string& reply, SocketParams& params,
                                          LogBase& log);
    [[nodiscard]] bool cmdMultiLineResponse(std::string_view command, std::string& reply, bool statusLineFirst,
                                            SocketParams& params, LogBase& log);
    [[nodiscard]] bool cmdRetrResponse(std::string_view command, std::string& statusLine, DataBuffer& body,
                                       size_t maxBytes, SocketParams& params, LogBase& log);

    // The transaction state (pop3.cpp).
    [[nodiscard]] bool stat(int& count, uint32_t& size, SocketParams& params, LogBase& log);
    int getMailboxCount(SocketParams& params, LogBase& log);
    uint32_t getMailboxSize(SocketParams& params, LogBase& log);
    [[nodiscard]] bool listAll(SocketParams& params, LogBase& log);
    [[nodiscard]] bool listOne(int msgNum, SocketParams& params, LogBase& log);
    void parseListAllResponse(std::string_view reply, LogBase& log);
    [[nodiscard]] bool pop3_getAllUidls(bool& unsupported, std::string* listText, SocketParams& params, LogBase& log);
    [[nodiscard]] bool uidlOne(int msgNum, SocketParams& params, LogBase& log);
    int getMsgSizeWithList(int msgNum, SocketParams& params, LogBase& log);
    int msgNumByUidlFetching(std::string_view uidl, bool& fetched, SocketParams& params, LogBase& log);
    /// The number of the message with that UIDL, from this session's listing or else a new UIDL listing; below 1
    /// when it cannot be found.
    int msgNumByUidl(std::string_view uidl, SocketParams& params, LogBase& log);
    [[nodiscard]] bool markForDelete(int msgNum, SocketParams& params, LogBase& log);
    [[nodiscard]] bool retrOrTop(int msgNum, bool headerOnly, int bodyLines, DataBuffer& body, SocketParams& params,
                                 LogBase& log);
    [[nodiscard]] bool fetchMime(int msgNum, DataBuffer& mime, SocketParams& params, LogBase& log);
    [[nodiscard]] bool noop(SocketParams& params, LogBase& log);
    [[nodiscard]] bool rset(SocketParams& params, LogBase& log);
    [[nodiscard]] bool sendRawCommand(std::string_view command, std::string_view charset, std::string& reply,
                                      SocketParams& params, LogBase& log);

    // Look-ups in what the listings left; they send nothing (pop3_lookups.cpp).
    int getMsgSizeByNum(int msgNum) const;
    uint32_t getTotalSizeOfRange(int first, int last, int maxSize) const;
    bool getUidlByMsgNum(int msgNum, std::string& uidl) const;
    int lookupMsgNumByUidl(std::string_view uidl) const;

    // Connecting and logging on (pop3_session.cpp).
    [[nodiscard]] bool ensureTransactionState(_clsTls& tls, SocketParams& params, LogBase& log);
    [[nodiscard]] bool pop3OpenConnection(_clsTls& tls, SocketParams& params, LogBase& log);
    [[nodiscard]] bool pop3Authenticate(std::string& lastReply, SocketParams& params, LogBase& log);
    [[nodiscard]] bool capa(std::string& reply, SocketParams& params, LogBase& log);
    [[nodiscard]] bool stls(_clsTls& tls, SocketParams& params, LogBase& log);
    bool quitAndClose(SocketParams& params, LogBase& log);
    bool closePopConnection(ProgressMonitor* progress, LogBase& log);
    /// Closes a live connection without logging and without QUIT.
    bool closeQuietly();

    // SSH tunnels (ssh_tunnels.cpp): a tunnel outlives every close of the POP3 connection.
    void useSshTransport(Ref<SshTransport> transport);
    [[nodiscard]] bool sshAuthenticatePw(std::string_view login, std::string_view password, SocketParams& params,
                                         LogBase& log);
    [[nodiscard]] bool sshAuthenticatePk(std::string_view login, const _vnPublicKey& key, SocketParams& params,
                                         LogBase& log);
    bool sshCloseTunnel(SocketParams& params, LogBase& log);
    bool hasSshTunnel() const { return connection_ && connection_->hasTunnel(); }

    // Accessors.
    bool inTransactionState() const { return inTransaction_; }
    bool hasDeleteMarks() const { return !deleteMarks_.empty(); }
    bool needStat() const { return !statLoaded_; }
    bool needList() const { return !sizesLoaded_; }
    bool needUidls() const { return !uidlMapLoaded_ && !uidlUnsupported_; }
    bool uidlUnsupported() const { return uidlUnsupported_; }
    int getSessionId() const { return inTransaction_ ? sessionId_ : 0; }
    bool isConnected(LogBase& log) const { return connection_ && connection_->isSock2Connected(log); }
    Socket2* connection() const { return connection_.get(); }
    const std::string& hostname() const { return hostname_; }
    void setHostname(std::string_view name);
    const std::string& username() const { return username_; }
    void setUsername(std::string_view name);
    void setPassword(std::string_view text) { password_.setSecString(text); }
    XBurnAfterUsing getPassword() const { return password_.getSecString(); }
    Ref<Certificate> getServerCert(SystemCerts* repository, LogBase& log) const;
    bool isServerCertVerified() const { return connection_ && connection_->isServerCertVerified(); }
    void applySoSndBuf(uint32_t size);
    void applySoRcvBuf(uint32_t size);
    void setSteps(int step) { commandStep = replyStep = step; }

    // Settings, written by the owner.
    XString accessToken = secureToken();
    bool explicitTls = false;
    bool apopAllowed = false;
    int port = 110;
    bool ntlm = false;
    bool implicitTls = false;
    uint32_t readTimeoutMs = 30000;
    uint32_t connectTimeoutMs = 30000;
    int commandStep = 0;
    int replyStep = 0;
    /// A copy of every block that crossed the wire goes here when set, the password left out.
    std::string trafficLogPath;

    std::string sessionLog;
    std::string greeting;

private:
    static XString secureToken() {
        XString text;
        text.setSecureX();
        return text;
    }

    bool getResponse(std::string_view match, std::string& reply, bool checkStatus, bool statusLineFirst,
                     SocketParams& params, LogBase& log);
    /// Reads and reports the first line of a reply; a failed read drops the session.
    bool readStatusLine(std::string& line, SocketParams& params, LogBase& log);
    bool consumeStep(int step, std::string_view reply, SocketParams& params, LogBase& log);
    void logTraffic(std::string_view direction, ByteView bytes);
    bool pop3Login(std::string& lastReply, SocketParams& params, LogBase& log);
    bool popXoauth2(std::string& lastReply, bool twoSteps, SocketParams& params, LogBase& log);
    bool pop3AuthNtlm(SocketParams& params, LogBase& log);
    /// Sends a command that carries a secret: the transcript file gets `placeholder` in its place.
    bool sendSecret(std::string_view command, std::string_view display, std::string_view placeholder,
                    SocketParams& params, LogBase& log);
    /// After a failed or timed-out read the late reply would answer the next command: the session ends here.
    void dropAfterFailedRead(SocketParams& params, LogBase& log);
    void forgetSession();
    void storeUidl(int msgNum, std::string_view uidl);

    Ref<Socket2> connection_;
    int sessionId_ = 0;
    bool inTransaction_ = false;
    bool reconnectNeeded_ = false;
    /// The connection belongs in an SSH tunnel: without one it fails rather than going out directly.
    bool viaSsh_ = false;
    std::optional<std::unordered_map<std::string, int>> uidlMap_;
    std::vector<std::string> uidlsByNumber_;
    std::vector<int> deleteMarkOrder_;
    std::unordered_set<int> deleteMarks_;
    std::vector<int> sizes_;
    int statCount_ = 0;
    uint32_t statSize_ = 0;
    bool uidlUnsupported_ = false;
    bool uidlMapLoaded_ = false;
    bool sizesLoaded_ = false;
    bool statLoaded_ = false;
    std::string hostname_;
    std::string username_;
    vnSecureString password_;
    std::string lastTrafficDirection_;
    bool trafficPaused_ = false;
};

}  // namespace vantrel
