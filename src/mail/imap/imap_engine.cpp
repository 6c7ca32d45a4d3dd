// Connecting, the tag counter, sending, and reading responses with their literals.
#include "mail/imap/imap_engine.h"

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "mail/imap/imap_reader.h"
#include "mail/imap/imap_values.h"
#include "net/socket/socket_params.h"
#include "net/ssh/ssh_socket_tunnel.h"
#include "net/ssh/ssh_transport.h"
#include "net/tls/cls_tls.h"

namespace vantrel {
namespace {

constexpr size_t kMaxSessionLog = 25'000'000;
constexpr size_t kKeptSessionLog = 20'000'000;

bool sessionLogNeedsNewline(const std::string& text) {
    return text.empty() || text.back() != '\n';
}

struct SendFailureText {
    std::string_view word;
    std::string_view text;
};

constexpr SendFailureText kSendFailures[] = {
    {"SELECT", "Failed to send SELECT/EXAMINE command"},
    {"EXAMINE", "Failed to send SELECT/EXAMINE command"},
    {"LIST", "Failed to send LIST/LSUB command"},
    {"LSUB", "Failed to send LIST/LSUB command"},
    {"SEARCH", "Failed to send SEARCH/SORT command"},
    {"SORT", "Failed to send SEARCH/SORT command"},
    {"THREAD", "Failed to send SEARCH/SORT command"},
    {"STATUS", "Failed to send STATUS command"},
    {"CREATE", "Failed to send CREATE command"},
    {"DELETE", "Failed to send DELETE command"},
    {"SUBSCRIBE", "Failed to send SUBSCRIBE command"},
    {"UNSUBSCRIBE", "Failed to send UNSUBSCRIBE command"},
    {"RENAME", "Failed to send RENAME command"},
    {"FETCH", "Failed to send FETCH command"},
    {"COPY", "Failed to send COPY command"},
    {"MOVE", "Failed to send MOVE command"},
    {"STORE", "Failed to send STORE command"},
};

/// The error that names a command that could not be sent; a raw command has none of its own.
std::string_view sendFailureText(std::string_view word) {
    if (word == "RAW") return {};
    for (const SendFailureText& row : kSendFailures) {
        if (row.word == word) return row.text;
    }
    return "Failed to send command";
}

}  // namespace

std::string imapQuoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

bool isSafeImapArgument(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

_vnImap::~_vnImap() {
    dropConnection();
}

// ---- Session log

void _vnImap::capSessionLog() {
    if (sessionLog.size() > kMaxSessionLog) sessionLog.erase(0, sessionLog.size() - kKeptSessionLog);
}

void _vnImap::sessionLogSection(std::string_view heading, std::string_view text) {
    if (!keepSessionLog) return;
    if (sessionLogNeedsNewline(sessionLog)) sessionLog += "\r\n";
    sessionLog += heading;
    sessionLog += text;
    capSessionLog();
}

void _vnImap::sessionLogRequest(std::string_view text) {
    sessionLogSection("----IMAP REQUEST----\r\n", text);
}

void _vnImap::sessionLogResponseMarker() {
    sessionLogSection("----IMAP RESPONSE----\r\n", {});
}

void _vnImap::sessionLogInfo(std::string_view text) {
    sessionLogSection("----INFO----\r\n", text);
}

void _vnImap::sessionLogError(std::string_view text) {
    sessionLogSection("----ERROR----\r\n", text);
}

void _vnImap::sessionLogAppend(std::string_view text) {
    if (!keepSessionLog) return;
    sessionLog += text;
    capSessionLog();
}

// ---- Settings

void _vnImap::put_ReadTimeout(int seconds) {
    readTimeoutMs = seconds <= 0 ? 0 : static_cast<uint32_t>(seconds) * 1000;
    if (connection_) connection_->idleTimeoutMs = readTimeoutMs;
}

void _vnImap::put_SendBufferSize(int size) {
    if (size <= 0) {
        sendBufferSize = 65535;
    } else if (size > 3'000'000) {
        sendBufferSize = 3'000'000;
    } else if (size < 300) {
        sendBufferSize = 300;
    } else {
        sendBufferSize = size;
    }
}

void _vnImap::applySoRcvBuf(int size, LogBase& log) {
    if (connection_ && size != 0) connection_->getUnderlyingSocket().setSoRcvBuf(size, log);
}

void _vnImap::applySoSndBuf(int size, LogBase& log) {
    if (connection_ && size != 0) connection_->getUnderlyingSocket().setSoSndBuf(size, log);
}

// ---- Connection

bool _vnImap::requireConnection(LogBase& log) const {
    if (connection_) return true;
    return log.fail("No connection to IMAP server.");
}

bool _vnImap::isConnected(LogBase& log) const {
    return connection_ && connection_->isSock2Connected(log);
}

Ref<Certificate> _vnImap::getServerCert(SystemCerts* repository, LogBase& log) const {
    return connection_ ? connection_->getRemoteServerCerts(repository, log) : nullptr;
}

bool _vnImap::isServerCertVerified() const {
    return connection_ && connection_->isServerCertVerified();
}

void _vnImap::closeQuietly() {
    if (!connection_) return;
    ProgressMonitor quiet;
    connection_->sockCloseQuick(false, readTimeoutMs, quiet);
}

void _vnImap::dropConnection() {
    if (!connection_) return;
    LogNull log;
    ProgressMonitor quiet;
    CloseOptions options;
    options.maxWaitMs = readTimeoutMs;
    connection_->sockClose(options, quiet, log);
    connection_ = nullptr;
}

void _vnImap::disconnect(LogBase& log, SocketParams& params) {
    numMessages = 0;
    idling = false;
    if (!connection_) return;
    sessionLogInfo("Disconnecting...");
    CloseOptions options;
    options.maxWaitMs = readTimeoutMs;
    if (!connection_->hasTunnel()) {
        log.LogInfo("Closing the non-SSH tunneled IMAP connection.");
        connection_->sockClose(options, params.progress, log);
        connection_ = nullptr;
        return;
    }
    if (log.verbose()) log.LogInfo("Closing the SSH channel, if it exists.");
    (void)vantrel::sshCloseChannel(*connection_, params, log);
    if (!connection_->hasTunnel()) {
        log.LogError("Lost SSH tunnel when closing the channel.");
        connection_->sockClose(options, params.progress, log);
        connection_ = nullptr;
    }
}

void _vnImap::disconnectIfConnected(SocketParams& params) {
    sessionLogInfo("Disconnecting if already connected.");
    LogNull quiet;
    disconnect(quiet, params);
}

bool _vnImap::useSshTransport(Ref<SshTransport> transport) {
    if (!transport) return false;
    dropConnection();
    connection_ = makeRef<Socket2>();
    vantrel::setSshTransport(*connection_, std::move(transport));
    return true;
}

void _vnImap::adoptConnection(Ref<Socket2> connection) {
    dropConnection();
    connection_ = std::move(connection);
    numMessages = 0;
    idling = false;
}

bool _vnImap::sshOpenTunnel(std::string_view host, int port, _clsTcp& settings, SocketParams& params, LogBase& log) {
    dropConnection();
    connection_ = makeRef<Socket2>();
    return vantrel::sshTunnel(*connection_, host, port, settings, params, log);
}

bool _vnImap::sshAuthenticatePw(std::string_view login, std::string_view password, SocketParams& params, LogBase& log) {
    return connection_ && vantrel::sshAuthenticatePw(*connection_, login, password, params, log);
}

bool _vnImap::sshAuthenticatePk(std::string_view login, const _vnPublicKey& key, SocketParams& params, LogBase& log) {
    return connection_ && vantrel::sshAuthenticatePk(*connection_, login, key, params, log);
}

bool _vnImap::sshCloseTunnel(LogBase& log, SocketParams& params) {
    if (!connection_) {
        if (log.verbose()) log.LogInfo("No IMAP socket connection exists (no SSH tunnel to be closed).");
        return true;
    }
    return vantrel::sshCloseTunnel(*connection_, params, log);
}

bool _vnImap::connectToImapServer(std::string_view host, int port, std::string& greeting, _clsTls& tls,
                                  SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "connectToImapServer");
    params.initFlags();
    numMessages = 0;
    idling = false;
    if (port == 0) port = 143;
    log.LogData("hostname", host);
    log.LogDataLong("port", port);
    sessionLogInfo("Connecting to IMAP server at " + std::string(host) + ":" + std::to_string(port));
    disconnect(log, params);
    if (!connection_) connection_ = makeRef<Socket2>();
    if (!connection_->socket2Connect(host, port, ssl, tls, readTimeoutMs, params, log)) {
        if (!connection_->hasTunnel()) connection_ = nullptr;
        sessionLogError("Connect Failed.");
        log.LogDataLong("failReason", 0);
        return false;
    }
    connectedHost_ = host;
    connection_->getUnderlyingSocket().setSessionOptions(tls.chosenRcvBuf(), tls.chosenSndBuf(), log);
    sessionLogResponseMarker();
    connection_->logConnectionType(log);

    if (!getImapResponseLine(greeting, readTimeoutMs, params, log)) {
        log.LogError("Failed to get greeting.");
        sessionLogError("Connect Failed (3)");
        return false;
    }
    reportReceived(greeting, params, log);
    if (!startTls) return true;

    ImapResultSet results;
    if (!runCommand("STARTTLS", "STARTTLS", results, params, log)) return false;
    std::string joined;
    results.appendAllLines(joined);
    log.LogDataTrimmed("startTlsResponse", joined);
    // A refused STARTTLS must not leave a clear-text session that a login would then use.
    if (!results.isOK(true, log)) {
        log.LogError("The server refused STARTTLS.");
        closeQuietly();
        connection_ = nullptr;
        return false;
    }
    connection_->discardClearReadAhead("STARTTLS", log);
    log.LogData("SslProtocol", tls.get_SslProtocol());
    if (!connection_->convertToTls(host, tls, readTimeoutMs, params, log)) {
        closeQuietly();
        connection_ = nullptr;
        return false;
    }
    return true;
}

// ---- Commands and responses

std::string _vnImap::getNextTag() {
    for (int i = 3; i >= 0; --i) {
        if (tag_[i] != 'z') {
            ++tag_[i];
            break;
        }
        tag_[i] = 'a';
        if (i == 0) {
            // The whole counter wrapped: it starts again at "aaaa".
            break;
        }
    }
    return std::string(tag_, 4);
}

bool _vnImap::sendCommand(std::string_view text, SocketParams& params, LogBase& log) {
    if (!requireConnection(log)) return false;
    if (!connection_->sendBytes2(asBytes(text), readTimeoutMs, params, log)) {
        sessionLogError("Failed to send to IMAP server.");
        closeQuietly();
        return false;
    }
    return true;
}

void _vnImap::reportSent(std::string_view shown, SocketParams& params, LogBase& log) {
    params.progress.progressInfo("ImapCmdSent", shown);
    if (log.verbose()) log.LogDataTrimmed("ImapCmdSent", shown);
}

void _vnImap::reportReceived(std::string_view line, SocketParams& params, LogBase& log) {
    sessionLogAppend(line);
    params.progress.progressInfo("ImapCmdResp", line);
    if (log.verbose()) log.LogDataTrimmed("ImapCmdResp", line);
}

bool _vnImap::getImapResponseLine(std::string& line, uint32_t timeoutMs, SocketParams& params, LogBase& log,
                                  bool timeoutKeepsConnection, size_t maxSize) {
    line.clear();
    if (!requireConnection(log)) return false;
    const ImapReadOutcome got =
        readImapLine(*connection_, connection_->getReadAheadBuffer(), params, timeoutMs, line, log, maxSize);
    if (!got.ok && !(got.timedOut && timeoutKeepsConnection)) {
        params.logSocketResults("getImapResponseLine", log);
        sessionLogError("Failed to get command response on socket");
        closeQuietly();
    }
    return got.ok;
}

bool _vnImap::readResponse(std::string& entry, SocketParams& params, LogBase& log, ImapAnswerBudget* budget,
                           std::vector<ImapLiteral>* literals) {
    entry.clear();
    std::vector<ImapLiteral> found;
    if (!requireConnection(log)) return false;
    const auto heard = [&](std::string_view piece, bool literal) {
        if (literal) {
            sessionLogAppend(piece);
        } else {
            reportReceived(piece, params, log);
        }
    };
    ImapAnswerBudget own;
    const ImapReadOutcome got = readImapResponse(*connection_, connection_->getReadAheadBuffer(), params, readTimeoutMs,
                                                 entry, found, budget ? *budget : own, heard, log);
    if (literals) *literals = std::move(found);
    if (!got.ok) {
        params.logSocketResults("readResponse", log);
        sessionLogError("Failed to get command response on socket");
        closeQuietly();
    }
    return got.ok;
}

bool _vnImap::getCompleteResponse(std::string_view tag, ImapResultSet& results, SocketParams& params, LogBase& log,
                                  ImapAnswerBudget* budget) {
    LogContextExitor context(log, "getCompleteResponse");
    const std::string tagSpace = std::string(tag) + " ";
    sessionLogResponseMarker();
    std::string entry;
    std::vector<ImapLiteral> literals;
    ImapAnswerBudget own;
    if (!budget) budget = &own;
    for (;;) {
        if (params.progress.abortCheck(log) || log.abortRequested()) {
            log.LogError("Aborted when getting response lines from IMAP server.");
            sessionLogError("Aborted when getting response lines from IMAP server.");
            disconnect(log, params);
            return false;
        }
        if (!readResponse(entry, params, log, budget, &literals)) {
            if (params.aborted || log.abortRequested()) {
                log.LogError("Aborted when getting response lines from IMAP server.");
                sessionLogError("Aborted when getting response lines from IMAP server.");
                disconnect(log, params);
                return false;
            }
            if (!(params.hasOnlyTimeout() && !params.reportTimeouts)) {
                log.LogError("Failed to get next response line from IMAP server.");
                sessionLogError("Failed to get next response line from IMAP server.");
            }
            return false;
        }
        const bool done = tag == "+" ? entry.starts_with("+") : entry.starts_with(tagSpace);
        results.addResponse(std::move(entry), std::move(literals));
        entry = {};
        literals = {};
        if (done) return true;
    }
}

bool _vnImap::runCommand(std::string_view word, std::string_view text, ImapResultSet& results, SocketParams& params,
                         LogBase& log, std::string_view shown) {
    const std::string tag = getNextTag();
    results.setTag(tag);
    results.setCommand(word);
    std::string line = tag + " " + std::string(text);
    lastCommand = shown.empty() ? line : tag + " " + std::string(shown);
    sessionLogRequest(lastCommand + "\r\n");
    line += "\r\n";
    if (!sendCommand(line, params, log)) {
        if (const std::string_view failure = sendFailureText(word); !failure.empty()) {
            log.LogError(failure);
            log.LogDataTrimmed("ImapCommand", lastCommand);
        }
        return false;
    }
    reportSent(lastCommand, params, log);
    return getCompleteResponse(tag, results, params, log);
}

}  // namespace vantrel
