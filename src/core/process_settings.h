// The process-wide settings that engines consult. Most are set through the Global type.
#pragma once

#include <atomic>
#include <cstdint>

namespace vantrel {

struct ProcessSettings {
    /// 2 means NTLMv2, anything else the first version.
    std::atomic<int> defaultNtlmVersion = 2;
    std::atomic<bool> dnsCaching = false;
    /// 0 keeps cached answers for ever.
    std::atomic<uint32_t> dnsTimeToLiveMs = 0;
    /// The initial PreferIpv6 of objects that connect.
    std::atomic<bool> preferIpv6 = false;
    /// CMS content is written as a constructed octet string.
    std::atomic<bool> usePkcsConstructedEncoding = false;
    std::atomic<bool> defaultUtf8 = false;
    std::atomic<int> maxThreads = 100;
    std::atomic<bool> verboseTls = false;
    /// Progress monitors log their bookkeeping.
    std::atomic<bool> verboseProgress = false;
    /// The thread pool is shutting down, so running tasks must stop.
    std::atomic<bool> threadPoolFinalizing = false;
};

inline constinit ProcessSettings processSettings;

}  // namespace vantrel
