// Data connections: passive (PASV, EPSV of RFC 2428) and active (PORT, EPRT), their protection (RFC 4217,
// section 9) and the replies around a transfer.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/sleep.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "net/ftp/ftp2_data_channel.h"
#include "net/socket/socket_params.h"
#include "net/tls/cls_tls.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

constexpr uint32_t kAcceptPollMs = 50;

struct EpsvResult {
    std::optional<int> port;
    std::string_view error;
};

EpsvResult epsvPort(std::string_view reply) {
    const size_t open = reply.find('(');
    if (open == reply.npos) return {std::nullopt, "Unrecognized EPSV reply."};
    const size_t close = reply.find(')', open);
    if (close == reply.npos || close - open < 5) return {std::nullopt, "Unrecognized EPSV reply.."};
    const std::string_view inside = reply.substr(open + 1, close - open - 1);
    const char delimiter = inside[0];
    size_t at = 0;
    for (int count = 0; count < 3; ++count) {
        at = inside.find(delimiter, at);
        if (at == inside.npos) return {std::nullopt, "Unrecognized EPSV reply...."};
        ++at;
    }
    const std::optional<uint64_t> port = parseUnsigned(leadingDigits(inside.substr(at)));
    if (!port || *port == 0 || *port > 65535) return {std::nullopt, "Unrecognized EPSV reply..."};
    return {static_cast<int>(*port), {}};
}

struct PasvAddress {
    int numbers[6] = {};
    std::string host;
    int port = 0;
};

std::optional<PasvAddress> pasvAddress(std::string_view reply, LogBase& log) {
    size_t start = reply.find('(');
    if (start != reply.npos) {
        ++start;
    } else if (const size_t mode = reply.find("MODE "); mode != reply.npos) {
        start = mode + 5;
    } else if (reply.starts_with("227 ")) {
        start = reply.find_first_of("0123456789", 4);
    }
    if (start == reply.npos) {
        log.LogError("Malformed PASV reply (3)");
        log.LogData("ReplyText", reply);
        return std::nullopt;
    }
    PasvAddress address;
    size_t at = start;
    for (int index = 0; index < 6; ++index) {
        while (at < reply.size() && reply[at] == ' ') ++at;
        const std::string_view digits = leadingDigits(reply.substr(std::min(at, reply.size())));
        const std::optional<uint64_t> value = parseUnsigned(digits);
        if (digits.empty() || !value || *value > 255 ||
            (index < 5 && (at + digits.size() >= reply.size() || reply[at + digits.size()] != ','))) {
            log.LogError("Malformed PASV reply (4)");
            log.LogData("ReplyText", reply);
            return std::nullopt;
        }
        address.numbers[index] = static_cast<int>(*value);
        at += digits.size() + 1;
    }
    for (int index = 0; index < 4; ++index) {
        address.host += (index ? "." : "") + std::to_string(address.numbers[index]);
    }
    address.port = address.numbers[4] * 256 + address.numbers[5];
    return address;
}

/// 127.0.0.1, 10/8, 192.168/16 and 172.16/12: the addresses that a server behind NAT gives away.
bool isUnroutable(const PasvAddress& address) {
    const int* n = address.numbers;
    return address.host == "127.0.0.1" || n[0] == 10 || (n[0] == 192 && n[1] == 168) ||
           (n[0] == 172 && n[1] >= 16 && n[1] <= 31);
}

bool isUnroutableText(std::string_view host) {
    PasvAddress address;
    int index = 0;
    for (size_t at = 0; index < 4 && at <= host.size(); ++index) {
        const std::string_view digits = leadingDigits(host.substr(at));
        if (digits.empty()) return false;
        address.numbers[index] = intValue(digits);
        at += digits.size() + 1;
    }
    address.host = std::string(host);
    return index == 4 && isUnroutable(address);
}

