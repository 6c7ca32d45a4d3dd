// The SMTP client engine: one connection, kept open between messages, with its greeting, extensions, logon and
// transactions (RFC 5321, RFC 3207 STARTTLS, RFC 4954 AUTH, RFC 2920 pipelining, RFC 3461 DSN).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/secure_holders.h"
#include "net/auth/sspi.h"
#include "net/connection/socket2.h"

namespace vantrel {

class _clsTls;
class _vnPublicKey;
class SmtpSend;
class SshTransport;

/// One complete reply of the server.
struct SmtpResponse {
    int status = 0;
    std::string command;             ///< what it answers, for the log
    std::vector<std::string> lines;  ///< as received, each with its line end

    /// The lines joined as received.
    std::string text() const;
    /// The text of the last line after its code.
    std::string_view lastLineText() const;
};
using SmtpReplies = std::vector<SmtpResponse>;

/// A 2xx reply code.
constexpr bool isSuccess(int code) {
    return code >= 200 && code < 300;
}

/// What the EHLO reply offered.
struct SmtpExtensions {
    bool eightBitMime = false;
    bool chunking = false;
    bool pipelining = false;
    bool enhancedStatusCodes = false;
    bool smtpUtf8 = false;
    bool startTls = false;
};

/// The AUTH mechanisms of the EHLO reply, which a configured method may force.
struct SmtpMechanisms {
    bool cramMd5 = false;
    bool anonymous = false;
    bool plain = false;
    bool login = false;
    bool digestMd5 = false;
    bool gssapi = false;
    bool kerberosV4 = false;
    bool ntlm = false;
    bool msn = false;
    bool xoauth2 = false;

    bool any() const;
};

/// Whether a value may stand in a command line: a CR, LF or NUL would end the line and start another command.
bool isSafeCommandValue(std::string_view value);

/// Used under the owner's lock; one instance holds at most one connection.
class SmtpConnImpl final : public PackageExchange3 {
public:
    SmtpConnImpl() = default;
    SmtpConnImpl(const SmtpConnImpl&) = delete;
    /// Says QUIT to a live connection, waiting 5 s at most.
    ~SmtpConnImpl() override;

    // Connecting (smtp_conn.cpp).
    [[nodiscard]] bool smtpConnect(_clsTls& tls, SocketParams& params, LogBase& log);
    [[nodiscard]] bool smtpSocketConnect(_clsTls& tls, SocketParams& params, LogBase& log);
    [[nodiscard]] bool smtpGreeting(SmtpReplies& replies, SocketParams& params, LogBase& log);
    [[nodiscard]] bool ehloCommand(bool helo, SmtpReplies& replies, int& status, SocketParams& params, LogBase& log);
    [[nodiscard]] bool startTLS(_clsTls& tls, bool ehloSent, SmtpReplies& replies, bool& rejected, SocketParams& params,
                                LogBase& log);
    [[nodiscard]] bool autoStartTls(_clsTls& tls, SocketParams& params, LogBase& log);
    bool connectionIsReady(SmtpReplies& replies, SocketParams& params, LogBase& log);
    [[nodiscard]] bool smtpRset(SocketParams& params, LogBase& log);
    [[nodiscard]] bool smtpNoop(SocketParams& params, LogBase& log);
    [[nodiscard]] bool smtpRawCommand(std::string_view command, std::string_view charset, bool base64,
                                      std::string& reply, SocketParams& params, LogBase& log);
    bool smtpQuit(LogBase& log);
    /// Forgets the session; used on every failure that drops the connection.
    void closeSmtpConnection();
    /// The same from the owner's clean-up: never a QUIT.
    void closeWithoutQuit() { closeSmtpConnection(); }

