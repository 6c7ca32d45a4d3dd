// Data connections: passive (PASV, EPSV of RFC 2428) and active (PORT, EPRT), their protection (RFC 4217,
// section 9) and the replies around a transfer.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "net/ftp/ftp2_data_channel.h"
#include "net/socket/socket_params.h"
#include "net/tls/cls_tls.h"

namespace vantrel {
namespace {

constexpr uint32_t kAcceptPollMs = 50;

std::optional<int> epsvPort(std::string_view reply) {
    const size_t open = reply.find('(');
    if (open == reply.npos || open + 4 >= reply.size()) return std::nullopt;
    const char delimiter = reply[open + 1];
    size_t at = open + 1;
    for (int count = 0; count < 3; ++count) {
        if (at >= reply.size() || reply[at] != delimiter) return std::nullopt;
        ++at;
    }
    const size_t end = reply.find(delimiter, at);
    if (end == reply.npos) return std::nullopt;
    const std::optional<uint64_t> port = parseUnsigned(reply.substr(at, end - at));
    if (!port || *port == 0 || *port > 65535) return std::nullopt;
    return static_cast<int>(*port);
}

struct PasvAddress {
    std::string host;
    int port = 0;
};

std::optional<PasvAddress> pasvAddress(std::string_view reply) {
    size_t start = reply.find('(');
    if (start != reply.npos) {
        ++start;
    } else if (reply.starts_with("227 ")) {
        start = reply.find_first_of("0123456789", 4);
    }
    if (start == reply.npos) return std::nullopt;
    int numbers[6];
    size_t at = start;
    for (int index = 0; index < 6; ++index) {
        const size_t end = reply.find_first_not_of("0123456789", at);
        const std::optional<uint64_t> value = parseUnsigned(reply.substr(at, end == reply.npos ? end : end - at));
        if (!value || *value > 255) return std::nullopt;
        numbers[index] = static_cast<int>(*value);
        if (index < 5) {
            if (end == reply.npos || reply[end] != ',') return std::nullopt;
            at = end + 1;
        }
    }
    PasvAddress address;
    for (int index = 0; index < 4; ++index) {
        address.host += (index ? "." : "") + std::to_string(numbers[index]);
    }
    address.port = numbers[4] * 256 + numbers[5];
    return address;
}

}  // namespace

std::string _vnFtp2::dataHostAddress() const {
    // Through a proxy or a tunnel the data connection takes the same road, to the server by its name.
    if (control_->viaProxy()) return settings.Hostname;
    return control_->getUnderlyingSocket().getConnectedIpAddress();
}

Ref<Socket2> _vnFtp2::dataConnect(std::string_view host, int port, _clsTls& tls, bool quiet, SocketParams& params,
                                  LogBase& log) {
    LogContextExitor context(log, "dataConnect", !quiet || log.verbose());
    if (!quiet || log.verbose()) {
        log.LogData("hostname", host);
        log.LogDataLong("port", port);
    }
    params.initFlags();
    auto data = makeRef<Socket2>();
    const uint32_t timeoutMs = static_cast<uint32_t>(std::max(settings.IdleTimeoutMs, settings.ReadTimeout * 1000));
    data->idleTimeoutMs = timeoutMs;
    data->setEnableTls13(false);
    if (!data->socket2Connect(host, port, false, tls, timeoutMs, params, log)) {
        log.LogError("Failed to open the data connection.");
        return nullptr;
    }
    ++dataConnectionCount_;
    return data;
}

Ref<Socket2> _vnFtp2::setupPassiveDataSocket(_clsTls& tls, bool quiet, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "setupPassiveDataSocket", !quiet || log.verbose());
    FtpReply reply;
    for (;;) {
        const bool epsv = settings.UseEpsv;
        if (!simpleCommand(epsv ? "EPSV" : "PASV", "", quiet, 0, 999, reply, params, log)) return nullptr;
        // Each way once: a server that refuses both must not keep the client switching.
        if (reply.status == 500 && epsv && !epsvSwitched_) {
            epsvSwitched_ = true;
            settings.UseEpsv = false;
            continue;
        }
        if (reply.status == 500 && !epsv && !pasvSwitched_ &&
            (containsSubstringNoCase(reply.text, "use the EPSV") || containsSubstringNoCase(reply.text, "use EPSV"))) {
            pasvSwitched_ = true;
            settings.UseEpsv = true;
            continue;
        }
        if (!reply.inRange(200, 299)) {
            log.LogError(epsv ? "EPSV was refused." : "PASV was refused.");
            return nullptr;
        }
        if (!control_) {
            log.LogError("Not connected.");
            return nullptr;
        }
        const std::string serverAddress = dataHostAddress();
        if (epsv) {
            const std::optional<int> port = epsvPort(reply.text);
            if (!port) {
                log.LogError("Unrecognized EPSV reply.");
                log.LogData("epsv_reply", reply.text);
                return nullptr;
            }
            return dataConnect(serverAddress, *port, tls, quiet, params, log);
        }
        const std::optional<PasvAddress> address = pasvAddress(reply.text);
        if (!address) {
            log.LogError("Malformed PASV reply (4)");
            log.LogData("ReplyText", reply.text);
            return nullptr;
        }
        // A data connection goes only to the server itself: the address in the reply could point anywhere.
        if (address->host != serverAddress && !control_->viaProxy()) {
            log.LogInfo("The PASV reply names another address than the server's; connecting to the server's own.");
            log.LogData("pasvAddress", address->host);
            log.LogData("serverAddress", serverAddress);
        }
        return dataConnect(serverAddress, address->port, tls, quiet, params, log);
    }
}

