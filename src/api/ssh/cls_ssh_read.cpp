// Ssh: reading channels into their buffers, and waiting for a pattern, an end or a close.
#include <algorithm>

#include "api/ssh/cls_ssh.h"
#include "api/text/cls_string_array.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "net/ssh/ssh_transport.h"
#include "platform/clock.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

size_t bytesBuffered(const SshChannel& channel) {
    return channel.m_dataPickup.size() + channel.extendedDataPickup.size();
}

bool hasEnded(const SshChannel& channel) {
    return channel.receivedClose || channel.receivedEof || channel.receivedExitStatus || channel.receivedExitSignal ||
           channel.disconnected;
}

/// Whether no more data can come. An exit status is no such end: a server sends it when the command ends, and output
/// that it has yet to pass on may follow it.
bool dataEnded(const SshChannel& channel) {
    return channel.receivedClose || channel.receivedEof || channel.disconnected;
}

/// One prepared pattern of a receive-until-match.
struct MatchPattern {
    std::string bytes;
    bool wildcard = false;
};

MatchPattern preparePattern(std::string_view text, std::string_view charset) {
    std::string name(trimmed(charset));
    for (char& c : name) c = toLowerAscii(c);
    if (name.empty()) name = "ansi";
    if (name == "unicode") name = "utf-8";
    MatchPattern pattern{std::string(asText(textToCharset(text, name).view())), false};
    if (pattern.bytes.find('*') != std::string::npos) {
        pattern.wildcard = true;
        if (pattern.bytes.back() != '*') pattern.bytes += '*';
        if (pattern.bytes.front() != '*') pattern.bytes.insert(0, 1, '*');
    }
    return pattern;
}

size_t findLiteral(std::string_view text, std::string_view pattern, bool caseSensitive) {
    if (caseSensitive) return text.find(pattern);
    const auto it = std::search(text.begin(), text.end(), pattern.begin(), pattern.end(),
                                [](char a, char b) { return toLowerAscii(a) == toLowerAscii(b); });
    return it == text.end() && !pattern.empty() ? std::string_view::npos : static_cast<size_t>(it - text.begin());
}

}  // namespace

bool findMatchInBuffer(ByteView buffer, std::string_view pattern, bool wildcard, size_t start, bool caseSensitive,
                       LogBase& log) {
    if (buffer.empty()) return false;
    std::string_view text = asText(buffer);
    if (wildcard) {
        // The text ends at its first zero byte.
        text = text.substr(0, text.find('\0'));
        return vnMatchesWildcard(text.substr(std::min(start, text.size())), pattern, caseSensitive);
    }
    if (start >= text.size()) {
        log.LogError("Internal error: searchStartIdx >= szData");
        return false;
    }
    return findLiteral(text.substr(start), pattern, caseSensitive) != std::string_view::npos;
}

void ClsSsh::channelStatus(const SshChannel& channel, LogBase& log) const {
    LogContextExitor context(log, "channelStatus");
    log.LogDataLong("clientChannelNum", channel.clientChannelNum);
    log.LogDataLong("currentWindowSize", channel.serverWindow);
    log.LogDataLong("initialWindowSize", channel.serverInitialWindow);
    if (channel.disconnected) log.LogDataBool("disconnected", true);
    if (channel.receivedEof) log.LogDataBool("receivedEof", true);
    if (channel.receivedClose) log.LogDataBool("receivedClose", true);
    if (channel.sentEof) log.LogDataBool("sentEof", true);
    if (channel.sentClose) log.LogDataBool("sentClose", true);
    if (channel.receivedExitStatus) {
        log.LogDataBool("receivedExitStatus", true);
        log.LogDataLong("exitStatus", channel.exitStatus);
    }
    if (channel.receivedExitSignal) {
        log.LogDataBool("receivedExitSignal", true);
        log.LogData("signalName", channel.signalName);
        log.LogDataBool("coreDumped", channel.coreDumped);
        log.LogData("errorMsg", channel.errorMessage);
    }
}

