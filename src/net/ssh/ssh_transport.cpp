#include "net/ssh/ssh_transport.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "crypto/keys/ssh_message.h"
#include "net/connection/socket2.h"
#include "net/socket/data_log.h"
#include "net/ssh/ssh_compression.h"
#include "net/ssh/ssh_kex.h"
#include "net/ssh/ssh_message_numbers.h"
#include "net/ssh/ssh_packet_protection.h"
#include "platform/clock.h"
#include "platform/entropy.h"

namespace vantrel {
namespace {

/// Lines before the server's identification, all together.
constexpr size_t kMaxPreVersionBytes = 1024 * 1024;
constexpr size_t kMaxVersionLine = 255;
constexpr size_t kLoggedPreVersionLines = 10;
constexpr size_t kReadBlock = 65536;
constexpr uint32_t kMinRemainderWaitMs = 5000;
constexpr uint32_t kMinSendWaitMs = 3000;

uint32_t sendLimit(uint32_t idleMs) {
    if (idleMs == kNoWaitMs) return 0;
    return idleMs == 0 ? 0 : std::max(idleMs, kMinSendWaitMs);
}

bool isKexMessage(unsigned type) {
    return (type >= ssh_msg::kDisconnect && type <= ssh_msg::kDebug) || ssh_msg::isKeyExchangeMessage(type);
}

}  // namespace

SshTransport::SshTransport()
    : kex_(std::make_unique<SshKexState>()),
      incoming_(std::make_unique<SshPacketProtection>()),
      outgoing_(std::make_unique<SshPacketProtection>()),
      compression_(std::make_unique<SshCompression>()),
      lastSendTickMs_(tickCountMs()) {}

SshTransport::~SshTransport() {
    if (carrier_) {
        ProgressMonitor none;
        carrier_->sockCloseQuick(false, 0, none);
    }
}

void SshTransport::resetConnectionState() {
    kex_ = std::make_unique<SshKexState>();
    incoming_ = std::make_unique<SshPacketProtection>();
    outgoing_ = std::make_unique<SshPacketProtection>();
    compression_ = std::make_unique<SshCompression>();
    sessionId_.clear();
    incomingSequence_ = outgoingSequence_ = 0;
    input_.clear();
    inputOffset_ = 0;
    heldBack_.clear();
    serverVersion_.clear();
    authenticated_ = false;
    strictKex_ = false;
    userAuthServiceAccepted_ = false;
    isRekey_ = false;
}

// Connecting.

bool SshTransport::connectAndSetup(std::string_view host, int port, _clsTcp& tcp, SocketParams& params, LogBase& log) {
    const std::lock_guard lock(mutex_);
    host_ = host;
    port_ = port;
    serverClosedDuringKex_ = false;
    if (!sshConnect(host, port, tcp, params, log)) return false;
    bool retryOtherGex = false;
    bool retryWithCompression = false;
    if (setupOnce(retryOtherGex, retryWithCompression, params, log)) return true;
    if (retryWithCompression) {
        disconnectSocket(params, log);
        if (!sshConnect(host, port, tcp, params, log)) return false;
        settings.enableCompression = true;
        if (setupOnce(retryOtherGex, retryWithCompression, params, log)) return true;
    }
    if (!retryOtherGex) return false;
    disconnectSocket(params, log);
    if (!sshConnect(host, port, tcp, params, log)) return false;
    settings.oldGexRequest = !settings.oldGexRequest;
    return setupOnce(retryOtherGex, retryWithCompression, params, log);
}

bool SshTransport::sshConnect(std::string_view host, int port, _clsTcp& tcp, SocketParams& params, LogBase& log) {
    const LogContextExitor context(log, "sshConnect");
    params.initFlags();
    serverClosedDuringKex_ = false;
    if (carrier_) carrier_->forceCloseSocket(log);
    resetConnectionState();
    carrier_ = makeRef<Socket2>();
    const uint32_t handshakeLimit = settings.idleTimeoutMs == kNoWaitMs ? 30000 : settings.idleTimeoutMs;
    if (!carrier_->socket2Connect(host, port, false, tcp, handshakeLimit, params, log)) {
        log.LogError("Failed to establish initial TCP/IP connection");
        log.LogData("hostname", host);
        log.LogDataLong("port", port);
        return false;
    }
    log.LogInfo("Established TCP/IP connection with SSH server");
    sessionLog_.clear();
    carrier_->getUnderlyingSocket().setTcpNoDelay(true, log);
    logSessionMessage("TRAN* ", "Established TCP/IP connection with SSH server");
    return true;
}

void SshTransport::useCarrier(Ref<Socket2> carrier) {
    const std::lock_guard lock(mutex_);
    resetConnectionState();
    carrier_ = std::move(carrier);
}

bool SshTransport::sshSetupConnection(SocketParams& params, LogBase& log) {
    const std::lock_guard lock(mutex_);
    bool retryOtherGex = false;
    bool retryWithCompression = false;
    return setupOnce(retryOtherGex, retryWithCompression, params, log);
}

bool SshTransport::setupOnce(bool& retryOtherGex, bool& retryWithCompression, SocketParams& params, LogBase& log) {
    const LogContextExitor context(log, "sshSetupConnection");
    retryOtherGex = retryWithCompression = false;
    if (!carrier_) {
        log.LogError("Not connected to the SSH server.");
        return false;
    }
    if (!sendVersion(params, log)) return false;
    log.LogInfo("Reading server version...");
    if (!readServerVersion(params, log)) {
        if (serverVersion_.starts_with("220 ")) {
            log.LogData("received", trimmed(serverVersion_));
            log.LogError("You are trying to connect to an FTP server.");
            log.LogError("An FTP server expects to communicate using the FTP protocol.");
            log.LogError("However, this is trying to establish a connection to an SSH server using the SSH protocol.");
            log.LogError(
                "(The SFTP protocol is the Secure File Transfer over SSH, whereas FTPS is the FTP protocol over "
                "SSL/TLS)");
            log.LogError("You should instead use Vantrel FTP2 to connect to an FTP server.");
        }
        return false;
    }
    log.LogData("serverVersion", serverVersion_);
    if (serverVersion_.starts_with("SSH-1") && !serverVersion_.starts_with("SSH-1.99")) {
        log.LogError("The older SSH v1.* protocol is not supported.");
        log.LogError("Vantrel only implements the SSH v2.0 (or greater) protocol.");
        return false;
    }
    adjustForServer(log);
    logSessionMessage("TRAN< ", serverVersion_);
    log.LogData("serverVersion", serverVersion_);

    const bool ok = runFirstKeyExchange(params, log);
    retryOtherGex = kex_->retryOtherGex;
    retryWithCompression = kex_->retryWithCompression;
    return ok;
}

bool SshTransport::sendVersion(SocketParams& params, LogBase& log) {
    clientVersionSent_ = settings.clientVersion;
    log.LogData("clientIdentifier", clientVersionSent_);
    log.LogInfo("Sending client identifier...");
    const std::string line = clientVersionSent_ + "\r\n";
    if (!carrier_->sendBytes2(asBytes(line), settings.idleTimeoutMs, params, log)) {
        log.LogError("Failed to send initial protocol version string ");
        return false;
    }
    log.LogInfo("Done sending client identifier.");
    logSessionMessage("TRAN> ", clientVersionSent_);
    return true;
}

bool SshTransport::readServerVersion(SocketParams& params, LogBase& log) {
    size_t consumed = 0;
    size_t lines = 0;
    for (;;) {
        const std::string_view pending = input_.text().substr(inputOffset_);
        const size_t end = pending.find('\n');
        if (end == std::string_view::npos) {
            if (consumed + pending.size() > kMaxPreVersionBytes) {
                log.LogError("The server sent more than 1 MiB before its identification line.");
                return false;
            }
            if (!fillInput(input_.size() - inputOffset_ + 1, false, settings.idleTimeoutMs, params, log)) {
                log.LogError("Failed to read initial server version string");
                std::string shown;
                DataLog::appendEscaped(input_.view().subspan(inputOffset_), 80, shown);
                log.LogData("bytesReceived", shown);
                log.LogError(
                    "Hint: One possible cause for this error is if the SSH/SFTP server has banned (or temporarily "
                    "banned) your IP address.  Perhaps a login failed too many times in a brief time period.");
                return false;
            }
            continue;
        }
        std::string_view line = pending.substr(0, end);
        inputOffset_ += end + 1;
        consumed += end + 1;
        if (++lines <= kLoggedPreVersionLines) log.LogData("initialDataFromSshServer", line.substr(0, 1024));
        if (line.starts_with("530 ") || line.starts_with("220 ")) {
            serverVersion_ = line;
            log.LogError("It appears you are trying to connect to an FTP server and not an SSH/SFTP server.");
            log.LogError(
                "FTP servers communicate via TLS and the FTP protocol, whereas SSH/SFTP servers communicate via SSH "
                "using the Secure File Transfer over SSH protocol");
            log.LogError("You should instead use Vantrel.Ftp2 for FTP servers.");
            return false;
        }
        if (line.starts_with("SSH-")) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
            if (line.size() > kMaxVersionLine) {
                log.LogError("The server's identification line is longer than 255 bytes.");
                return false;
            }
            serverVersion_ = line;
            input_.removeHead(inputOffset_);
            inputOffset_ = 0;
            return true;
        }
        if (consumed > kMaxPreVersionBytes) {
            log.LogError("The server sent more than 1 MiB before its identification line.");
            return false;
        }
    }
}

