#include "api/runtime/cls_global.h"

#include <algorithm>

#include "core/string_edit.h"
#include "frame/method_frame.h"
#include "frame/thread_pool.h"
#include "net/socket/dns_cache.h"

namespace vantrel {

int ClsGlobal::get_AnsiCodePage() const {
    return 1252;
}

void ClsGlobal::put_MaxThreads(int limit) {
    processSettings.maxThreads = std::clamp(limit, 1, 500);
}

std::string ClsGlobal::get_ThreadPoolLogPath() const {
    return _vnThreadPool::logPath();
}

void ClsGlobal::put_ThreadPoolLogPath(std::string_view path) {
    _vnThreadPool::setLogPath(trimmed(path));
}

bool ClsGlobal::DnsClearCache() {
    dnsCacheClear();
    return true;
}

bool ClsGlobal::FinalizeThreadPool() {
    // Shutdown waits on a condition and never sleeps, so it is always as quick as "FastFinalize" asks.
    const MethodFrame call(*this, "FinalizeThreadPool", MethodFrame::Header::VersionOnly);
    _vnThreadPool::finalizeThreadPool();
    return true;
}

bool ClsGlobal::ThreadPoolLogLine(std::string_view line) {
    return _vnThreadPool::writeLogLine(0, "Info: " + std::string(line));
}

}  // namespace vantrel