void ClsSsh::afterRead(const SshReadParams& rp, LogBase& log) {
    if (rp.receivedDisconnect) {
        ProgressMonitor progress;
        SocketParams sp(progress);
        sp.connectionClosed = true;
        checkLostConnection(sp, true, log);
        pool_.detachTransport();
    } else if (rp.receivedClose) {
        pool_.moveClosedChannels();
    }
}

ChannelCheckout ClsSsh::findChannel(int channel, LogBase& log, bool asError) {
    ChannelCheckout held = channel < 0 ? ChannelCheckout() : pool_.checkoutAnyChannel(static_cast<uint32_t>(channel));
    if (!held) {
        if (asError) {
            log.LogError("Channel is no longer open.");
        } else {
            log.LogInfo("Channel is no longer open.");
        }
    }
    return held;
}

int ClsSsh::channelRead(int channel, SocketParams& sp, LogBase& log) {
    const CritSecExitor lock(objectLock());
    LogContextExitor context(log, "channelRead");
    if (!checkConnected(log)) return -1;
    ChannelCheckout held = findChannel(channel, log, true);
    if (!held) return -1;
    if (log.verbose()) held->logInfo(log);
    if (held->receivedClose || held->disconnected) {
        const auto n = static_cast<int>(bytesBuffered(*held));
        channelStatus(*held, log);
        sp.sshChannelEof = held->receivedEof;
        sp.sshChannelClosed = held->receivedClose;
        return n;
    }
    if (held->receivedEof) channelStatus(*held, log);
    const auto layer = channels();
    SshReadParams rp = readParams(channel);
    const bool read = layer && readChannelData(*layer, static_cast<uint32_t>(channel), rp, sp, log);
    int result;
    if (!read) {
        checkLostConnection(sp, rp.receivedDisconnect, log);
        result = sp.timedOut ? -2 : -1;
    } else {
        result = static_cast<int>(bytesBuffered(*held));
    }
    if (rp.receivedDisconnect || rp.receivedClose || rp.channelGone) {
        if (rp.channelGone && !rp.receivedDisconnect && !rp.receivedClose) log.LogError("Channel no longer exists.");
        afterRead(rp, log);
        if (result == 0) result = -1;
    }
    if (log.verbose()) {
        log.LogDataLong("dataPickupSize", held->m_dataPickup.size());
        log.LogDataLong("extendedDataPickupSize", held->extendedDataPickup.size());
    }
    return result;
}

int ClsSsh::ChannelRead(int channel) {
    Call call(*this, "ChannelRead");
    call.log().LogDataLong("channelNum", channel);
    call.log().LogDataLong("idleTimeoutMs", idleTimeoutMs_);
    const int result = channelRead(channel, call.params, call.log());
    call.log().LogDataLong("retval", result);
    return result;
}

int ClsSsh::ChannelPoll(int channel, int pollTimeoutMs) {
    Call call(*this, "ChannelPoll");
    LogBase& log = call.log();
    if (log.verbose()) {
        log.LogDataLong("readTimeoutMs", readTimeoutMs_);
        log.LogDataLong("pollTimeoutMs", pollTimeoutMs);
        log.LogDataLong("channel", channel);
    }
    if (!checkConnected(log)) return -1;
    ChannelCheckout held = findChannel(channel, log, true);
    if (!held) return -1;
    int result;
    if (held->receivedClose || held->disconnected) {
        result = static_cast<int>(bytesBuffered(*held));
        channelStatus(*held, log);
        log.LogDataLong("retval", result);
        return result;
    }
    SshReadParams rp = readParams(channel);
    rp.idleTimeoutMs = static_cast<uint32_t>(std::max(pollTimeoutMs, 0));
    rp.totalTimeoutMs = readTimeoutMs_;
    rp.startTickMs = tickCountMs();
    const auto layer = channels();
    const bool read = layer && readChannelData(*layer, static_cast<uint32_t>(channel), rp, call.params, log);
    if (!read) {
        checkLostConnection(call.params, rp.receivedDisconnect, log);
        if (call.params.timedOut) {
            result = -2;
        } else {
            log.LogError("ReadChannelData Failed");
            result = -1;
        }
    } else {
        result = static_cast<int>(bytesBuffered(*held));
        if (rp.receivedEof) {
            log.LogInfo("Received EOF");
        } else if (rp.receivedClose) {
            log.LogInfo("Received Close");
        } else if (rp.channelGone) {
            log.LogInfo("Channel no longer exists.");
        }
    }
    if (rp.receivedDisconnect || rp.receivedClose) {
        afterRead(rp, log);
        if (result == 0) result = -1;
    }
    log.LogDataLong("retval", result);
    return result;
}

