// One run of the OAuth2 flow, shared by the object and its listener thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "api/net/cls_socket.h"
#include "api/rest/cls_oauth2.h"
#include "api/rest/cls_rest.h"
#include "core/logger.h"

namespace vantrel {

/// One run of the flow. The thread holds it, so a flow that StartAuth has replaced can end on its own.
struct ClsOAuth2::Flow {
    std::string state;
    std::string codeVerifier;
    Ref<ClsSocket> listener;
    /// The thread's own log, which writes only to the debug log file. Cancel sets its abort flag.
    _vnLogger log;
    std::atomic<bool> cancelRequested = false;
    std::mutex restMutex;
    Ref<ClsRest> tokenRest;

    void cancel() {
        cancelRequested = true;
        log.setAbortRequested(true);
        const std::lock_guard lock(restMutex);
        if (tokenRest) tokenRest->put_AbortCurrent(true);
    }
};

}  // namespace vantrel