void SshTransport::adjustForServer(LogBase& log) {
    const std::string_view server = serverVersion_;
    const auto hasAny = [&](std::initializer_list<std::string_view> markers) {
        return std::ranges::any_of(markers, [&](std::string_view marker) { return containsSubstring(server, marker); });
    };
    if (hasAny({"FlowSsh", "XFB.Gateway", "RemotelyAnywhere"})) {
        log.LogInfo("Preference automatically given to RSA host key algorithm for some servers...");
        settings.preferRsaHostKey = true;
    }
    shortHmacKey_ = containsSubstring(server, "F-SECURE") && hasAny({"2.1.0", "2.2.0", "2.3.0", "2.0.", "2.1 "});
    if (shortHmacKey_) log.LogInfo("Server has SSH-2 HMAC bug.");
    if (hasAny({"OpenSSH_7", "OpenSSH_6", "OpenSSH_8", "OpenSSH_9", "OpenSSH_10", "Erlang", "WS_FTP-SSH_8",
                "WS_FTP-SSH_9", "WS_FTP-SSH_1", "SSH-2.0-Cisco-1.2", "SSH-1.99-Cisco-1", "Devart-6.0"}))
        settings.oldGexRequest = false;
}

// Packets.

bool SshTransport::fillInput(size_t count, bool poll, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    // Everything before the offset has been taken: drop it once it is most of the buffer.
    if (inputOffset_ > 0 && (inputOffset_ == input_.size() || inputOffset_ > kReadBlock)) {
        input_.removeHead(inputOffset_);
        inputOffset_ = 0;
    }
    while (input_.size() - inputOffset_ < count) {
        const size_t before = input_.size();
        if (!carrier_->receiveBytes(input_, kReadBlock, poll ? 5 : timeoutMs, params, log)) return false;
        if (input_.size() == before && params.hasAnyError()) return false;
        if (params.abortCheck(log)) return false;
    }
    return true;
}

