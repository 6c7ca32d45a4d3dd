// The transport settings of every class that connects: a mixin that stands beside ClsBase.
#pragma once

#include <cstdint>
#include <optional>

#include "core/process_settings.h"
#include "net/socket/proxy_settings.h"

namespace vantrel {

/// A class that holds a live connection overrides the virtual setters, to apply the new value to it as well.
class _clsTcp : public _clsSocksClient, public _clsHttpProxyClient {
public:
    _clsTcp() = default;
    _clsTcp(const _clsTcp&) = default;
    _clsTcp& operator=(const _clsTcp&) = default;
    virtual ~_clsTcp() = default;

    int get_SoSndBuf() const { return soSndBuf_.value_or(kNominalSendBuffer); }
    int get_SoRcvBuf() const { return soRcvBuf_.value_or(kNominalReceiveBuffer); }
    virtual void put_SoSndBuf(int size) { soSndBuf_ = size; }
    virtual void put_SoRcvBuf(int size) { soRcvBuf_ = size; }
    /// The sizes to apply: 0 unless the caller chose one, because a fixed size switches off the kernel's tuning.
    uint32_t chosenSndBuf() const { return static_cast<uint32_t>(soSndBuf_.value_or(0)); }
    uint32_t chosenRcvBuf() const { return static_cast<uint32_t>(soRcvBuf_.value_or(0)); }

    bool get_TcpNoDelay() const { return tcpNoDelay_; }
    virtual void put_TcpNoDelay(bool on) { tcpNoDelay_ = on; }
    /// The buffer sizes and TcpNoDelay, without going through the setters.
    void copySocketOptions(const _clsTcp& source);

    /// Bytes per second; 0 for no limit.
    int get_BandwidthThrottleUp() const { return throttleUp_; }
    int get_BandwidthThrottleDown() const { return throttleDown_; }
    virtual void put_BandwidthThrottleUp(int limit) { throttleUp_ = limit; }
    virtual void put_BandwidthThrottleDown(int limit) { throttleDown_ = limit; }

    const std::string& get_ClientIpAddress() const { return clientIpAddress_; }
    void put_ClientIpAddress(std::string_view address);

    /// ConnectTimeoutMs in seconds.
    int get_ConnectTimeout() const { return static_cast<int>(ConnectTimeoutMs / 1000); }
    void put_ConnectTimeout(int seconds);

    uint32_t ConnectTimeoutMs = 30000;
    int ClientPort = 0;
    bool PreferIpv6 = processSettings.preferIpv6;
    /// Copied from the SocketParams by the class that connects.
    int ConnectFailReason = 0;

private:
    static constexpr int kNominalSendBuffer = 256 * 1024;
    static constexpr int kNominalReceiveBuffer = 4 * 1024 * 1024;

    std::optional<int> soSndBuf_;
    std::optional<int> soRcvBuf_;
    bool tcpNoDelay_ = false;
    int throttleUp_ = 0;
    int throttleDown_ = 0;
    std::string clientIpAddress_;
};

}  // namespace vantrel
