// SFtp: the object, its properties, connecting, logging in and starting SFTP.
#include "api/sftp/cls_sftp.h"

#include <cctype>

#include "api/ssh/cls_ssh.h"
#include "api/ssh/cls_ssh_key.h"
#include "api/text/cls_secure_string.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/sleep.h"
#include "crypto/keys/public_key.h"
#include "net/connection/socket2.h"
#include "net/ssh/ssh_channel.h"
#include "net/ssh/ssh_channel_stream.h"
#include "net/ssh/ssh_transport.h"

namespace vantrel {

namespace {

// The vendor extension by which one mainframe server makes itself known. Its name is not published; empty never
// matches.
constexpr std::string_view kCozExtensionName = "";

constexpr int kHighestVersion = 6;

int64_t parseSigned64(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) value = value * 10 + (text[at] - '0');
    return static_cast<int64_t>(negative ? 0 - value : value);
}

}  // namespace

SftpCall::SftpCall(ClsSFtp& sftp, std::string_view name, Header header) : MethodFrame(sftp, name, header) {
    if (const Ref<SshTransport> transport = sftp.session_.transport())
        log().LogData("SshVersion", transport->serverVersion());
    log().LogDataLong("SftpVersion", sftp.client_.version());
}

ClsSFtp::ClsSFtp() {
    put_TcpNoDelay(true);
}

ClsSFtp::~ClsSFtp() = default;

bool ClsSFtp::checkConnected(LogBase& log) {
    if (session_.transport()) return true;
    log.LogError("Must first connect to the SSH server.");
    return false;
}

bool ClsSFtp::checkReady(LogBase& log) {
    if (!checkConnected(log)) return false;
    if (!client_.link().channelUsable()) {
        log.LogError("Must first have an open SFTP channel (by calling InitializeSftp).");
        return false;
    }
    if (!initialized_) {
        log.LogError("The InitializeSftp method must first be called successfully.");
        log.LogError("If InitializeSftp was called, make sure it returns a success status.");
        return false;
    }
    return true;
}

bool ClsSFtp::serverHas(SftpServerHabit habit) const {
    return client_.serverHas(habit);
}

std::string ClsSFtp::serverVersion() const {
    const Ref<SshTransport> transport = session_.transport();
    return transport ? transport->serverVersion() : std::string();
}

bool ClsSFtp::Connect(Text hostname, int port) {
    SftpCall call(*this, "Connect_SFtp");
    ServerIdentifier.clear();
    LogBase& log = call.log();
    bool connected = connectWithRetry(nullptr, hostname, port, call.params, log);
    // Two servers fail now and then in their key exchange signature; a second try usually works.
    for (int retry = 0; !connected && retry < 3 && !call.params.aborted; ++retry) {
        if (!isPassingKexFault(get_LastErrorText())) break;
        sleepWithAbortCheck(500, call.progress(), log);
        connected = connectWithRetry(nullptr, hostname, port, call.params, log);
    }
    if (connected) ServerIdentifier = session_.serverIdentifier;
    return call.finish(connected);
}

bool ClsSFtp::ConnectThroughSsh(ClsSsh& ssh, Text hostname, int port) {
    SftpCall call(*this, "Connect_SFtp");
    return call.finish(connectWithRetry(&ssh, hostname, port, call.params, call.log()));
}

bool ClsSFtp::connectWithRetry(ClsSsh* carrier, Text hostname, int port, SocketParams& sp, LogBase& log) {
    cozServer_ = false;
    skipAttributes_ = false;
    if (port == 0) port = 22;
    log.LogData("hostname", hostname);
    log.LogDataLong("port", port);
    bool lostAfterIgnore = false;
    if (connectInner(carrier, hostname, port, lostAfterIgnore, sp, log)) return true;
    // A server that drops the connection on its first packet after compression was agreed gets one more try without.
    if (!EnableCompression || !lostAfterIgnore || sp.aborted) return false;
    EnableCompression = false;
    return connectInner(carrier, hostname, port, lostAfterIgnore, sp, log);
}