/// The Microsoft rule: servers that cannot do better on data connections are given TLS 1.0.
class MicrosoftTlsRule {
public:
    MicrosoftTlsRule(_clsTls& tls, bool applies, LogBase& log) : tls_(tls), saved_(tls.protocol) {
        if (!applies) return;
        if (saved_ != SslProtocol::Default && saved_ != SslProtocol::Tls10OrHigher &&
            saved_ != SslProtocol::Tls11OrHigher) {
            return;
        }
        if (log.verbose()) log.LogInfo("Using TLS 1.0 for Micrsoft FTP server.");
        tls.protocol = SslProtocol::Tls10OrLower;
    }
    MicrosoftTlsRule(const MicrosoftTlsRule&) = delete;
    ~MicrosoftTlsRule() { tls_.protocol = saved_; }

private:
    _clsTls& tls_;
    SslProtocol saved_;
};

}  // namespace

Ref<Socket2> _vnFtp2::dataConnect(std::string_view host, int port, bool noRetry, _clsTls& tls, bool quiet,
                                  SocketParams& params, LogBase& log) {
    const bool talk = !quiet || log.verbose();
    LogContextExitor context(log, "dataConnect", talk);
    params.initFlags();
    if (talk) {
        log.LogData("hostname", host);
        log.LogDataLong("port", port);
    }
    const MicrosoftTlsRule rule(tls, settings.microsoftTlsWorkaround && containsSubstring(greeting, "Microsoft"), log);
    auto data = makeRef<Socket2>();
    const uint32_t timeoutMs = static_cast<uint32_t>(settings.readTimeoutMs);
    data->idleTimeoutMs = timeoutMs;
    data->setEnableTls13(false);
    LogNull silent(log);
    LogBase& connectLog = talk ? log : static_cast<LogBase&>(silent);
    bool connected = data->socket2Connect(host, port, false, tls, timeoutMs, params, connectLog);
    if (!connected && quiet && !params.aborted && !noRetry) {
        LogContextExitor retry(log, "dataConnectRetry");
        log.LogData("hostname", host);
        log.LogDataLong("port", port);
        connected = data->socket2Connect(host, port, false, tls, timeoutMs, params, connectLog);
    }
    if (talk) log.LogDataBool("dataConnectSuccess", connected);
    if (!connected) return nullptr;
    ++dataConnectionCount_;
    return data;
}