bool _vnFtp2::setupActiveDataSocket(_clsTls& tls, bool quiet, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "setupActiveDataSocket", !quiet || log.verbose());
    if (!control_) return log.fail("Not connected.");
    const std::optional<HostAndPort> local = control_->getUnderlyingSocket().getSockName(log);
    if (!local) return log.fail("Failed to get control socket's IP address. Socket may already be disconnected.");
    listener_ = makeRef<Socket2>();
    const std::string savedAddress = tls.get_ClientIpAddress();
    std::string announced = local->host;
    if (!settings.ForcePortIpAddress.empty() && !equalsIgnoreCase(settings.ForcePortIpAddress, "control")) {
        announced = settings.ForcePortIpAddress;
    }
    tls.put_ClientIpAddress(local->host);
    VantrelSocket& socket = listener_->getUnderlyingSocket();
    std::optional<int> port;
    if (settings.ActivePortRangeStart != 0 && settings.ActivePortRangeEnd > settings.ActivePortRangeStart) {
        port = socket.bindAndListenPortRange(tls, settings.ActivePortRangeStart, settings.ActivePortRangeEnd, 5, log);
    } else {
        port = socket.bindAndListenOnPort(tls, settings.ActivePortRangeStart, log);
    }
    tls.put_ClientIpAddress(savedAddress);
    if (!port) {
        listener_ = nullptr;
        return log.fail("Failed to listen for the active-mode data connection.");
    }
    if (params.progress.hasSink()) params.progress.progressInfo("DataPort", std::to_string(*port));
    if (!quiet) log.LogDataLong("dataPort", *port);
    std::string line;
    if (containsChar(announced, ':')) {
        line = "EPRT |2|" + announced + "|" + std::to_string(*port) + "|";
    } else {
        line = "PORT " + announced;
        for (char& c : line) c = c == '.' ? ',' : c;
        line += "," + std::to_string(*port / 256) + "," + std::to_string(*port % 256);
    }
    FtpReply reply;
    if (simpleCommand(line, "", quiet, 200, 299, reply, params, log)) return true;
    if (reply.status == 504) {
        log.LogInfo("Possible solutions: (1) try calling ClearControlChannel (if using AuthTls/AuthSsl) or (2) try using passive mode.");
    }
    listener_ = nullptr;
    return false;
}