bool ClsSFtp::connectInner(ClsSsh* carrier, Text hostname, int port, bool& lostAfterIgnore, SocketParams& sp,
                           LogBase& log) {
    LogContextExitor context(log, "connectInner");
    lostAfterIgnore = false;
    if (carrier && log.verbose()) log.LogInfo("Connecting through SSH...");
    if (port == 21) {
        LogContextExitor warning(log, "warning");
        log.LogError("SFTP is a subsystem of SSH and requires connecting to an SSH server.");
        log.LogError("Connecting to an FTP server is incorrect.");
        log.LogError("The FTP protocol is unrelated to SSH.");
    }
    std::string host(hostname);
    if (host.starts_with("sftp://")) host.erase(0, 7);
    if (const size_t at = host.find("ftp://"); at != std::string::npos) host.erase(at, 6);

    disconnectTransport(log);
    initializeFailCode_ = 0;
    initializeFailReason_.clear();
    session_.disconnectCode = 0;
    session_.disconnectReason.clear();

    SshSettings& settings = session_.settings;
    settings.keepSessionLog = keepSessionLog_;
    settings.enableCompression = EnableCompression;
    settings.idleTimeoutMs = idleTimeoutMs_;
    settings.preferRsaHostKey = preferRsa_;
    settings.forceCipher = ForceCipher;
    settings.clientVersion = ClientIdentifier;
    settings.oldGexRequest = log.hasUncommonOption("KEX_DH_GEX_REQUEST_OLD");

    // An Ssh object that is not connected leaves the connection direct.
    const Ref<SshTransport> carrierTransport = carrier ? carrier->getSshTransport() : nullptr;
    const uint32_t carrierWaitMs = idleTimeoutMs_ == 0 ? kSixHoursMs : idleTimeoutMs_;
    const Ref<SshTransport> transport =
        connectSshSession(session_, carrierTransport, host, port, carrierWaitMs, *this, sp, log);
    if (!transport) return false;

    EnableCompression = transport->settings.enableCompression;
    preferRsa_ = transport->settings.preferRsaHostKey;
    if (!transport->isConnected(log)) {
        lostAfterIgnore = true;
        log.LogError("Lost connection after sending IGNORE.");
        disconnectTransport(log);
        return false;
    }
    return true;
}

void ClsSFtp::disconnectTransport(LogBase& log) {
    if (session_.transport()) {
        ProgressMonitor progress;
        SocketParams sp(progress);
        session_.disconnect(sp, log);
    }
    client_.link().detach();
    initialized_ = false;
}

void ClsSFtp::linkFailed(const SftpReadEnd& end, SocketParams& sp, LogBase& log) {
    const Ref<SshTransport> transport = session_.transport();
    if (!transport) {
        log.LogError("No SSH connection...");
    } else if (end.disconnect || sp.connectionClosed || sp.fatalError) {
        if (end.disconnect)
            log.LogInfo("Received SSH disconnect.");
        else
            log.LogError("Socket connection lost, channel closed.");
        sp.connectionClosed = true;
        session_.dropIfLost(sp, log, false);
        if (end.disconnect) {
            log.LogDataLong("disconnectCode", session_.disconnectCode);
            log.LogData("disconnectReason", session_.disconnectReason);
        }
        client_.link().detach();
        initialized_ = false;
    } else if (sp.aborted) {
        log.LogError("SSH read aborted by app.");
    } else if (sp.timedOut) {
        log.LogError("SSH read timed out (IdleTimeoutMs).");
    } else if (!end.eof && !end.close && !end.channelGone && !end.malformed) {
        log.LogError("SSH read failed...");
    }
}

void ClsSFtp::abortDisconnect(SocketParams& sp, LogBase& log) {
    if (!sp.aborted && !sp.progress.isAborted(log)) return;
    if (!session_.transport()) return;
    log.LogError("The upload was aborted by an application callback.");
    log.LogInfo("disconnecting..");
    log.LogInfo("The application must reconnect and re-authenticate after aborting.");
    disconnectTransport(log);
}

void ClsSFtp::Disconnect() {
    MethodFrame call(*this, "Disconnect");
    disconnectTransport(call.log());
}

bool ClsSFtp::SendIgnore() {
    SftpCall call(*this, "SendIgnore");
    const Ref<SshTransport> transport = session_.transport();
    if (!transport) {
        call.log().LogError("Must first connect to the SSH server.");
        session_.authFailReason = ssh_auth_fail::kTransport;
        return call.finish(false);
    }
    return call.finish(transport->sendIgnore({}, call.params, call.log()));
}