Ref<Socket2> _vnFtp2::setupPassiveDataSocket(_clsTls& tls, bool quiet, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "setupPassiveDataSocket", !quiet || log.verbose());
    params.initFlags();
    const uint64_t start = tickCountMs();
    const bool useHostAddrAtStart = settings.PassiveUseHostAddr;
    FtpReply reply;
    bool switchedToPasv = false;
    bool switchedToEpsv = false;
    for (;;) {
        const bool epsv = settings.UseEpsv;
        if (!simpleCommand(epsv ? "EPSV" : "PASV", "", quiet, 0, 999, reply, params, log)) return nullptr;
        // Each way once: a server that refuses both must not keep the client switching.
        if (reply.status == 500 && epsv && !switchedToPasv) {
            switchedToPasv = true;
            settings.UseEpsv = false;
            continue;
        }
        if (reply.status == 500 && !epsv && !switchedToEpsv &&
            (containsSubstringNoCase(reply.text, "use the EPSV") || containsSubstringNoCase(reply.text, "use EPSV"))) {
            switchedToEpsv = true;
            settings.UseEpsv = true;
            continue;
        }
        if (reply.status == 421 && containsSubstringNoCase(reply.text, "Could not create socket")) {
            for (int wait = 0; wait < 40; ++wait) {
                if (sleepWithAbortCheck(50, params.progress, log)) return nullptr;
            }
            const uint64_t budget = settings.IdleTimeoutMs <= 0 ? 30000 : static_cast<uint64_t>(settings.IdleTimeoutMs);
            const uint64_t now = tickCountMs();
            if (now < start || now - start > budget) return nullptr;
            continue;
        }
        if (!reply.inRange(200, 299)) return nullptr;
        break;
    }
    if (!control_) {
        log.LogError("Not connected.");
        return nullptr;
    }
    const std::string controlAddress =
        indirect_ ? indirectAddress_ : control_->getUnderlyingSocket().getConnectedIpAddress();
    if (settings.UseEpsv) {
        if (log.verbose()) log.LogData("epsvReply", reply.text);
        const EpsvResult port = epsvPort(upperAscii(reply.text));
        if (!port.port) {
            log.LogError(port.error);
            log.LogData("epsv_reply", reply.text);
            return nullptr;
        }
        if (controlAddress.empty()) {
            log.LogError(indirect_ ? "Unable to get indirect dest IP address" : "Not connected.");
            return nullptr;
        }
        if (log.verbose()) log.LogData("epsvHostAddr", controlAddress);
        return dataConnect(controlAddress, *port.port, false, tls, quiet, params, log);
    }
    const std::optional<PasvAddress> pasv = pasvAddress(upperAscii(reply.text), log);
    if (!pasv) return nullptr;
    if (log.verbose()) log.LogDataBool("passiveUseHostAddr", settings.PassiveUseHostAddr);
    const bool controlUsable = !controlAddress.empty();
    if (log.verbose() && !quiet) log.LogData("passiveHostAddr", controlAddress);

    const uint64_t beforeConnect = tickCountMs();
    Ref<Socket2> data;
    if (dataConnectionCount_ == 0 && !settings.PassiveUseHostAddr && controlUsable && !indirect_) {
        // The first data connection tries the server's own address: many servers behind NAT announce another.
        const uint32_t savedTimeout = tls.ConnectTimeoutMs;
        if (tls.ConnectTimeoutMs == 0 || tls.ConnectTimeoutMs > 5000) tls.ConnectTimeoutMs = 5000;
        data = dataConnect(controlAddress, pasv->port, true, tls, quiet, params, log);
        tls.ConnectTimeoutMs = savedTimeout;
        if (data) settings.PassiveUseHostAddr = true;
    }
    if (!data) {
        std::string host = pasv->host;
        if (settings.PassiveUseHostAddr && controlUsable) {
            host = controlAddress;
        } else if (isUnroutable(*pasv) && controlUsable && !isUnroutableText(controlAddress)) {
            log.LogInfo("Server sent unroutable address in PASV reply.");
            log.LogInfo("Using server address instead.");
            host = controlAddress;
        } else if (host != controlAddress && !indirect_) {
            // A data connection goes only to the server itself: the address in the reply could point anywhere.
            log.LogError(
                "The PASV reply names another host than the server. Set PassiveUseHostAddr to connect to "
                "the server's own address.");
            log.LogData("pasvAddress", host);
            log.LogData("serverAddress", controlAddress);
            return nullptr;
        }
        data = dataConnect(host, pasv->port, false, tls, quiet, params, log);
        if (!data && controlUsable && params.connectFailReason == 7 && tickCountMs() - beforeConnect < 200) {
            if (log.verbose())
                log.LogInfo("Connection rejected quickly, retrying with opposite of PassiveUseHostAddr...");
            if (log.verbose()) log.LogData("passiveHostAddress", host);
            const std::string other = useHostAddrAtStart ? pasv->host : controlAddress;
            if (other == controlAddress || !useHostAddrAtStart)
                data = dataConnect(other, pasv->port, false, tls, quiet, params, log);
        }
    }
    if (!data) {
        if (pasv->numbers[0] == 192 && pasv->numbers[1] == 168)
            log.LogInfo("Try setting the PassiveUseHostAddr property = true");
        log.LogError("setupPassiveDataSocket dataConnect failed.");
    }
    return data;
}

