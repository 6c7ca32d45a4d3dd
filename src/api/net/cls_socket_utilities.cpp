// Polling, lookups, figures and other small services around a connection.
#include <algorithm>

#include "api/net/cls_socket.h"
#include "core/hex.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "net/socket/dns_cache.h"
#include "net/socket/resolver.h"
#include "net/socket/wake_on_lan.h"
#include "net/url/url.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

using Header = MethodFrame::Header;

constexpr std::string_view kGetRequestFields =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
    "Connection: keep-alive\r\n"
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:91.0) Gecko/20100101 Firefox/91.0\r\n"
    "Accept-Language: en-us,en;q=0.5\r\n";

/// A line break in a URL would otherwise start a field or a request of its own.
std::string withControlsEscaped(std::string_view url) {
    std::string escaped;
    for (const uint8_t byte : asBytes(url)) {
        if (byte >= ' ') {
            escaped += static_cast<char>(byte);
        } else {
            appendHexByte(escaped += '%', byte);
        }
    }
    return escaped;
}

int64_t unixSeconds() {
    return unixTimeMs() / 1000;
}

int rateOf(const PerformanceMon& meter) {
    return vnInt64ToInt32OrZero(static_cast<int64_t>(meter.bytesPerSecond()));
}

}  // namespace

bool ClsSocket::PollDataAvailable() {
    Call call(*this, "PollDataAvailable");
    LogBase& log = call.log();
    if (!connection_) return false;
    if (carrier()->isListening()) return connection_->pollDataAvailable(call.params, log);
    if (const size_t buffered = getReadAheadBuffer().getViewSize(); buffered > 0) {
        if (log.verbose()) log.LogDataLong("numBytesAlreadyBuffered", buffered);
        return true;
    }
    log.LogInfo("Checking to see if data is available on the socket...");
    if (!connection_->pollDataAvailable(call.params, log)) {
        if (call.params.hasNonTimeoutError()) call.params.logSocketResults("pollSocketForReading", log);
        return false;
    }
    // What arrives while a clone is receiving is that clone's.
    const std::unique_lock receiving(connection_->receiveLock(), std::try_to_lock);
    if (!receiving) return false;
    // A socket is also readable when the peer has closed, or when only a TLS message without data has come.
    DataBuffer bytes;
    if (!connection_->receiveBytes(bytes, receiveSize(), kNoWaitMs, call.params, log)) return false;
    getReadAheadBuffer().append(bytes);
    return !bytes.empty();
}

int ClsSocket::CheckWriteable(uint32_t maxWaitMs) {
    Call call(*this, "CheckWriteable");
    if (!connection_) return -1;
    return carrier()->waitWriteable(maxWaitMs, call.params, call.log()) ? 1 : 0;
}

bool ClsSocket::DnsLookup(std::string_view hostname, uint32_t maxWaitMs, std::string& address) {
    Call call(*this, "DnsLookup");
    call.log().LogData("domain", hostname);
    call.log().LogDataLong("maxWaitMs", maxWaitMs);
    const std::optional<std::string> found = dnsLookup(hostname, maxWaitMs, call.params, call.log());
    address = found.value_or("");
    return finishMethod(call, found.has_value());
}

void ClsSocket::DnsCacheClear() {
    const MethodFrame call(*this, "DnsCacheClear", Header::VersionOnly);
    dnsCacheClear();
}

bool ClsSocket::SendWakeOnLan(std::string_view macAddress, int port, std::string_view broadcastAddress) {
    MethodFrame call(*this, "SendWakeOnLan");
    return sendWakeOnLan(macAddress, port, broadcastAddress, {}, call.log());
}

bool ClsSocket::SendWakeOnLan2(std::string_view macAddress, int port, std::string_view broadcastAddress,
                               std::string_view password) {
    MethodFrame call(*this, "SendWakeOnLan2");
    return sendWakeOnLan(macAddress, port, broadcastAddress, password, call.log());
}

bool ClsSocket::BuildHttpGetRequest(std::string_view url, std::string& request) {
    MethodFrame call(*this, "BuildHttpGetRequest", Header::VersionOnly);
    UrlObject parts;
    if (!parts.urlObject_loadUrl(withControlsEscaped(trimmed(url)), call.log())) return finishMethod(call, false);
    request = "GET " + parts.getPathWithQuery() + " HTTP/1.1\r\n";
    request.append(kGetRequestFields).append("Host: " + parts.bracketedHost() + "\r\n\r\n");
    return finishMethod(call, true);
}

void ClsSocket::ResetPerf(bool receiveRate) {
    MethodFrame call(*this, "ResetPerf");
    if (connection_) (receiveRate ? carrier()->receiveMeter : carrier()->sendMeter).resetPerformanceMon(call.log());
}

int ClsSocket::get_SendBytesPerSec() const {
    return connection_ ? rateOf(carrier()->sendMeter) : 0;
}

int ClsSocket::get_RcvBytesPerSec() const {
    return connection_ ? rateOf(carrier()->receiveMeter) : 0;
}

int64_t ClsSocket::get_ReceivedCount() const {
    return connection_ ? static_cast<int64_t>(connection_->bytesReceived) : 0;
}

void ClsSocket::put_ReceivedCount(int64_t count) {
    if (connection_) connection_->bytesReceived = static_cast<uint64_t>(std::max<int64_t>(count, 0));
}

void ClsSocket::StartTiming() {
    timingStart_ = unixSeconds();
    if (const Ref<ClsSocket> member = getSelectorSocket()) member->StartTiming();
}

int ClsSocket::get_ElapsedSeconds() const {
    const int64_t start = timingStart_;
    return start == 0 ? 0 : static_cast<int>(unixSeconds() - start);
}

std::string ClsSocket::get_MyIpAddress() const {
    return getLocalIpAddress().value_or("");
}

}  // namespace vantrel