// The session has logged a lost connection already; here only the SFTP channel goes with it.
void ClsSFtp::afterAuth(bool success) {
    if (success || session_.transport()) return;
    client_.link().detach();
    initialized_ = false;
}

bool ClsSFtp::AuthenticatePw(Text login, Text password) {
    const XBurnAfterUsing secret(password);
    SftpCall call(*this, "AuthenticatePw");
    session_.userAuthBanner.clear();
    // The session logs the login (verbose only) in its own context, and never the password.
    const bool success = session_.authenticatePw(login, secret.getUtf8(), call.params, call.log());
    afterAuth(success);
    return call.finish(success);
}

bool ClsSFtp::AuthenticateSecPw(ClsSecureString& login, ClsSecureString& password) {
    const XBurnAfterUsing user = login.getSecStr();
    const XBurnAfterUsing secret = password.getSecStr();
    return AuthenticatePw(user.getUtf8(), secret.getUtf8());
}

bool ClsSFtp::authenticateWithKey(SftpCall& call, Text login, const std::string* password, ClsSshKey& key) {
    session_.userAuthBanner.clear();
    if (password) session_.passwordChangeRequested = false;
    if (!session_.transport()) {
        call.log().LogError("Must first connect to the SSH server.");
        session_.authFailReason = ssh_auth_fail::kTransport;
        return call.finish(false);
    }
    _vnPublicKey copy;
    if (!key.copyToKey(copy, call.log())) {
        session_.authFailReason = ssh_auth_fail::kKeyUnusable;
        return call.finish(false);
    }
    // A key alone logs the login always; a key with a password only in a verbose log.
    if (!password || call.log().verbose()) call.log().LogData("login", login);
    const bool success = password ? session_.authenticatePwPk(login, *password, copy, call.params, call.log())
                                  : session_.authenticatePk(login, copy, call.params, call.log());
    afterAuth(success);
    return call.finish(success);
}

bool ClsSFtp::AuthenticatePk(Text login, ClsSshKey& key) {
    SftpCall call(*this, "AuthenticatePk");
    return authenticateWithKey(call, login, nullptr, key);
}

bool ClsSFtp::AuthenticatePwPk(Text login, Text password, ClsSshKey& key) {
    const XBurnAfterUsing secret(password);
    SftpCall call(*this, "AuthenticatePwPk");
    return authenticateWithKey(call, login, &secret.getUtf8(), key);
}

bool ClsSFtp::AuthenticateSecPwPk(ClsSecureString& login, ClsSecureString& password, ClsSshKey& key) {
    const XBurnAfterUsing user = login.getSecStr();
    const XBurnAfterUsing secret = password.getSecStr();
    return AuthenticatePwPk(user.getUtf8(), secret.getUtf8(), key);
}

// Here the login is complete exactly when the server said USERAUTH_SUCCESS, whichever step that came in.
void ClsSFtp::takeKeyboardLogin() {
    const Ref<SshTransport> transport = session_.transport();
    if (transport && transport->isAuthenticated()) session_.setAuthenticated(true);
}

bool ClsSFtp::StartKeyboardAuth(Text login, std::string& xml) {
    SftpCall call(*this, "StartKeyboardAuth");
    const bool success = session_.startKeyboardAuth(login, xml, call.params, call.log());
    takeKeyboardLogin();
    afterAuth(success);
    return call.finish(success);
}

bool ClsSFtp::ContinueKeyboardAuth(Text response, std::string& xml) {
    const XBurnAfterUsing secret(response);
    SftpCall call(*this, "ContinueKeyboardAuth");
    xml.clear();
    const bool success = session_.continueKeyboardAuth(secret.getUtf8(), xml, call.params, call.log());
    takeKeyboardLogin();
    afterAuth(success);
    return call.finish(success);
}

bool ClsSFtp::InitializeSftp() {
    SftpCall call(*this, "InitializeSftp");
    LogBase& log = call.log();
    bool eofReceived = false;
    bool success = initSftp(call.params, eofReceived, log);
    // A server that ended the channel instead of answering may speak only the other version range: try it once,
    // when the connection is still there.
    if (!success && eofReceived && checkConnected(log)) {
        ForceV3 = !ForceV3;
        success = initSftp(call.params, eofReceived, log);
        if (!success) ForceV3 = !ForceV3;
    }
    return call.finish(success);
}