bool _vnFtp2::setupActiveDataSocket(_clsTls& tls, bool quiet, bool& refused521, bool& refused421, SocketParams& params,
                                    LogBase& log) {
    LogContextExitor context(log, "setupActiveDataSocket", !quiet || log.verbose());
    params.initFlags();
    refused421 = refused521 = false;
    if (!control_) return log.fail("Not connected.");
    const std::optional<HostAndPort> local = control_->getUnderlyingSocket().getSockName(log);
    if (!local) return log.fail("Failed to get control socket's IP address. Socket may already be disconnected.");
    const std::string controlPeer = control_->getUnderlyingSocket().getConnectedIpAddress();
    const auto closeListener = [&](std::string_view line) {
        if (!listener_ || settings.persistListenSocket) return;
        if (!quiet) log.LogInfo(line);
        listener_->forceCloseSocket(log);
        listener_ = nullptr;
    };
    FtpReply reply;
    int retries = 0;
    int newPorts = 0;
    for (;;) {
        const bool fresh = !(listener_ && settings.persistListenSocket);
        if (fresh) {
            if (listener_) {
                if (!quiet) log.LogInfo("Closing data listen socket (1)");
                listener_->forceCloseSocket(log);
            }
            listener_ = makeRef<Socket2>();
            if (!quiet) log.LogInfo("Created data listen socket");
            const std::string savedAddress = tls.get_ClientIpAddress();
            std::string bindAddress = local->host;
            if (settings.bindToPortAddress && !settings.ForcePortIpAddress.empty()) {
                bindAddress = equalsIgnoreCase(settings.ForcePortIpAddress, "control") ? controlPeer
                                                                                       : settings.ForcePortIpAddress;
            }
            tls.put_ClientIpAddress(bindAddress);
            VantrelSocket& socket = listener_->getUnderlyingSocket();
            std::optional<int> port;
            if (settings.ActivePortRangeStart != 0) {
                if (!quiet) {
                    log.LogInfo("Using application defined Active port range.");
                    log.LogDataLong("portRangeStart", settings.ActivePortRangeStart);
                    log.LogDataLong("portRangeEnd", settings.ActivePortRangeEnd);
                }
                if (settings.ActivePortRangeEnd != 0 && settings.ActivePortRangeEnd != settings.ActivePortRangeStart) {
                    port = socket.bindAndListenPortRange(tls, settings.ActivePortRangeStart,
                                                         settings.ActivePortRangeEnd, 5, log);
                    if (port && !quiet) log.LogDataLong("selectedPort", *port);
                } else {
                    port = socket.bindAndListenOnPort(tls, settings.ActivePortRangeStart, log);
                }
            } else {
                if (!quiet) log.LogInfo("Using ephemeral port range for Active data connection.");
                port = socket.bindAndListenOnPort(tls, 0, log);
            }
            tls.put_ClientIpAddress(savedAddress);
            if (!port) {
                if (!quiet) log.LogInfo("Closing data listen socket (2)");
                listener_ = nullptr;
                return false;
            }
        }
        const std::optional<HostAndPort> listening = listener_->getUnderlyingSocket().getSockName(log);
        if (!listening) return log.fail("Failed to get the port of the data listen socket.");
        const int port = listening->port;
        if (params.progress.hasSink()) params.progress.progressInfo("DataPort", std::to_string(port));
        if (!quiet) log.LogDataLong("dataPort", port);
        std::string announced = local->host;
        if (!settings.ForcePortIpAddress.empty()) {
            announced =
                equalsIgnoreCase(settings.ForcePortIpAddress, "control") ? controlPeer : settings.ForcePortIpAddress;
        }
        if (!quiet) log.LogData("portIpAddress", announced);
        const bool ipv6 = containsChar(announced, ':');
        const auto portArgument = [&](std::string_view address) {
            std::string argument(address);
            for (char& c : argument) c = c == '.' ? ',' : c;
            return argument + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
        };
        std::string line =
            ipv6 ? "EPRT |2|" + announced + "|" + std::to_string(port) + "|" : "PORT " + portArgument(announced);
        if (!ipv6 && !quiet) log.LogData("MyIPv4", portArgument(announced));
        bool newPort = false;
        for (;;) {
            if (!sendCommand(line, "", quiet, params, log)) {
                closeListener("Closing data listen socket (3)");
                return false;
            }
            if (!readCommandResponse(quiet, reply, params, log)) break;
            if (reply.inRange(200, 299)) return true;
            if (!ipv6 && reply.status == 500 && containsSubstring(reply.text, "I won't open a connection") &&
                containsSubstring(reply.text, "(only to")) {
                std::string other = reply.text.substr(reply.text.find("(only to") + 9);
                removeCharOccurances(other, ')');
                other = std::string(trimmed(other));
                if (countCharOccurances(other, '.') == 3 && ++retries < 3) {
                    log.LogInfo("Retrying PORT command.");
                    line = "PORT " + portArgument(other);
                    continue;
                }
            }
            if (containsSubstringNoCase(reply.text, "command not understood") ||
                containsSubstringNoCase(reply.text, "Command ORT not implemented")) {
                sleepWithAbortCheck(1600, params.progress, log);
                if (++retries < 8) {
                    log.LogInfo("Retrying PORT command.");
                    continue;
                }
            }
            if (containsSubstringNoCase(reply.text, "Illegal PORT Command")) {
                sleepWithAbortCheck(1600, params.progress, log);
                if (++newPorts < 8) {
                    log.LogInfo("Retrying with new port.");
                    newPort = true;
                }
            }
            break;
        }
        if (newPort) continue;
        break;
    }
    if (reply.status == 521) refused521 = true;
    if (reply.status == 504) {
        log.LogInfo(
            "Possible solutions: (1) try calling ClearControlChannel (if using AuthTls/AuthSsl) or (2) try using passive mode.");
        log.LogInfo("or.. (3) try setting the ForcePortIpAddress property equal to the keyword \"control\"");
    }
    if (reply.status == 421) refused421 = true;
    closeListener("Closing data listen socket (4)");
    return false;
}

