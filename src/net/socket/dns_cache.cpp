/*
 * Remembers the address of each host name in two maps, or generations, behind one mutex. Inserts
 * go to the current map; when that is full it becomes the previous one and the old previous one is
 * dropped. Lookups try both and remove what has expired. With caching switched off, lookups find
 * nothing and inserts store nothing, but clearing still works.
 */
#include "net/socket/dns_cache.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "core/process_settings.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

constexpr size_t kGenerationSize = 800;

struct DnsCacheRecord {
    std::string address;
    uint64_t insertedTick;
};

using Generation = std::map<std::string, DnsCacheRecord, std::less<>>;

/// When the current generation is full it replaces the previous one, which bounds the size without any bookkeeping.
struct DnsCache {
    std::mutex mutex;
    Generation current;
    Generation previous;
};

DnsCache& cache() {
    // Never destroyed: threads may still be connecting when the process exits.
    static DnsCache& instance = *std::make_unique<DnsCache>().release();
    return instance;
}

}  // namespace

std::optional<std::string> dnsCacheLookup(std::string_view host) {
    if (!processSettings.dnsCaching) return std::nullopt;
    const std::lock_guard lock(cache().mutex);
    // The current generation comes first because the previous one may still hold an older address
    // for the same host.
    for (Generation* generation : {&cache().current, &cache().previous}) {
        const auto found = generation->find(host);
        if (found == generation->end()) continue;
        const uint32_t timeToLiveMs = processSettings.dnsTimeToLiveMs;
        // A time to live of 0 means that entries never expire by age.
        if (timeToLiveMs == 0 || tickCountMs() - found->second.insertedTick <= timeToLiveMs) {
            return found->second.address;
        }
        generation->erase(found);
    }
    return std::nullopt;
}

void dnsCacheInsert(std::string_view host, std::string_view address) {
    if (!processSettings.dnsCaching || host.empty()) return;
    const std::lock_guard lock(cache().mutex);
    // Checked before the insert, so neither map exceeds 800 entries and the cache 1600.
    if (cache().current.size() >= kGenerationSize) cache().previous = std::exchange(cache().current, {});
    cache().current[std::string(host)] = {std::string(address), tickCountMs()};
}

void dnsCacheClear() {
    const std::lock_guard lock(cache().mutex);
    cache().current.clear();
    cache().previous.clear();
}

}  // namespace vantrel
