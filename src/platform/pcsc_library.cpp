#include "platform/pcsc_library.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace vantrel::pcsc {
namespace {

struct LoadState {
    std::once_flag once;
    Library functions{};
    std::atomic<bool> loaded = false;
};

LoadState& sharedState() {
    static LoadState loadState;
    return loadState;
}

// Functions that take text may also be exported with the suffix of their 8-bit form.
template <class Function>
void bind(void* module, Function& function, const char* name, bool hasTextForm) {
    void* entry = dlsym(module, name);
    if (!entry && hasTextForm) entry = dlsym(module, (std::string(name) + "A").c_str());
    function = reinterpret_cast<Function>(entry);
}

void bindAll(void* module, Library& library) {
    bind(module, library.establishContext, "SCardEstablishContext", false);
    bind(module, library.releaseContext, "SCardReleaseContext", false);
    bind(module, library.listReaders, "SCardListReaders", true);
    bind(module, library.listReaderGroups, "SCardListReaderGroups", true);
    bind(module, library.freeMemory, "SCardFreeMemory", false);
    bind(module, library.connect, "SCardConnect", true);
    bind(module, library.reconnect, "SCardReconnect", true);
    bind(module, library.disconnect, "SCardDisconnect", false);
    bind(module, library.status, "SCardStatus", true);
    bind(module, library.getStatusChange, "SCardGetStatusChange", true);
    bind(module, library.cancel, "SCardCancel", false);
    bind(module, library.beginTransaction, "SCardBeginTransaction", false);
    bind(module, library.endTransaction, "SCardEndTransaction", false);
    bind(module, library.transmit, "SCardTransmit", false);
    bind(module, library.control, "SCardControl", false);
    bind(module, library.getAttrib, "SCardGetAttrib", false);
}

}  // namespace

LoadResult loadLibrary(std::string_view path) {
    LoadState& loadState = sharedState();
    LoadResult result{LoadOutcome::failedBefore, {}};
    std::call_once(loadState.once, [&] {
        const std::string name(path.empty() ? kDefaultLibrary : path);
        // Never unloaded: the client library keeps threads and per-context state for the process.
        void* module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!module) {
            const char* reason = dlerror();
            result = {LoadOutcome::failedNow, reason ? reason : "unknown error"};
            return;
        }
        bindAll(module, loadState.functions);
        loadState.loaded = true;
    });
    if (loadState.loaded) result.outcome = LoadOutcome::loaded;
    return result;
}

const Library* library() {
    LoadState& loadState = sharedState();
    return loadState.loaded ? &loadState.functions : nullptr;
}

}  // namespace vantrel::pcsc