bool _vnFtp2::setupDataConnection(DataChannel& channel, _clsTls& tls, bool quiet, bool& skipFile, SocketParams& params,
                                  LogBase& log) {
    LogContextExitor context(log, "setupDataConnection", !quiet || log.verbose());
    skipFile = false;
    channel.data = nullptr;
    if (!control_) return log.fail("Not connected.");
    params.initFlags();
    if (!settings.Passive) {
        if (!quiet) log.LogInfo("active transfer mode");
        bool refused421 = false;
        if (setupActiveDataSocket(tls, quiet, skipFile, refused421, params, log)) return true;
        if (!refused421) {
            log.LogError("Failed to setup active data socket.");
            log.LogError("Try using passive mode instead.");
            return false;
        }
        log.LogInfo("Trying passive mode instead..");
        settings.Passive = true;
    }
    if (!quiet) log.LogInfo("passive transfer mode");
    channel.data = setupPassiveDataSocket(tls, quiet, params, log);
    if (!channel.data) return log.fail("Failed to setup passive data socket");
    return true;
}

bool _vnFtp2::acceptDataConnection(DataChannel& channel, _clsTls& tls, bool quiet, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "acceptDataConnection", !quiet || log.verbose());
    const uint64_t start = tickCountMs();
    uint64_t budget = settings.IdleTimeoutMs <= 0 ? 360000 : static_cast<uint64_t>(settings.IdleTimeoutMs);
    for (;;) {
        if (!listener_) return false;
        LogNull silent(log);
        const uint32_t wait = static_cast<uint32_t>(std::min<uint64_t>(kAcceptPollMs, budget));
        if (listener_->getUnderlyingSocket().waitReadableSocket(wait, params, silent)) break;
        if (params.checkAbort(log) || params.fatalError || params.connectionClosed) {
            log.LogError("Failed while waiting to accept the data connection.");
            return false;
        }
        params.initFlags();
        budget -= wait;
        if (budget == 0) {
            params.timedOut = true;
            log.LogError("Timeout waiting to accept the active-mode FTP data connection.");
            return false;
        }
        if (!control_) return log.fail("Not connected.");
        // A server that cannot connect says so on the control channel.
        if (control_->hasBufferedInput() || control_->pollDataAvailable(params, silent)) {
            LogContextExitor replies(log, "controlChannelReply");
            FtpReply reply;
            if (!readCommandResponse(quiet, reply, params, log))
                return log.fail("Failed to read intermediate response.");
            FtpReply& slot = channel.gotPreliminary || reply.status >= 200 ? channel.final : channel.preliminary;
            slot = reply;
            (&slot == &channel.final ? channel.gotFinal : channel.gotPreliminary) = true;
            if (reply.status >= 400) return log.fail("Final response indicates error.");
            if (reply.inRange(100, 199) &&
                (control_->hasBufferedInput() || control_->pollDataAvailable(params, silent))) {
                FtpReply final;
                if (!readCommandResponse(quiet, final, params, log)) return log.fail("Failed to read final response.");
                channel.final = final;
                channel.gotFinal = true;
                if (final.status >= 400) return log.fail("Final response indicates error.");
            }
        }
        if (params.hasNonTimeoutError()) {
            log.LogError("Error on control connection while waiting to accept the data connection.");
            return false;
        }
    }
    const uint32_t remaining = static_cast<uint32_t>(std::max<uint64_t>(1, budget));
    channel.data = listener_->acceptNextConnectionHB(false, tls, false, remaining, params, log);
    if (!settings.persistListenSocket) {
        if (!quiet) log.LogInfo("Closing data listen socket (5)");
        listener_->forceCloseSocket(log);
        listener_ = nullptr;
    }
    if (!channel.data) {
        if (params.aborted) {
            log.LogError("Aborted or timed out while waiting to accept data connection");
        } else {
            log.LogError("Failed to accept data connection");
            if (params.timedOut) log.LogError("*** Try using Passive mode instead.");
        }
        return false;
    }
    if (!quiet) log.LogInfo("Data connection accepted.");
    if (!quiet && log.verbose()) log.LogDataLong("AcceptDataConnection", static_cast<int64_t>(tickCountMs() - start));
    return true;
}

