// The IMAP client engine (RFC 3501): one connection, the tag counter, the session log, and the commands with the
// reader that collects their responses, literals included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_buffer.h"
#include "mail/imap/imap_reader.h"
#include "mail/imap/imap_result_set.h"
#include "net/auth/sspi.h"
#include "net/connection/socket2.h"

namespace vantrel {

class _clsTls;
class _vnPublicKey;
class Certificate;
class SshTransport;
class SystemCerts;
struct ImapMsgSummary;

/// What a FETCH of message text gave back.
struct ImapFetched {
    DataBuffer mime;
    ImapFlags flags;
    std::string internalDate;
    std::string fetchText;  ///< the responses without their literal data
    bool ok = false;        ///< the tagged completion said OK
};

class _vnImap final : public PackageExchange3 {
public:
    _vnImap() = default;
    _vnImap(const _vnImap&) = delete;
    ~_vnImap() override;

    // Connection (imap_engine.cpp).
    [[nodiscard]] bool connectToImapServer(std::string_view host, int port, std::string& greeting, _clsTls& tls,
                                           SocketParams& params, LogBase& log);
    void disconnect(LogBase& log, SocketParams& params);
    void disconnectIfConnected(SocketParams& params);
    void dropConnection();
    void closeQuietly();
    bool isConnected(LogBase& log) const;
    Ref<Certificate> getServerCert(SystemCerts* repository, LogBase& log) const;
    bool isServerCertVerified() const;
    bool useSshTransport(Ref<SshTransport> transport);
    /// Takes over a connection that is already open and greeted, in place of Connect.
    void adoptConnection(Ref<Socket2> connection);
    [[nodiscard]] bool sshOpenTunnel(std::string_view host, int port, _clsTcp& settings, SocketParams& params,
                                     LogBase& log);
    [[nodiscard]] bool sshAuthenticatePw(std::string_view login, std::string_view password, SocketParams& params,
                                         LogBase& log);
    [[nodiscard]] bool sshAuthenticatePk(std::string_view login, const _vnPublicKey& key, SocketParams& params,
                                         LogBase& log);
    bool sshCloseTunnel(LogBase& log, SocketParams& params);
    void applySoRcvBuf(int size, LogBase& log);
    void applySoSndBuf(int size, LogBase& log);

    // Commands and responses (imap_engine.cpp).
    std::string getNextTag();
    [[nodiscard]] bool sendCommand(std::string_view text, SocketParams& params, LogBase& log);
    /// A failed read closes the connection, a timeout included: the late answer would be taken for the next
    /// command's. Only the short waits of idling, where a timeout just means "nothing more yet", keep it open.
    [[nodiscard]] bool getImapResponseLine(std::string& line, uint32_t timeoutMs, SocketParams& params, LogBase& log,
                                           bool timeoutKeepsConnection = false, size_t maxSize = kMaxImapLineSize);
    /// One response: a line, and for each literal it announces, the literal's bytes and the line that follows. It is
    /// counted against the budget of its command, or alone against one of its own, as it arrives; one that overdraws
    /// it fails and closes the connection.
    [[nodiscard]] bool readResponse(std::string& entry, SocketParams& params, LogBase& log,
                                    ImapAnswerBudget* budget = nullptr, std::vector<ImapLiteral>* literals = nullptr);
    /// Reads up to the tagged completion of `tag`; with tag "+" up to a continuation request. The responses are
    /// charged to `budget` when one is given, which a command whose answer comes in parts shares among them.
    [[nodiscard]] bool getCompleteResponse(std::string_view tag, ImapResultSet& results, SocketParams& params,
                                           LogBase& log, ImapAnswerBudget* budget = nullptr);
    /// Sends one tagged command and reads its answer. `shown` replaces the text in the session log and LastCommand.
    [[nodiscard]] bool runCommand(std::string_view word, std::string_view text, ImapResultSet& results,
                                  SocketParams& params, LogBase& log, std::string_view shown = {});

