#include "api/runtime/cls_task_chain.h"

#include "frame/method_frame.h"

namespace vantrel {

using enum MethodFrame::Header;

bool ClsTaskChain::run(LogBase& log) {
    const CritSecExitor lock(objectLock());
    setTaskStatus(TaskStatus::Running);
    for (const Ref<ClsTask>& task : currentTasks()) {
        if (canceled()) {
            log.LogInfo("Task chain already canceled.");
            setTaskStatus(TaskStatus::Canceled);
            return true;
        }
        current_ = task.get();
        const bool ran = task->run(log);
        if (!ran) log.LogInfo("Task chain internal failure.");
        if (!ran || (StopOnFailedTask && task->reportedFailure())) {
            setTaskStatus(TaskStatus::Aborted);
            return false;
        }
    }
    setTaskStatus(TaskStatus::Completed);
    return true;
}

std::vector<Ref<ClsTask>> ClsTaskChain::currentTasks() const {
    const std::lock_guard lock(tasksMutex_);
    return tasks_;
}

bool ClsTaskChain::Append(ClsTask& task) {
    MethodFrame call(*this, "Append", VersionOnly);
    if (!task.joinChain()) return call.log().fail("Task is already contained in a task chain.");
    const std::lock_guard lock(tasksMutex_);
    tasks_.emplace_back(&task);
    if (!current_) current_ = &task;
    setTaskStatus(TaskStatus::Loaded);
    return true;
}

Ref<ClsTask> ClsTaskChain::GetTask(int index) {
    const MethodFrame call(*this, "GetTask", VersionOnly);
    return index >= 0 && index < std::ssize(tasks_) ? tasks_[static_cast<size_t>(index)] : nullptr;
}

bool ClsTaskChain::Run() {
    const MethodFrame call(*this, "Run");
    return queueOnPool("task chain");
}

bool ClsTaskChain::RunSynchronously() {
    MethodFrame call(*this, "RunSynchronously");
    return checkLoaded("task chain") && run(call.log());
}

bool ClsTaskChain::Cancel() {
    const UnlockedFrame call(*this, "Cancel");
    logStatus("initialTaskStatus");
    return get_Live() && current_.load()->Cancel();
}

int ClsTaskChain::get_NumTasks() {
    const MethodFrame call(*this, "NumTasks", VersionOnly);
    return static_cast<int>(tasks_.size());
}

std::string_view ClsTaskChain::get_Status() {
    const MethodFrame call(*this, "Status", VersionOnly);
    return statusText();
}

}  // namespace vantrel