bool _vnFtp2::completeDataConnection(DataChannel& channel, _clsTls& tls, bool quiet, SocketParams& params,
                                     LogBase& log) {
    LogContextExitor context(log, "completeDataConnection", !quiet || log.verbose());
    if (!settings.Passive && !acceptDataConnection(channel, tls, quiet, params, log)) {
        return log.fail("Failed to accept data connection.");
    }
    if (!channel.data) return false;
    channel.data->idleTimeoutMs = static_cast<uint32_t>(settings.IdleTimeoutMs);
    ++dataConnectionCount_;
    return true;
}

bool _vnFtp2::readTransferReply(DataChannel& channel, bool quiet, SocketParams& params, LogBase& log) {
    if (channel.gotFinal || channel.gotPreliminary) return true;
    if (!readCommandResponse(quiet, channel.preliminary, params, log)) return false;
    if (channel.preliminary.inRange(200, 299) || channel.preliminary.status >= 300) {
        channel.final = channel.preliminary;
        channel.gotFinal = true;
    } else {
        channel.gotPreliminary = true;
    }
    return true;
}

bool _vnFtp2::readRepliesAfterFailedDataConn(bool quiet, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "readRepliesAfterFailedDataConn");
    // A server that answers with one preliminary reply after another would keep the call here for ever.
    constexpr int kMostPreliminaryReplies = 16;
    for (int count = 0;; ++count) {
        if (count == kMostPreliminaryReplies) {
            if (control_) control_->sockClose({.maxWaitMs = 500}, params.progress, log);
            releaseControl();
            return log.fail("The server sent preliminary replies without end.");
        }
        const int saved = settings.IdleTimeoutMs;
        if (saved == 0 || saved > 1000) settings.IdleTimeoutMs = 1000;
        FtpReply reply;
        const bool read = readCommandResponse(quiet, reply, params, log);
        settings.IdleTimeoutMs = saved;
        if (!read) {
            // Whatever comes later cannot be matched with its command.
            if (control_) control_->sockClose({.maxWaitMs = 500}, params.progress, log);
            releaseControl();
            return false;
        }
        if (!reply.inRange(100, 199)) return reply.inRange(200, 299);
    }
}