    // Command builders (imap_commands.cpp).
    [[nodiscard]] bool sendSimpleCommand(std::string_view word, ImapResultSet& results, SocketParams& params,
                                         LogBase& log);
    [[nodiscard]] bool sendRawCommand(std::string_view text, ImapResultSet& results, SocketParams& params,
                                      LogBase& log);
    /// `shown`, when given, stands for the bytes in LastCommand and the session log.
    [[nodiscard]] bool sendRawCommandBytes(ByteView bytes, ImapResultSet& results, SocketParams& params, LogBase& log,
                                           std::string_view shown = {});
    [[nodiscard]] bool searchOrSort(bool uid, std::string_view command, std::string_view charset,
                                    std::string_view sortOrAlgorithm, std::string_view criteria, ImapResultSet& results,
                                    SocketParams& params, LogBase& log);
    [[nodiscard]] bool sendListCommand(bool subscribed, std::string_view reference, std::string_view pattern,
                                       ImapResultSet& results, SocketParams& params, LogBase& log);
    [[nodiscard]] bool sendSelectCommand(std::string_view mailbox, bool examine, ImapResultSet& results,
                                         bool& gotResponse, SocketParams& params, LogBase& log);
    [[nodiscard]] bool mailboxCommand(std::string_view word, std::string_view mailbox, ImapResultSet& results,
                                      SocketParams& params, LogBase& log);
    [[nodiscard]] bool renameMailbox(std::string_view from, std::string_view to, ImapResultSet& results,
                                     SocketParams& params, LogBase& log);
    [[nodiscard]] bool fetchMultipleSummaries(std::string_view set, bool uid, std::string_view items,
                                              ImapResultSet& results, SocketParams& params, LogBase& log);
    [[nodiscard]] bool fetchMsgSummary(uint32_t id, bool uid, std::string_view items, ImapMsgSummary& summary,
                                       SocketParams& params, LogBase& log);
    enum class SummaryFetch { exchangeFailed, notOk, notFound, found };
    /// Fetches the items of one message into `results`, and takes its summary from the answer for that message:
    /// servers add FETCH responses of their own for others. The callers say what each outcome means.
    SummaryFetch fetchOneSummary(uint32_t id, bool uid, std::string_view items, ImapResultSet& results,
                                 ImapMsgSummary& summary, SocketParams& params, LogBase& log);
    [[nodiscard]] bool copyOrMove(std::string_view word, std::string_view set, bool uid, std::string_view mailbox,
                                  ImapResultSet& results, SocketParams& params, LogBase& log);
    [[nodiscard]] bool storeFlag(std::string_view set, bool uid, bool add, std::string_view flag,
                                 ImapResultSet& results, SocketParams& params, LogBase& log);
    [[nodiscard]] bool storeFlags(std::string_view set, bool uid, bool add, std::string_view flags,
                                  ImapResultSet& results, SocketParams& params, LogBase& log);
    [[nodiscard]] bool appendMime(std::string_view mailbox, std::string_view mime, std::string_view date, bool seen,
                                  bool deleted, bool flagged, bool answered, bool draft, ImapResultSet& results,
                                  SocketParams& params, LogBase& log);
    [[nodiscard]] bool idleCheck(int waitMs, std::string& xml, SocketParams& params, LogBase& log);

    // FETCH of message text (imap_fetch.cpp).
    [[nodiscard]] bool fetchComplete(uint32_t id, bool uid, ImapMsgSummary* summary, ImapFetched& out,
                                     SocketParams& params, LogBase& log);
    [[nodiscard]] bool fetchAttachment(uint32_t id, bool uid, std::string_view part, ImapFetched& out,
                                       SocketParams& params, LogBase& log);