bool SshTransport::sendMessage(std::string_view name, std::string_view extra, ByteView payload, SocketParams& params,
                               LogBase& log) {
    const std::lock_guard lock(mutex_);
    const unsigned type = SshMessage::payloadMsgType(payload);
    if (holdingBack() && !isKexMessage(type)) {
        heldBack_.emplace_back(std::string(name), DataBuffer(payload));
        return true;
    }
    return sendPacket(name, extra, payload, params, log);
}

bool SshTransport::holdingBack() const {
    using Phase = SshKexState::Phase;
    return kex_->phase == Phase::KexInitSent || kex_->phase == Phase::GroupAwaited ||
           kex_->phase == Phase::ReplyAwaited;
}

bool SshTransport::flushHeldBack(SocketParams& params, LogBase& log) {
    auto held = std::move(heldBack_);
    heldBack_.clear();
    for (auto& [name, payload] : held)
        if (!sendPacket(name, {}, payload.view(), params, log)) return false;
    return true;
}

bool SshTransport::sendPacket(std::string_view name, std::string_view extra, ByteView payload, SocketParams& params,
                              LogBase& log) {
    if (!carrier_) {
        log.LogError("Not connected to the SSH server.");
        return false;
    }
    if (settings.keepSessionLog) {
        std::string line(name);
        if (!extra.empty()) line.append(": ").append(extra);
        logSessionMessage("TRAN> ", line);
    }
    lastSendTickMs_ = tickCountMs();

    const ByteView* body = &payload;
    ByteView compressed;
    if (compression_->compressing()) {
        compressScratch_.clear();
        compressScratch_.append(payload);
        if (!compression_->compress(compressScratch_, log)) return false;
        compressed = compressScratch_.view();
        body = &compressed;
    }

    const size_t block = outgoing_->paddingBlock();
    const size_t apart = outgoing_->lengthApart() ? 4 : 0;
    // RFC 4253 section 6: at least 4 bytes of padding, making all but a separate length a multiple of the block.
    size_t padding = block - (body->size() + 5 - apart) % block;
    if (padding < 4) padding += block;
    packet_.clear();
    packet_.reserve(5 + body->size() + padding + 64);
    packet_.appendUint32_be(static_cast<uint32_t>(1 + body->size() + padding));
    packet_.appendChar(static_cast<uint8_t>(padding));
    packet_.append(*body);
    fillRandom(packet_.extend(padding));
    if (!sequenceMayAdvance(outgoingSequence_, log)) return false;
    outgoing_->seal(outgoingSequence_, packet_);
    ++outgoingSequence_;

    if (!carrier_->sendBytes2(packet_.view(), sendLimit(settings.idleTimeoutMs), params, log)) {
        if (params.bytesSent == 0) {
            log.LogError("SSH SendBytes failed.");
        } else {
            log.LogDataLong("packetSize", packet_.size());
            log.LogDataLong("numBytesSent", params.bytesSent);
            log.LogDataLong("idleTimeoutMs", settings.idleTimeoutMs);
            log.LogError("Failed to send entire SSH packet.");
        }
        logSessionMessage("TRAN* ", "Failed to send.");
        return false;
    }
    return true;
}