Ref<Socket2> _vnFtp2::acceptDataConnection(_clsTls& tls, bool quiet, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "acceptDataConnection", !quiet || log.verbose());
    if (!listener_ || !control_) return nullptr;
    const uint32_t budget = settings.IdleTimeoutMs <= 0 ? 360000 : static_cast<uint32_t>(settings.IdleTimeoutMs);
    for (uint32_t waited = 0;; waited += kAcceptPollMs) {
        LogNull silent;
        if (listener_->getUnderlyingSocket().waitReadableSocket(kAcceptPollMs, params, silent)) break;
        if (params.checkAbort(log) || params.hasNonTimeoutError()) {
            log.LogError("Failed while waiting to accept the data connection.");
            return nullptr;
        }
        params.initFlags();
        if (waited >= budget) {
            params.timedOut = true;
            log.LogError("Timeout waiting to accept the active-mode FTP data connection.");
            return nullptr;
        }
        // A server that cannot connect says so on the control channel.
        if (control_->hasBufferedInput() || control_->pollDataAvailable(params, silent)) {
            FtpReply reply;
            if (!readCommandResponse(quiet, reply, params, log)) return nullptr;
            if (reply.status >= 400) {
                log.LogError("Final response indicates error.");
                return nullptr;
            }
        }
    }
    Ref<Socket2> accepted = listener_->acceptNextConnectionHB(false, tls, false, budget, params, log);
    listener_ = nullptr;
    if (!accepted) {
        log.LogError("Failed to accept data connection");
        if (params.timedOut) log.LogInfo("*** Try using Passive mode instead.");
        return nullptr;
    }
    accepted->idleTimeoutMs = static_cast<uint32_t>(std::max(settings.IdleTimeoutMs, settings.ReadTimeout * 1000));
    if (!quiet) log.LogInfo("Data connection accepted.");
    ++dataConnectionCount_;
    return accepted;
}

bool _vnFtp2::pbszProtP(bool quiet, bool& protect, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "pbsz_protp", !quiet || log.verbose());
    protect = false;
    const bool controlTls = settings.Ssl || controlIsTls_;
    const bool isPrivate = equalsIgnoreCase(settings.DataProtection, "private");
    if (equalsIgnoreCase(settings.DataProtection, "clear")) {
        if (!controlTls) return true;
    } else if (!controlTls) {
        // "private" asks for TLS on the data: without it on the control connection there is none to be had.
        if (isPrivate) return log.fail("DataProtection is \"private\", but the control connection has no TLS.");
        return true;
    } else {
        protect = true;
    }
    FtpReply reply;
    if (protect) {
        if (!pbszSent_) {
            if (!simpleCommand("PBSZ", "0", quiet, 0, 999, reply, params, log)) return false;
            pbszSent_ = true;
        }
        if (protectionLevel_ == 'P') return true;
        if (!simpleCommand("PROT", "P", quiet, 0, 999, reply, params, log)) return false;
        const bool refused = reply.status >= 500 || containsSubstringNoCase(reply.text, "Fallback");
        if (!refused) return true;
        if (isPrivate) return log.fail("The server refused to protect the data connection, and DataProtection is \"private\".");
        log.LogInfo("Server chooses to fallback to unencrypted channel.");
        protect = false;
        return reply.status < 500 || simpleCommand("PROT", "C", quiet, 0, 999, reply, params, log);
    }
    if (protectionLevel_ == 'C') return true;
    if (!simpleCommand("PROT", "C", quiet, 0, 999, reply, params, log)) return false;
    if (reply.status >= 500) {
        protect = true;
        return simpleCommand("PROT", "P", quiet, 0, 999, reply, params, log);
    }
    return true;
}