bool ClsSFtp::initSftp(SocketParams& sp, bool& eofReceived, LogBase& log) {
    LogContextExitor context(log, "initSftp");
    eofReceived = false;
    const Ref<SshTransport> transport = session_.transport();
    if (!transport) {
        log.LogError("Must first connect to the SSH server.");
        return false;
    }
    log.LogData("sshServerVersion", transport->serverVersion());
    if (!session_.isAuthenticated()) {
        log.LogError(
            "Not yet authenticated.  Call AuthenticatePw or AuthenticatePk prior to calling "
            "InitialilzeSftp.  Make sure the authenticate method returns a success status.");
        return false;
    }
    if (initialized_ && client_.link().channel())
        return log.fail("InitializeSftp was already called once for this connection.");
    initialized_ = false;

    maxPacketSize_ = packetSizeForServer(transport->serverVersion(), maxPacketSize_, log);
    // The start of the subsystem is always logged in full.
    const ScopedVerbosity verbose(log, true);

    if (!openSubsystemChannel(*transport, sp, log)) return false;
    // A failed version exchange drops the connection and the link's channel, but the channel's record stays readable.
    const std::shared_ptr<SshChannelStream> channel = client_.link().channel();
    const uint32_t highest = highestVersionToOffer(*transport, log);
    log.LogDataLong("highestAcceptableSftpProtocolVersion", highest);
    if (!client_.sendInit(highest, sp, log)) return false;
    SftpVersionReply version;
    initialized_ = client_.readVersion(version, eofReceived, sp, log);
    if (initialized_) takeExtensions(version, log);
    // What the server wrote to its error stream meanwhile is only logged.
    if (const DataBuffer text = channel->takeErrorText(); !text.empty())
        log.LogDataMax("extendedDataReceived", text.text(), 4096);
    return initialized_;
}

bool ClsSFtp::openSubsystemChannel(SshTransport& transport, SocketParams& sp, LogBase& log) {
    SshReadParams rp;
    setReadWaits(rp, idleTimeoutMs_);
    rp.stderrToStdout = false;
    const SubsystemChannelRequest request{"sftp", ChannelOwner::sftp, channelInitialWindow_, maxPacketSize_};
    using Step = SubsystemStart::Step;
    SubsystemStart start;
    std::shared_ptr<SshChannelStream> stream = openSubsystemStream(transport, request, rp, sp, log, start);
    // A refused subsystem leaves the channel open, and the link on it.
    if (stream) {
        client_.link().attach(std::move(stream));
        client_.link().idleTimeoutMs = idleTimeoutMs_;
    }
    if (start.reached == Step::started) return true;
    if (start.reached == Step::channelGone) return false;
    if (start.reached == Step::openFailed) {
        initializeFailCode_ = start.open.reasonCode;
        initializeFailReason_ = start.open.description;
    }
    SftpReadEnd end;
    end.disconnect = start.disconnected;
    linkFailed(end, sp, log);
    return false;
}

uint32_t ClsSFtp::highestVersionToOffer(const SshTransport& transport, LogBase& log) const {
    if (ForceV3) {
        log.LogInfo("Using SFTP v3 because of ForceV3 property.");
        return 3;
    }
    if (takesOnlyVersion3(transport.serverVersion())) {
        log.LogInfo("Using SFTP v3 for VShell, mod_sftp, and Maverick servers...");
        return 3;
    }
    return kHighestVersion;
}

void ClsSFtp::takeExtensions(const SftpVersionReply& reply, LogBase& log) {
    for (const SftpExtension& extension : reply.extensions) {
        if (!kCozExtensionName.empty() && extension.name.find(kCozExtensionName) != std::string::npos) {
            log.LogInfo("The server is detected as a Co:Z SFTP server.");
            cozServer_ = skipAttributes_ = true;
        } else {
            skipAttributes_ =
                serverHas(SftpServerHabit::AttributesSkippedAtStart) || log.hasUncommonOption("NoFetchFileAttributes");
        }
        log.LogData("extensionName", extension.name);
        if (!extension.data) break;
        log.LogData("extensionData", *extension.data);
        if (equalsIgnoreCase(extension.name, "filename-charset")) FilenameCharset = *extension.data;
    }
    if (reply.end == SftpExtensionsEnd::BadName) log.LogError("Unable to parse extension name.");
    if (reply.end == SftpExtensionsEnd::EmptyName) log.LogError("Extension name is empty.");
}