int ClsSsh::channelReadAndPoll(int channel, int pollTimeoutMs, int maxNumBytes, LogBase& log) {
    LogContextExitor context(log, "channelReadAndPoll");
    ProgressMonitor progress(nullptr, HeartbeatMs, get_PercentDoneScale());
    SocketParams sp(progress);
    if (log.verbose()) log.LogDataLong("channel", channel);
    ChannelCheckout held = findChannel(channel, log, false);
    if (!held) return -1;
    const auto n0 = static_cast<int>(bytesBuffered(*held));
    if (log.verbose()) {
        log.LogDataLong("maxPacketSize", MaxPacketSize);
        log.LogDataLong("pollTimeoutMs", pollTimeoutMs);
        log.LogDataLong("idleTimeoutMs", idleTimeoutMs_);
        log.LogDataLong("readTimeoutMs", readTimeoutMs_);
        log.LogDataLong("szInitial", n0);
    }
    if (held->receivedClose || held->receivedEof || held->disconnected) {
        channelStatus(*held, log);
        return n0;
    }
    const auto count = [&] { return static_cast<int>(bytesBuffered(*held)); };
    const auto layer = channels();
    const auto readOnce = [&](uint32_t waitMs, SshReadParams& rp) {
        rp = readParams(channel);
        rp.idleTimeoutMs = waitMs;
        rp.totalTimeoutMs = readTimeoutMs_;
        sp.initFlags();
        return layer && readChannelData(*layer, static_cast<uint32_t>(channel), rp, sp, log);
    };
    // The end of a read that brought something: the channel's end, or enough bytes, stop the burst.
    const auto decides = [&](const SshReadParams& rp) {
        if (rp.receivedDisconnect || rp.receivedClose || rp.receivedEof) {
            afterRead(rp, log);
            return true;
        }
        if (rp.channelGone) {
            log.LogError("Channel no longer exists.");
            return true;
        }
        if (maxNumBytes > 0 && count() >= maxNumBytes) {
            log.LogDataLong("dataPickupSize", held->m_dataPickup.size());
            log.LogDataLong("extendedDataPickupSize", held->extendedDataPickup.size());
            return true;
        }
        return false;
    };

    SshReadParams rp;
    if (n0 == 0) {
        if (!readOnce(sshIdleWait(idleTimeoutMs_), rp)) {
            checkLostConnection(sp, rp.receivedDisconnect, log);
            if (sp.timedOut) {
                log.LogError("Initial read timed out.");
                return -2;
            }
            log.LogError("Initial read failed.");
            return -1;
        }
        if (decides(rp)) return count();
    }
    const uint64_t start = tickCountMs();
    for (;;) {
        if (!session_.transport() || rp.receivedEof || rp.receivedClose) break;
        if (readTimeoutMs_ != 0 && tickCountMs() - start > readTimeoutMs_) {
            log.LogError("readTimeoutMs exceeded.");
            log.LogDataLong("readTimeoutMs", readTimeoutMs_);
            break;
        }
        if (!readOnce(static_cast<uint32_t>(std::max(pollTimeoutMs, 0)), rp)) {
            checkLostConnection(sp, rp.receivedDisconnect, log);
            if (sp.timedOut && !sp.hasNonTimeoutError()) {
                if (log.verbose()) log.LogInfo("Normal (non-failure) poll timeout...");
                break;
            }
            if (sp.aborted) {
                log.LogInfo("Aborted by application.");
                return count();
            }
            log.LogError("Failed to read channel.");
            return -1;
        }
        if (decides(rp)) return count();
        if (sp.abortCheck(log)) {
            log.LogInfo("Aborted by application.");
            return count();
        }
    }
    if (log.verbose()) {
        log.LogDataLong("dataPickupSize", held->m_dataPickup.size());
        log.LogDataLong("extendedDataPickupSize", held->extendedDataPickup.size());
    }
    const int n = count();
    if (rp.receivedDisconnect || rp.receivedClose) {
        afterRead(rp, log);
        return n;
    }
    if (held->receivedClose || held->receivedEof || held->disconnected) {
        channelStatus(*held, log);
        return n;
    }
    return n == 0 ? -2 : n;
}