bool SshTransport::readPacket(DataBuffer& payload, bool poll, uint32_t firstReadTimeoutMs, SocketParams& params,
                              LogBase& log) {
    payload.clear();
    const size_t first = incoming_->firstReadSize();
    const uint32_t idle = settings.idleTimeoutMs == kNoWaitMs ? 0 : settings.idleTimeoutMs;
    const size_t had = input_.size() - inputOffset_;
    if (!fillInput(first, poll && had == 0, firstReadTimeoutMs ? firstReadTimeoutMs : idle, params, log)) {
        if (input_.size() - inputOffset_ == 0 || !params.hasOnlyTimeout()) {
            if (!params.hasOnlyTimeout()) params.logSocketResults("sshRawPacket", log);
            return false;
        }
        // Part of a packet came: the rest must follow.
        params.initFlags();
        if (!fillInput(first, false, std::max(idle, kMinRemainderWaitMs), params, log)) {
            log.LogError("Closing SSH connection because incomplete packet received.");
            onConnectionLost(params, log);
            return false;
        }
    }
    uint8_t* start = input_.data() + inputOffset_;
    const uint32_t length = incoming_->openLength(incomingSequence_, start);
    if (length > kSshMaxPacketLength || length < 5) {
        log.LogError("Invalid packet length");
        log.LogDataLong("packetLen", length);
        params.fatalError = true;
        onConnectionLost(params, log);
        return false;
    }
    const size_t whole = 4 + length + incoming_->tagSize();
    if (!fillInput(whole, false, std::max(idle, kMinRemainderWaitMs), params, log)) {
        params.logSocketResults("readSshPacket", log);
        log.LogDataLong("nRemaining", whole - (input_.size() - inputOffset_));
        log.LogError("Failed to read the remainder of the SSH packet.");
        onConnectionLost(params, log);
        return false;
    }
    const MutableByteView packet(input_.data() + inputOffset_, whole);
    if (!incoming_->open(incomingSequence_, packet, log)) {
        params.fatalError = true;
        onConnectionLost(params, log);
        return false;
    }
    inputOffset_ += whole;
    if (!sequenceMayAdvance(incomingSequence_, log)) {
        params.fatalError = true;
        onConnectionLost(params, log);
        return false;
    }
    ++incomingSequence_;
    const size_t paddingLength = packet[4];
    if (paddingLength + 1 > length) {
        log.LogError("Did not receive SSH packet correctly.");
        params.fatalError = true;
        onConnectionLost(params, log);
        return false;
    }
    const ByteView body = ByteView(packet).subspan(5, length - 1 - paddingLength);
    if (compression_->decompressing()) {
        if (!compression_->inflate(body, payload, log)) {
            params.fatalError = true;
            onConnectionLost(params, log);
            return false;
        }
    } else {
        payload.append(body);
    }
    return true;
}

void SshTransport::onConnectionLost(SocketParams& params, LogBase& log) {
    params.connectionClosed = true;
    if (carrier_) carrier_->forceCloseSocket(log);
}

// The connection.

bool SshTransport::isConnected(LogBase& log) const {
    const std::lock_guard lock(mutex_);
    return carrier_ && carrier_->isSock2Connected(log);
}

void SshTransport::forceDisconnectSocket(LogBase& log) {
    const std::lock_guard lock(mutex_);
    if (!carrier_) return;
    ProgressMonitor none;
    carrier_->sockClose({.maxWaitMs = 500, .sendCloseNotify = false}, none, log);
}

