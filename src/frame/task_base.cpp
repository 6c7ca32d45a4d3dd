#include "frame/task_base.h"

#include "core/ascii.h"
#include "core/version.h"
#include "frame/thread_pool.h"

namespace vantrel {
namespace {

int nextTaskId() {
    static std::atomic<uint32_t> last = 0;
    return static_cast<int>(++last & INT32_MAX);
}

}  // namespace

_clsTaskBase::_clsTaskBase() : id_(nextTaskId()) {}

std::string_view _clsTaskBase::statusText() const {
    constexpr std::string_view kTexts[] = {"empty", "loaded", "queued", "running", "canceled", "aborted", "completed"};
    return kTexts[get_StatusInt() - 1];
}

void _clsTaskBase::setTaskStatus(TaskStatus status) {
    const std::lock_guard lock(mutex_);
    status_ = status;
    statusChanged_.notify_all();
}

void _clsTaskBase::markCanceled() {
    canceled_ = true;
    setTaskStatus(TaskStatus::Canceled);
}

bool _clsTaskBase::get_Live() const {
    const TaskStatus now = status();
    return now == TaskStatus::Queued || now == TaskStatus::Running;
}

std::string _clsTaskBase::get_UserData() const {
    const std::lock_guard lock(mutex_);
    return userData_;
}

void _clsTaskBase::put_UserData(std::string_view text) {
    const std::lock_guard lock(mutex_);
    userData_ = text;
}

bool _clsTaskBase::Wait(int maxWaitMs) {
    constexpr int kDefaultWaitMs = 600'000;
    const UnlockedFrame call(*this, "Wait");
    logStatus("initialTaskStatus");
    if (get_Inert()) return false;

    std::unique_lock lock(mutex_);
    const auto ended = [this] { return !get_Live(); };
    const std::chrono::milliseconds limit(maxWaitMs < 0 ? kDefaultWaitMs : maxWaitMs);
    if (maxWaitMs == 0) {
        statusChanged_.wait(lock, ended);
    } else if (!statusChanged_.wait_for(lock, limit, ended)) {
        return false;
    }
    logStatus("endingTaskStatus");
    return true;
}

_clsTaskBase::UnlockedFrame::UnlockedFrame(_clsTaskBase& task, std::string_view name, bool fullHeader)
    : log_(task.log()) {
    log_.Clear();
    log_.EnterContext(name);
    if (fullHeader) {
        log_.logMethodHeader();
    } else {
        log_.LogData("VantrelVersion", kVersion);
    }
}

void _clsTaskBase::logStatus(std::string_view tag) const {
    log().LogData(tag, "TASK_STATUS_" + upperAscii(statusText()));
}

bool _clsTaskBase::checkLoaded(std::string_view noun) const {
    if (status() == TaskStatus::Loaded) return true;
    log().LogError("A " + std::string(noun) + " can only be run when it is in the loaded state.");
    log().LogData("taskState", statusText());
    return false;
}

bool _clsTaskBase::queueOnPool(std::string_view noun) {
    if (canceled()) return log().fail("This " + std::string(noun) + " has already been canceled.");
    if (!checkLoaded(noun)) return false;
    const std::shared_ptr<_vnThreadPool> pool = _vnThreadPool::getThreadPool(log());
    return (pool && pool->queueTask(Ref(this))) || log().fail("Failed to get thread pool.");
}

}  // namespace vantrel