int ClsSsh::ChannelReadAndPoll(int channel, int pollTimeoutMs) {
    Call call(*this, "ChannelReadAndPoll");
    if (!checkConnected(call.log())) return -1;
    const int result = channelReadAndPoll(channel, pollTimeoutMs, 0, call.log());
    call.log().LogDataLong("retval", result);
    return result;
}

int ClsSsh::ChannelReadAndPoll2(int channel, int pollTimeoutMs, int maxNumBytes) {
    Call call(*this, "ChannelReadAndPoll2");
    call.log().LogDataLong("maxNumBytes", maxNumBytes);
    if (!checkConnected(call.log())) return -1;
    const int result = channelReadAndPoll(channel, pollTimeoutMs, maxNumBytes, call.log());
    call.log().LogDataLong("retval", result);
    return result;
}

bool ClsSsh::channelReadNToOutput(int channel, int64_t count, _vnOutput& output, SocketParams& sp, LogBase& log) {
    const CritSecExitor lock(objectLock());
    LogContextExitor context(log, "channelReadNToOutput");
    if (!checkConnected(log)) return false;
    ChannelCheckout held = findChannel(channel, log, true);
    if (!held) return false;
    const auto write = [&](ByteView bytes) { return output.writeBytes(bytes, log); };

    DataBuffer& pickup = held->m_dataPickup;
    if (!pickup.empty()) {
        if (static_cast<int64_t>(pickup.size()) < count) {
            if (!write(pickup.view())) return false;
            count -= static_cast<int64_t>(pickup.size());
            pickup.clear();
        } else {
            if (!write(pickup.view().first(static_cast<size_t>(count)))) return false;
            pickup.removeHead(static_cast<size_t>(count));
            return true;
        }
    }
    const auto layer = channels();
    DataBuffer arrived;
    while (count > 0) {
        if (held->receivedClose || held->disconnected) {
            channelStatus(*held, log);
            return false;
        }
        if (held->receivedEof) channelStatus(*held, log);
        arrived.clear();
        SshReadParams rp = readParams(channel);
        rp.idleTimeoutMs = sshIdleWait(idleTimeoutMs_);
        rp.totalTimeoutMs = readTimeoutMs_;
        rp.dataDestination = &arrived;
        if (!layer || !readChannelData(*layer, static_cast<uint32_t>(channel), rp, sp, log)) {
            checkLostConnection(sp, rp.receivedDisconnect, log);
            return false;
        }
        if (!arrived.empty()) {
            if (static_cast<int64_t>(arrived.size()) < count) {
                if (!write(arrived.view())) return false;
                count -= static_cast<int64_t>(arrived.size());
            } else {
                if (!write(arrived.view().first(static_cast<size_t>(count)))) return false;
                pickup.append(arrived.view().subspan(static_cast<size_t>(count)));
                return true;
            }
        }
        if (rp.receivedDisconnect || rp.receivedClose || rp.channelGone) {
            if (rp.channelGone && !rp.receivedDisconnect && !rp.receivedClose)
                log.LogError("Channel no longer exists.");
            afterRead(rp, log);
            return false;
        }
    }
    return true;
}