void SshTransport::disconnectSocket(SocketParams& params, LogBase& log) {
    const std::lock_guard lock(mutex_);
    if (!carrier_) return;
    const uint32_t wait = settings.idleTimeoutMs == kNoWaitMs ? 0 : settings.idleTimeoutMs;
    carrier_->sockClose({.maxWaitMs = std::min<uint32_t>(wait, 2000), .sendCloseNotify = false}, params.progress, log);
}

Ref<Socket2> SshTransport::carrier() const {
    const std::lock_guard lock(mutex_);
    return carrier_;
}

bool SshTransport::hasBufferedInput() const {
    const std::lock_guard lock(mutex_);
    return input_.size() > inputOffset_ || (carrier_ && carrier_->hasBufferedInput());
}

void SshTransport::setChannelLayer(std::shared_ptr<SshChannelLayer> layer) {
    const std::lock_guard lock(channelsMutex_);
    channels_ = std::move(layer);
}

std::shared_ptr<SshChannelLayer> SshTransport::channelLayer() const {
    const std::lock_guard lock(channelsMutex_);
    return channels_;
}

// What the owner reads.

void SshTransport::logSessionMessage(std::string_view prefix, std::string_view text, std::string_view suffix) {
    if (!settings.keepSessionLog) return;
    constexpr std::string_view kData = "CHANNEL_DATA";
    if (text.size() >= kData.size() && equalsIgnoreCase(text.substr(0, kData.size()), kData)) {
        const bool collapsed = sessionLog_.withText([&](std::string& log) {
            const std::string run = std::string(prefix) + std::string(kData);
            if (log.ends_with(run + "...\r\n")) return true;
            if (log.ends_with(run + "\r\n")) {
                log.resize(log.size() - 2);
                log += "...\r\n";
                return true;
            }
            return false;
        });
        if (collapsed) return;
    }
    sessionLog_.append(std::string(prefix) + std::string(text) + std::string(suffix));
}

std::string SshTransport::hostKeyFingerprint() const {
    const std::lock_guard lock(mutex_);
    return fingerprint_;
}

std::string SshTransport::serverVersion() const {
    const std::lock_guard lock(mutex_);
    return serverVersion_;
}

std::string SshTransport::authBanner() const {
    const std::lock_guard lock(mutex_);
    return authBanner_;
}

std::string SshTransport::disconnectReason() const {
    const std::lock_guard lock(mutex_);
    return disconnectReason_;
}

SshAlgorithms SshTransport::algorithms() const {
    const std::lock_guard lock(mutex_);
    return algorithms_;
}

namespace {

std::string propertyName(std::string_view name) {
    while (!name.empty() && containsChar(" \t\r\n", name.front())) name.remove_prefix(1);
    while (!name.empty() && containsChar(" \t\r\n", name.back())) name.remove_suffix(1);
    return lowerAscii(name);
}

}  // namespace

std::string* SshTransport::stringProp(std::string_view name) {
    const std::string key = propertyName(name);
    if (key == "serverversion") return &serverVersion_;
    if (key == "hostname") return &host_;
    if (key == "forcecipher") return &settings.forceCipher;
    if (key == "clientversion") return &settings.clientVersion;
    if (containsSubstring(key, "fingerprint")) return &fingerprint_;
    if (containsSubstring(key, "authbanner")) return &authBanner_;
    if (containsSubstring(key, "disconnectreason")) return &disconnectReason_;
    return nullptr;
}

std::string SshTransport::getStringProp(std::string_view name) const {
    const std::lock_guard lock(mutex_);
    const std::string* field = const_cast<SshTransport*>(this)->stringProp(name);
    return field ? *field : std::string();
}

void SshTransport::setStringProp(std::string_view name, std::string_view value) {
    const std::lock_guard lock(mutex_);
    if (std::string* field = stringProp(name)) *field = value;
}

bool SshTransport::stringPropContains(std::string_view name, std::string_view text) const {
    const std::lock_guard lock(mutex_);
    const std::string* field = const_cast<SshTransport*>(this)->stringProp(name);
    if (!field) return false;
    if (propertyName(name) == "serverversion") return containsSubstringNoCase(*field, text);
    return containsSubstring(*field, text);
}

bool SshTransport::isWinSshdServer() const {
    const std::lock_guard lock(mutex_);
    return containsSubstring(serverVersion_, "WinSSHD");
}

bool SshTransport::isWeOnlyDoServer() const {
    const std::lock_guard lock(mutex_);
    return containsSubstring(serverVersion_, "WeOnlyDo");
}

}  // namespace vantrel