    // SSH tunnels (ssh_tunnels.cpp): the SMTP connection then runs in a channel of the tunnel.
    [[nodiscard]] bool sshOpenTunnel(std::string_view sshHost, int sshPort, _clsTls& settings, SocketParams& params,
                                     LogBase& log);
    [[nodiscard]] bool sshAuthenticatePw(std::string_view login, std::string_view password, SocketParams& params,
                                         LogBase& log);
    [[nodiscard]] bool sshAuthenticatePk(std::string_view login, const _vnPublicKey& key, SocketParams& params,
                                         LogBase& log);
    bool sshCloseTunnel(SocketParams& params, LogBase& log);
    /// The tunnel's transport; null without one.
    Ref<SshTransport> getSshTransport() const;
    /// Later connections run in new channels of this transport.
    void useSshTransport(Ref<SshTransport> transport);
    bool hasSshTunnel() const { return connection_ && connection_->hasTunnel(); }

    bool isConnected(LogBase& log) const { return connection_ && connection_->isSock2Connected(log); }
    Socket2* connection() const { return connection_.get(); }
    void applySoSndBuf(uint32_t size);
    void applySoRcvBuf(uint32_t size);

    // Commands and replies (smtp_commands.cpp).
    [[nodiscard]] bool sendCmdToSmtp(std::string_view command, bool hideCredentials, SocketParams& params,
                                     LogBase& log);
    std::optional<SmtpResponse> readSmtpResponse(std::string_view command, SocketParams& params, LogBase& log);
    /// Reads the reply to `command` into `replies`; its code, or nullopt when none came.
    std::optional<int> readReply(std::string_view command, SmtpReplies& replies, SocketParams& params, LogBase& log);
    /// Sends a command that holds no secret, then readReply.
    std::optional<int> commandReply(std::string_view command, SmtpReplies& replies, SocketParams& params, LogBase& log);
    [[nodiscard]] bool smtpSendGet2(SmtpReplies& replies, std::string_view command, int expected, SocketParams& params,
                                    LogBase& log);
    [[nodiscard]] bool expectCommandResponseString(SmtpReplies& replies, std::string_view command, int expected,
                                                   std::string& text, int& code, SocketParams& params, LogBase& log);
    void logSentMail(ByteView stuffedData) const;
    void resetFailReason() { failReason = "Success"; }
    /// "Success" after success; after failure "Success" becomes "Failed" and any other reason stays.
    void finishFailReason(bool success);

    // Logging on (smtp_auth.cpp).
    [[nodiscard]] bool smtpAuthenticate(SmtpReplies& replies, SocketParams& params, LogBase& log);
    [[nodiscard]] bool smtpConnectAndAuthenticate(bool connectOnly, _clsTls& tls, SocketParams& params, LogBase& log);
    std::optional<DataBuffer> exchangePackage(ByteView outbound, LogBase& log) override;
    bool sendFinal(ByteView outbound, LogBase& log) override;

    // The mail transaction (smtp_send.cpp).
    [[nodiscard]] bool sendSmtpEmail(SmtpSend& send, SocketParams& params, LogBase& log);

    // Settings, written by the owner.
    std::string failReason = "Success";
    std::string sentMailLogPath;
    bool implicitTls = false;
    bool startTlsRequired = false;
    bool startTlsIfPossible = true;
    std::string host = "localhost";
    int port = 25;
    bool autoReset = false;
    std::string userName;
    XString oauth2Token = secureText();
    vnSecureString password;
    std::string loginDomain;
    bool allOrNone = false;
    std::string authMethod;
    uint32_t readTimeoutMs = 30000;
    uint32_t sendChunkLimit = 32767;
    std::string dsnEnvid;
    std::string dsnNotify;
    std::string dsnRet;
    std::string heloHostname;

    // State, read by the owner.
    bool authenticated = false;
    std::string sessionLog;
    int lastStatus = 0;
    std::string lastStatusText;
    bool dsnOffered = false;
    SmtpExtensions extensions;
    SmtpMechanisms mechanisms;

private:
    static XString secureText() {
        XString text;
        text.setSecureX();
        return text;
    }