bool ClsSsh::receiveUntilMatch(int channel, std::span<const std::string> patterns, std::string_view charset,
                               bool caseSensitive, SocketParams& sp, LogBase& log) {
    ChannelCheckout held = findChannel(channel, log, false);
    if (!held) return false;
    std::vector<MatchPattern> prepared;
    size_t longest = 1;
    bool anyWildcard = false;
    for (const std::string& text : patterns) {
        prepared.push_back(preparePattern(text, charset));
        longest = std::max(longest, prepared.back().bytes.size());
        anyWildcard = anyWildcard || prepared.back().wildcard;
    }
    const size_t overlap = longest + 1;
    if (hasEnded(*held)) {
        log.LogDataLong("numBytesAvailable", held->m_dataPickup.size());
        channelStatus(*held, log);
        return false;
    }
    const uint64_t start = tickCountMs();
    size_t dataStart = 0, extendedStart = 0;
    SshReadParams rp;
    const auto layer = channels();
    bool result = false;
    for (;;) {
        if (!session_.transport()) break;
        if (readTimeoutMs_ != 0 && tickCountMs() - start > readTimeoutMs_) {
            log.LogError("readTimeoutMs exceeded.");
            log.LogDataLong("readTimeoutMs", readTimeoutMs_);
            result = false;
            break;
        }
        const auto matches = [&](const MatchPattern& pattern) {
            return findMatchInBuffer(held->m_dataPickup.view(), pattern.bytes, pattern.wildcard, dataStart,
                                     caseSensitive, log) ||
                   findMatchInBuffer(held->extendedDataPickup.view(), pattern.bytes, pattern.wildcard, extendedStart,
                                     caseSensitive, log);
        };
        if (std::any_of(prepared.begin(), prepared.end(), matches)) {
            result = true;
            break;
        }
        if (rp.receivedClose || rp.receivedDisconnect || rp.receivedEof || rp.channelGone || dataEnded(*held)) {
            result = false;
            break;
        }
        const size_t dataSize = held->m_dataPickup.size(), extendedSize = held->extendedDataPickup.size();
        rp = readParams(channel);
        const bool read = layer && readChannelData(*layer, static_cast<uint32_t>(channel), rp, sp, log);
        if (!read || sp.aborted) {
            checkLostConnection(sp, rp.receivedDisconnect, log);
            result = read;
            break;
        }
        const auto from = [&](size_t size) { return anyWildcard || size <= overlap ? 0 : size - overlap; };
        dataStart = from(dataSize);
        extendedStart = from(extendedSize);
    }
    afterRead(rp, log);
    return result;
}

bool ClsSsh::ChannelReceiveUntilMatch(int channel, std::string_view matchPattern, std::string_view charset,
                                      bool caseSensitive) {
    Call call(*this, "ChannelReceiveUntilMatch");
    LogBase& log = call.log();
    if (!checkConnected(log)) return false;
    log.LogDataLong("channel", channel);
    log.LogData("matchPattern", matchPattern);
    log.LogData("charset", charset);
    log.LogDataBool("caseSensitive", caseSensitive);
    const std::string patterns[] = {std::string(matchPattern)};
    const bool matched = receiveUntilMatch(channel, patterns, charset, caseSensitive, call.params, log);
    if (!matched) log.LogError("Failed to receive until match.");
    return call.finish(matched);
}

bool ClsSsh::ChannelReceiveUntilMatchN(int channel, ClsStringArray& patterns, std::string_view charset,
                                       bool caseSensitive) {
    Call call(*this, "ChannelReceiveUntilMatchN");
    LogBase& log = call.log();
    if (!checkConnected(log)) return false;
    const std::vector<std::string> list(patterns.strings().begin(), patterns.strings().end());
    if (list.empty()) {
        log.LogError("No patterns in string array object.");
        return false;
    }
    log.LogDataLong("channel", channel);
    std::string joined;
    for (const std::string& pattern : list) joined += pattern + "\r\n";
    log.LogData("patterns", joined);
    log.LogData("charset", charset);
    log.LogDataBool("caseSensitive", caseSensitive);
    return call.finish(receiveUntilMatch(channel, list, charset, caseSensitive, call.params, log));
}