void ClsSFtp::ClearCache() {
    MethodFrame call(*this, "ClearCache");
    cache_.clear();
    cacheIndex_ = 0;
}

void ClsSFtp::ClearSessionLog() {
    MethodFrame call(*this, "ClearSessionLog");
    session_.clearSessionLog();
}

bool ClsSFtp::Eof(Text handle) {
    MethodFrame call(*this, "Eof");
    call.log().LogData("handle", handle);
    const SftpLastRead* record = findHandle(handle);
    if (!record) {
        call.log().LogError("Handle is invalid.");
        return true;
    }
    return record->eof;
}

bool ClsSFtp::LastReadFailed(Text handle) {
    const SftpLastRead* record = findHandle(handle);
    return record ? record->lastReadFailed : true;
}

int ClsSFtp::LastReadNumBytes(Text handle) {
    const SftpLastRead* record = findHandle(handle);
    return record ? static_cast<int>(static_cast<uint32_t>(record->lastReadCount)) : 0;
}

bool ClsSFtp::Add64(Text a, Text b, std::string& out) {
    const uint64_t sum = static_cast<uint64_t>(parseSigned64(a)) + static_cast<uint64_t>(parseSigned64(b));
    out += std::to_string(static_cast<int64_t>(sum));
    return true;
}

SftpLastRead* ClsSFtp::findHandle(Text handle) {
    const auto found = handles_.find(std::string(handle));
    return found == handles_.end() ? nullptr : &found->second;
}

void ClsSFtp::put_HostKeyAlg(Text value) {
    std::string upper(value);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    preferRsa_ = upper.find("RSA") != std::string::npos;
    if (const Ref<SshTransport> transport = session_.transport()) transport->settings.preferRsaHostKey = preferRsa_;
}

std::string ClsSFtp::get_HostKeyFingerprint() {
    const Ref<SshTransport> transport = session_.transport();
    return transport ? transport->hostKeyFingerprint() : std::string();
}

void ClsSFtp::put_IdleTimeoutMs(int ms) {
    idleTimeoutMs_ = static_cast<uint32_t>(std::max(ms, 0));
    client_.link().idleTimeoutMs = idleTimeoutMs_;
    if (const Ref<SshTransport> transport = session_.transport()) {
        transport->setIdleTimeoutMs(idleTimeoutMs_);
        transport->settings.readTimeoutMs = idleTimeoutMs_;
    }
}

bool ClsSFtp::get_IsConnected() {
    // The liveness test reads "NoMsgPeek" from the log's options.
    LogNull log;
    log.setUncommonOptions(get_UncommonOptions());
    return session_.isConnected(log);
}

void ClsSFtp::put_KeepSessionLog(bool on) {
    keepSessionLog_ = on;
    if (const Ref<SshTransport> transport = session_.transport()) transport->settings.keepSessionLog = on;
}

void ClsSFtp::put_MaxPacketSize(int size) {
    if (initialized_) return;
    maxPacketSize_ = static_cast<uint32_t>(std::max(size, 256));
}

void ClsSFtp::put_UploadChunkSize(int size) {
    if (size >= 1 && size <= 999'999) uploadChunkSize_ = static_cast<uint32_t>(size);
}

std::string ClsSFtp::get_SyncedFiles() {
    const size_t first = syncedFiles_.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = syncedFiles_.find_last_not_of(" \t\r\n");
    return syncedFiles_.substr(first, last - first + 1);
}

void ClsSFtp::put_SoSndBuf(int size) {
    MethodFrame call(*this, "SoSndBuf");
    _clsTcp::put_SoSndBuf(size);
    session_.applySoSndBuf(size, call.log());
}

void ClsSFtp::put_SoRcvBuf(int size) {
    MethodFrame call(*this, "SoRcvBuf");
    _clsTcp::put_SoRcvBuf(size);
    session_.applySoRcvBuf(size, call.log());
}

void ClsSFtp::put_TcpNoDelay(bool on) {
    _clsTcp::put_TcpNoDelay(on);
    session_.applyTcpNoDelay(on);
}

}  // namespace vantrel
