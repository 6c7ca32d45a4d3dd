#include "api/runtime/cls_task.h"

#include "frame/method_frame.h"
#include "frame/object_locks.h"

namespace vantrel {

using enum MethodFrame::Header;

void ClsTask::load(Ref<ClsBase> caller, std::function<Outcome()> call) {
    caller_ = std::move(caller);
    call_ = std::move(call);
    setTaskStatus(TaskStatus::Loaded);
}

bool ClsTask::run(LogBase& log) {
    if (!caller_) return false;
    if (log.verbose()) log.LogInfo("About to call task function...");
    taskSuccess_ = false;
    if (canceled()) {
        log.LogInfo("Task already canceled.");
        return true;
    }

    setTaskStatus(TaskStatus::Running);
    Outcome outcome;
    std::string callerLog;
    {
        const ObjectLocks lock{caller_.get()};
        caller_->eventSink = &events;
        outcome = call_();
        caller_->eventSink = nullptr;
        callerLog = caller_->get_LastErrorText();
    }
    const CritSecExitor lock(objectLock());
    const bool* answer = std::get_if<bool>(&outcome.value);
    taskSuccess_ = answer ? *answer : outcome.succeeded;
    outcome_ = std::move(outcome);
    resultErrorText_ = std::move(callerLog);
    setTaskStatus(events.abortRequested ? TaskStatus::Aborted : TaskStatus::Completed);
    events.TaskCompleted(*this);
    return true;
}

bool ClsTask::reportedFailure() const {
    const CritSecExitor lock(objectLock());
    return !outcome_.succeeded;
}

ClsBase* ClsTask::resultObject() const {
    const auto* object = std::get_if<Ref<ClsBase>>(&outcome_.value);
    return object ? object->get() : nullptr;
}

bool ClsTask::Run() {
    MethodFrame call(*this, "Run");
    const LogContextExitor context(call.log(), "runTask");
    logStatus("initialTaskStatus");
    return queueOnPool("task");
}

bool ClsTask::RunSynchronously() {
    MethodFrame call(*this, "RunSynchronously");
    return checkLoaded("task") && run(call.log());
}

bool ClsTask::Cancel() {
    const UnlockedFrame call(*this, "Cancel");
    logStatus("currentTaskStatus");
    if (!get_Live()) return false;
    events.abortRequested = true;
    if (status() == TaskStatus::Queued) markCanceled();
    return true;
}

std::string_view ClsTask::get_Status() {
    const UnlockedFrame call(*this, "Status", false);
    return statusText();
}

std::string_view ClsTask::get_ResultType() {
    constexpr std::string_view kNames[] = {"void", "int", "int64", "ulong", "bool", "string", "bytes", "object"};
    const MethodFrame call(*this, "ResultType", VersionOnly);
    return kNames[outcome_.value.index()];
}

std::string ClsTask::get_ResultErrorText() {
    const MethodFrame call(*this, "ResultErrorText", VersionOnly);
    return resultErrorText_;
}

bool ClsTask::GetResultBool() {
    const MethodFrame call(*this, "GetResultBool", VersionOnly);
    const Value& value = outcome_.value;
    if (const auto* answer = std::get_if<bool>(&value)) return *answer;
    if (const auto* number = std::get_if<int32_t>(&value)) return *number != 0;
    if (std::holds_alternative<std::string>(value)) return outcome_.succeeded;
    return std::holds_alternative<DataBuffer>(value) || resultObject();
}

int ClsTask::GetResultInt() {
    const MethodFrame call(*this, "GetResultInt", VersionOnly);
    const auto* number = std::get_if<int32_t>(&outcome_.value);
    return number ? *number : 0;
}

bool ClsTask::GetResultString(std::string& out) {
    const MethodFrame call(*this, "GetResultString", VersionOnly);
    const auto* text = std::get_if<std::string>(&outcome_.value);
    if (!text || !outcome_.succeeded) return false;
    out = *text;
    return true;
}

bool ClsTask::GetResultBytes(DataBuffer& out) {
    const MethodFrame call(*this, "GetResultBytes", VersionOnly);
    auto* bytes = std::get_if<DataBuffer>(&outcome_.value);
    if (bytes) out = std::move(*bytes);
    return bytes != nullptr;
}

bool ClsTask::CopyResultBytes(DataBuffer& out) {
    const MethodFrame call(*this, "CopyResultBytes", VersionOnly);
    const auto* bytes = std::get_if<DataBuffer>(&outcome_.value);
    if (bytes) out = *bytes;
    return bytes != nullptr;
}

bool ClsTask::ProgressInfoName(int index, std::string& out) const {
    const auto info = events.getProgressInfo(index);
    if (info) out = info->name;
    return info.has_value();
}

bool ClsTask::ProgressInfoValue(int index, std::string& out) const {
    const auto info = events.getProgressInfo(index);
    if (info) out = info->value;
    return info.has_value();
}

}  // namespace vantrel