bool ClsSsh::channelReceiveUntilCondition(int channel, uint32_t condition, SshReadParams& rp, SocketParams& sp,
                                          LogBase& log) {
    const CritSecExitor lock(objectLock());
    if (!checkConnected(log)) {
        rp.receivedDisconnect = true;
        return false;
    }
    log.LogDataLong("channel", channel);
    if (log.verbose()) log.LogHex("bReturnOnCondition", condition);
    ChannelCheckout held = channel < 0 ? ChannelCheckout() : pool_.checkoutAnyChannel(static_cast<uint32_t>(channel));
    if (!held) {
        rp.channelGone = true;
        log.LogInfo("Channel is no longer open.");
        return false;
    }
    copyChannelState(rp, *held);
    rp.channelGone = false;
    if (log.verbose()) {
        LogContextExitor context(log, "priorToReading");
        channelStatus(*held, log);
        log.LogDataLong("numBytesAvailable", held->m_dataPickup.size());
    }
    const bool onEof = (condition & 2) != 0, onExit = (condition & 4) != 0;
    if (held->receivedClose) {
        log.LogInfo("Channel already closed.");
        return true;
    }
    if (held->disconnected) {
        log.LogInfo("Channel already disconnected.");
        return true;
    }
    if (onExit && (held->receivedExitStatus || held->receivedExitSignal)) {
        log.LogInfo("Already received exit signal or status.");
        return true;
    }
    if (onEof && held->receivedEof) {
        log.LogInfo("Already received EOF.");
        return true;
    }

    const uint64_t start = tickCountMs();
    const auto layer = channels();
    const bool stderrToStdout = rp.stderrToStdout;
    bool read = false;
    for (;;) {
        if (!session_.transport()) break;
        if (readTimeoutMs_ != 0 && tickCountMs() - start > readTimeoutMs_) {
            read = false;
            break;
        }
        const uint32_t num = static_cast<uint32_t>(channel);
        rp.stderrToStdout = stderrToStdout;
        rp.startTickMs = 0;
        setReadWaits(rp, readTimeoutMs_);
        read = layer && readChannelData(*layer, num, rp, sp, log);
        if (!read) checkLostConnection(sp, rp.receivedDisconnect, log);
        copyChannelState(rp, *held);
        if (sp.abortCheck(log) || sp.hasNonTimeoutError() || rp.receivedClose || rp.receivedDisconnect ||
            rp.channelGone)
            break;
        if (onExit && (rp.receivedExitStatus || rp.receivedExitSignal)) {
            log.LogInfo("Received exit signal or status.");
            break;
        }
        if (onEof && rp.receivedEof) {
            log.LogInfo("Received EOF.");
            break;
        }
        if (!read) break;
    }
    afterRead(rp, log);
    if (!read) log.LogError("Failed.");
    return read;
}

bool ClsSsh::ChannelReceiveToClose(int channel) {
    Call call(*this, "ChannelReceiveToClose");
    SshReadParams rp = readParams(channel);
    return call.finish(channelReceiveUntilCondition(channel, 1, rp, call.params, call.log()));
}

void ClsSsh::checkLostConnection(SocketParams& sp, bool receivedDisconnect, LogBase& log) {
    const Ref<SshTransport> transport = session_.transport();
    if (!transport) return;
    if (receivedDisconnect) {
        log.LogInfo("Received SSH disconnect!");
        sp.connectionClosed = true;
    } else if (sp.connectionClosed || sp.fatalError) {
        log.LogError("Socket connection lost, all channels closed.");
    } else {
        return;
    }
    session_.dropIfLost(sp, log, false);
    if (receivedDisconnect) {
        log.LogDataLong("disconnectCode", session_.disconnectCode);
        log.LogData("disconnectReason", session_.disconnectReason);
    }
    pool_.detachTransport();
}

}  // namespace vantrel