    // smtp_conn.cpp
    void clearStatus();
    std::string ehloLine(bool helo) const;
    void parseEhloLine(std::string_view line, LogBase& log);
    bool ehloWithHeloFallback(SmtpReplies& replies, SocketParams& params, LogBase& log);
    bool connectAndGreet(_clsTls& tls, SmtpReplies& replies, SocketParams& params, LogBase& log);
    bool credentialsChanged() const;

    // smtp_auth.cpp
    bool authenticateInner(SmtpReplies& replies, SocketParams& params, LogBase& log);
    /// Upper-cases the configured method and leaves only its flag; false for a name that is no mechanism here.
    [[nodiscard]] bool forceMechanisms(std::string& method, LogBase& log);
    /// False, with the fail reason "NoCredentials" and `missing` logged, when either is empty.
    bool hasCredentials(std::string_view user, std::string_view secret, std::string_view missing, LogBase& log);
    /// Reads the reply that ends a mechanism's exchange: 2xx is success, anything else "AuthFailure".
    bool readAuthOutcome(std::string_view command, SmtpReplies& replies, SocketParams& params, LogBase& log);
    /// `command` with the message in base64 as its initial response, then the outcome. The message is wiped.
    bool authInitialResponse(std::string_view command, std::string& message, SmtpReplies& replies, SocketParams& params,
                             LogBase& log);
    bool authLogin(std::string_view user, std::string_view password, SmtpReplies& replies, SocketParams& params,
                   LogBase& log);
    bool authPlain(std::string_view user, std::string_view password, SmtpReplies& replies, SocketParams& params,
                   LogBase& log);
    bool authCramMd5(std::string_view user, std::string_view password, SmtpReplies& replies, SocketParams& params,
                     LogBase& log);
    bool authXoauth2(std::string_view user, std::string_view token, SmtpReplies& replies, SocketParams& params,
                     LogBase& log);
    bool authNtlm(std::string_view domain, std::string_view user, std::string_view password, bool& packageMissing,
                  SmtpReplies& replies, SocketParams& params, LogBase& log);
    bool authMsn(bool& packageMissing, LogBase& log);
    bool ownNtlmExchange(std::string_view domain, std::string_view user, std::string_view password,
                         SmtpReplies& replies, SocketParams& params, LogBase& log);

    // smtp_send.cpp
    std::string mailFromLine(std::string_view reversePath, LogBase& log);
    bool sendMailFrom(std::string_view reversePath, SocketParams& params, LogBase& log);
    std::optional<std::string> rcptLine(std::string& recipient, LogBase& log) const;
    bool readRcptTo(SmtpSend& send, size_t index, std::string_view line, SocketParams& params, LogBase& log);
    bool sendWithPipelining(SmtpSend& send, SocketParams& params, LogBase& log);
    bool sendNonPipelining(SmtpSend& send, SocketParams& params, LogBase& log);
    bool sendMessageData(SmtpSend& send, SocketParams& params, LogBase& log);
    bool finishData(bool dataSent, SocketParams& params, LogBase& log);
    bool rsetAfterRefusal(SocketParams& params, LogBase& log);

    Ref<Socket2> connection_;
    _clsTls* tls_ = nullptr;  ///< the owner's settings of the last connect, for a STARTTLS that AUTH asks for
    uint64_t lastUseTick_ = 0;
    std::string effectiveAuthMethod_;
    bool heloInUse_ = false;
    /// The connection belongs in an SSH tunnel: without one it fails rather than going out directly.
    bool viaSsh_ = false;

    // What the connection was opened or logged on with.
    std::string connectedHost_;
    int connectedPort_ = 25;
    bool connectedImplicitTls_ = false;
    bool connectedStartTls_ = false;
    std::string connectedUser_;
    vnSecureString connectedPassword_;
    XString connectedToken_ = secureText();
    std::string connectedDomain_;

    // The reply being read.
    int currentStatus_ = 0;
    std::string currentLine_;
};

}  // namespace vantrel