    // Logging on and off (imap_auth.cpp). Passwords are wiped after use.
    [[nodiscard]] bool loginImap(std::string_view user, XString& password, ImapResultSet& results, SocketParams& params,
                                 LogBase& log);
    [[nodiscard]] bool authenticatePlain(std::string_view authzId, std::string_view user, XString& password,
                                         ImapResultSet& results, SocketParams& params, LogBase& log);
    [[nodiscard]] bool authenticateCramMd5(std::string_view user, XString& password, std::string& response,
                                           SocketParams& params, LogBase& log);
    [[nodiscard]] bool authenticateDigestMd5(std::string_view user, XString& password, std::string& response,
                                             SocketParams& params, LogBase& log);
    [[nodiscard]] bool xoauth2Imap(std::string_view user, XString& token, ImapResultSet& results, SocketParams& params,
                                   LogBase& log);
    [[nodiscard]] bool authenticateNTLM(std::string_view user, XString& password, std::string_view domain,
                                        std::string& response, SocketParams& params, LogBase& log);
    [[nodiscard]] bool authenticateNtlmSspi(std::string_view user, XString& password, std::string_view domain,
                                            std::string& response, bool& packageMissing, SocketParams& params,
                                            LogBase& log);
    std::optional<DataBuffer> exchangePackage(ByteView outbound, LogBase& log) override;
    bool sendFinal(ByteView outbound, LogBase& log) override;
    [[nodiscard]] bool logout(std::string& line, SocketParams& params, LogBase& log);

    // Session log.
    void sessionLogRequest(std::string_view text);
    void sessionLogResponseMarker();
    void sessionLogInfo(std::string_view text);
    void sessionLogError(std::string_view text);
    void sessionLogAppend(std::string_view text);

    // Settings and state.
    void put_ReadTimeout(int seconds);
    int get_ReadTimeout() const { return static_cast<int>(readTimeoutMs / 1000); }
    void put_PeekMode(bool on) { peekMode = examined || on; }
    void put_SendBufferSize(int size);
    bool useBodyPeek() const { return peekMode || examined; }
    bool hasConnection() const { return static_cast<bool>(connection_); }

    bool idling = false;
    bool keepSessionLog = false;
    std::string sessionLog;
    std::string lastCommand;
    std::string lastIntermediateResponse;
    std::string lastAppendedMime;
    std::string idleTag;
    uint32_t numMessages = 0;
    bool ssl = false;
    bool startTls = false;
    bool examined = false;
    bool peekMode = false;
    std::string lastNtlmResponse;
    bool autoDownloadAttachments = true;
    int sendBufferSize = 32767;
    uint32_t readTimeoutMs = 60000;
    /// Host-name suffixes of servers that need a NOOP pipelined after an APPEND's message.
    std::vector<std::string> appendNoopHosts;

private:
    bool requireConnection(LogBase& log) const;
    bool sendSecretLine(std::string_view line, SocketParams& params, LogBase& log);
    enum class AuthStart { answered, notSent, unanswered };
    /// Sends "tag AUTHENTICATE mechanism" and reads the server's first answer into `line`, untagged lines into
    /// `untagged`. Where it fails the password is wiped, and a failed send also closes the connection.
    AuthStart beginAuthenticate(std::string_view tag, std::string_view mechanism, bool shown, XString& password,
                                std::string& line, std::string& untagged, SocketParams& params, LogBase& log);
    bool readFetchResponses(std::string_view items, uint32_t id, bool uid, ImapResultSet& results, SocketParams& params,
                            LogBase& log);
    void reportSent(std::string_view shown, SocketParams& params, LogBase& log);
    void reportReceived(std::string_view line, SocketParams& params, LogBase& log);
    void capSessionLog();
    /// A heading on a line of its own, then the text.
    void sessionLogSection(std::string_view heading, std::string_view text);

    Ref<Socket2> connection_;
    SocketParams* exchangeParams_ = nullptr;  ///< during an SSPI logon
    std::string connectedHost_;
    char tag_[4] = {'a', 'a', 'a', 'a'};
};

/// The XML element of one untagged line that arrived during IDLE, or false when it cannot be converted.
bool idleLineToXml(std::string_view line, std::string& xml);

/// An IMAP quoted string: the text between double quotes, with backslashes and double quotes escaped.
std::string imapQuoted(std::string_view text);
/// Whether a command argument is free of CR, LF and NUL.
bool isSafeImapArgument(std::string_view text);

}  // namespace vantrel