bool _vnFtp2::convertDataConnToSsl(Socket2& data, _clsTls& tls, bool quiet, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "convertDataConnToSsl", !quiet || log.verbose());
    // Servers such as vsftpd with require_ssl_reuse insist that the data connection resume the control session.
    TlsSessionInfo* const before = params.sessionToResume;
    if (tlsSession_.isValidForReuse()) params.sessionToResume = &tlsSession_;
    data.setEnableTls13(false);
    LogNull silent;
    const bool converted = data.convertToTls(settings.Hostname, tls, static_cast<uint32_t>(settings.IdleTimeoutMs),
                                             params, quiet || !log.verbose() ? static_cast<LogBase&>(silent) : log);
    params.sessionToResume = before;
    if (converted) return true;
    sessionLog.append("Failed to convert data connection to TLS.\r\n");
    return log.fail("Failed to convert data connection to TLS");
}

bool _vnFtp2::openDataChannel(DataChannel& channel, _clsTls& tls, bool quiet, SocketParams& params, LogBase& log) {
    if (!lastWasIntermediate(params, log) || !pbszProtP(quiet, channel.protect, params, log)) return false;
    if (!modeZ_ && (!typeKnown_ || serverBinary_ != binaryWanted)) {
        FtpReply reply;
        if (!simpleCommand("TYPE", binaryWanted ? "I" : "A", quiet, 200, 299, reply, params, log)) return false;
        serverBinary_ = binaryWanted;
        typeKnown_ = true;
    }
    if (!settings.Passive) return setupActiveDataSocket(tls, quiet, params, log);
    channel.data = setupPassiveDataSocket(tls, quiet, params, log);
    if (!channel.data) log.LogError("setupPassiveDataSocket dataConnect failed.");
    return channel.data != nullptr;
}

bool _vnFtp2::startTransfer(DataChannel& channel, std::string_view verb, std::string_view argument, bool upload,
                            _clsTls& tls, bool quiet, SocketParams& params, LogBase& log) {
    channel.upload = upload;
    if (!sendCommand(verb, argument, quiet, params, log)) return false;
    if (!settings.Passive) {
        channel.data = acceptDataConnection(tls, quiet, params, log);
        if (!channel.data) return false;
    }
    FtpReply& reply = channel.preliminary;
    if (!readCommandResponse(quiet, reply, params, log)) return false;
    if (reply.inRange(200, 299)) {
        // The transfer may be over already, for a server that sends its final reply at once.
        channel.final = reply;
        channel.gotFinal = true;
    } else if (!reply.inRange(100, 199)) {
        log.LogError("The server refused the transfer.");
        log.LogDataLong("statusCode", reply.status);
        return false;
    }
    // The size is in the last "(N bytes)": the file name in the reply may hold the same words.
    const size_t marker = reply.text.rfind(" bytes)");
    const size_t open = marker == std::string::npos ? marker : reply.text.rfind('(', marker);
    if (open != std::string::npos && !containsSubstringNoCase(log.uncommonOptions(), "IGNORE_INTERMEDIATE_REPLY_BYTE_COUNT")) {
        channel.announcedSize = parseUnsigned(std::string_view(reply.text).substr(open + 1, marker - open - 1));
    }
    if (channel.protect && !convertDataConnToSsl(*channel.data, tls, quiet, params, log)) return false;
    return true;
}

bool _vnFtp2::finishTransfer(DataChannel& channel, bool dataComplete, bool quiet, SocketParams& params,
                             LogBase& log) {
    if (channel.data) {
        // An upload ends with close_notify, so that the server knows the file is whole.
        channel.data->sockClose({.maxWaitMs = 2000, .sendCloseNotify = true}, params.progress, log);
        channel.data = nullptr;
    }
    if (!channel.gotFinal) {
        params.initFlags();
        if (!readCommandResponse(quiet, channel.final, params, log)) return false;
        channel.gotFinal = true;
    }
    if (!channel.final.inRange(200, 299)) {
        log.LogError("The transfer was not completed.");
        log.LogDataLong("finalStatus", channel.final.status);
        return false;
    }
    return dataComplete;
}

}  // namespace vantrel
