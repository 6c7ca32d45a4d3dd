/*
 * Runs the bookkeeping around a public method: log context, header, abort flag and progress.
 * openFrames_ counts the nested frames of one object, so only the outermost clears the log, and an
 * inner method's lines join its caller's.
 */
#include "frame/method_frame.h"

#include "core/version.h"

namespace vantrel {

MethodFrame::MethodFrame(ClsBase& object, std::string_view name, Header header)
    : object_(object),
      lock_(object.objectLock()),
      progress_(object.eventSink, object.HeartbeatMs, object.get_PercentDoneScale()) {
    _vnLogger& log = object.log();
    if (object.openFrames_ > 0) {
        log.EnterContext(name);
    } else {
        log.Clear();
        log.setAbortRequested(false);
        log.EnterContext(name);
        if (header == Header::VersionOnly) log.LogData("VantrelVersion", kVersion);
        if (header == Header::Full) {
            log.logMethodHeader();
            log.lastJsonData().reset();
        }
    }
    ++object.openFrames_;
}

MethodFrame::~MethodFrame() {
    log().LeaveContext();
    // The lock_ member is released after this body, so the count and the flag change under the
    // object's lock.
    if (--object_.openFrames_ == 0) log().setAbortRequested(false);
}

bool MethodFrame::finish(bool success) {
    if (success) {
        log().LogInfo("Success.");
    } else {
        log().LogError("Failed.");
    }
    return success;
}

Failure MethodFrame::fail(std::string_view reason) {
    log().LogError(reason);
    return log().fail("Failed.");
}

}  // namespace vantrel