bool _vnFtp2::pbszProtP(bool quiet, bool& protect, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "pbsz_protp", !quiet || log.verbose());
    if (log.verbose()) {
        log.LogData("dataProtection", settings.DataProtection);
        log.LogDataBool("control_is_implicit_tls", settings.Ssl);
        log.LogDataBool("control_is_explicit_tls", controlIsTls_);
    }
    protect = false;
    const bool controlTls = settings.Ssl || controlIsTls_;
    const bool isPrivate = settings.DataProtection == "private";
    if (settings.DataProtection == "control" && !controlTls) return true;
    if (settings.DataProtection == "clear") {
        if (!controlTls) return true;
    } else {
        protect = true;
    }
    if (containsSubstring(greeting, "Global eXchange Services Secure FTP") ||
        containsSubstring(greeting, "RBCNG FTPS") || containsSubstring(greeting, "EAS File Service")) {
        return true;
    }
    FtpReply reply;
    if (protect && !pbszSent) {
        if (!simpleCommand("PBSZ", "0", quiet, 0, 999, reply, params, log)) return false;
        pbszSent = true;
    }
    const char wanted = protect ? 'P' : 'C';
    if (protectionLevel == wanted) return true;
    if (!simpleCommand("PROT", std::string(1, wanted), quiet, 0, 999, reply, params, log)) return false;
    if (reply.status >= 500) {
        if (isPrivate) {
            return log.fail("The server refused to protect the data connection, and DataProtection is \"private\".");
        }
        const bool first = protect;
        protect = !protect;
        if (!simpleCommand("PROT", protect ? "P" : "C", quiet, 0, 999, reply, params, log)) {
            protect = first;
            return false;
        }
    }
    if (containsSubstringNoCase(reply.text, "Fallback")) {
        if (isPrivate) {
            return log.fail("The server would send the data in the clear, and DataProtection is \"private\".");
        }
        log.LogInfo("Server chooses to fallback to unencrypted channel.");
        protect = false;
    }
    return true;
}

bool _vnFtp2::convertDataConnToSsl(Socket2& data, _clsTls& tls, bool quiet, bool upload, SocketParams& params,
                                   LogBase& log) {
    LogContextExitor context(log, "convertDataConnToSsl", !quiet || log.verbose());
    const MicrosoftTlsRule rule(tls, settings.microsoftTlsWorkaround && containsSubstring(greeting, "Microsoft"), log);
    const uint64_t start = tickCountMs();
    // Servers such as vsftpd with require_ssl_reuse insist that the data connection resume the control connection's
    // TLS.
    TlsSessionInfo* const before = params.sessionToResume;
    if (tlsSession_.isValidForReuse()) params.sessionToResume = &tlsSession_;
    data.setEnableTls13(false);
    LogNull silent(log);
    const bool converted = data.convertToTls(settings.Hostname, tls, static_cast<uint32_t>(settings.IdleTimeoutMs),
                                             params, quiet || !log.verbose() ? static_cast<LogBase&>(silent) : log);
    params.sessionToResume = before;
    if (!converted && upload && params.connectFailReason == 103) {
        log.LogError(
            "An FTP server might abort the TLS handshake if the upload targets a remote file that cannot be "
            "overwritten because it is in use or permissions prevent overwriting.");
    }
    if (!quiet) log.LogDataLong("ConvertToTls", static_cast<int64_t>(tickCountMs() - start));
    if (converted) return true;
    sessionLog.append("Failed to convert data connection to TLS.\r\n");
    return log.fail("Failed to convert data connection to TLS");
}

void _vnFtp2::closeDataQuickly(DataChannel& channel, LogBase& log) {
    if (!channel.data) return;
    channel.data->forceCloseSocket(log);
    channel.data = nullptr;
}

}  // namespace vantrel
