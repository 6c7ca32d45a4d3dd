#include "frame/thread_pool.h"

#include <algorithm>

#include "core/file_io.h"
#include "core/process_settings.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr size_t kWorkersKept = 10;
constexpr uint64_t kMaxIdleMs = 60'000;
constexpr std::chrono::seconds kShutdownWait(30);

struct SharedState {
    std::mutex poolMutex;
    std::shared_ptr<_vnThreadPool> pool;
    std::mutex logMutex;
    std::string logPath;
};

/// Never destroyed. A forked child has none of the threads that may hold its locks, and starts from a new one.
SharedState& shared() {
    static SharedState* state = [] {
        runInForkedChild([] { state = std::make_unique<SharedState>().release(); });
        return std::make_unique<SharedState>().release();
    }();
    return *state;
}

std::string localTimestamp() {
    constexpr std::string_view kWithoutZone = "YYYY-MM-DDThh:mm:ss.mmm";
    return sysTimeToIso8601(VantrelSysTime::getCurrentLocal(), true, true).substr(0, kWithoutZone.size());
}

void note(std::string_view text) {
    _vnThreadPool::writeLogLine(0, text);
}

void note(std::string_view tag, size_t value) {
    note(std::string(tag) + ": " + std::to_string(value));
}

void runOrDiscard(_clsTaskBase& task, int threadId) {
    const std::string userData = task.get_UserData();
    if (task.status() != TaskStatus::Queued || task.canceled()) {
        _vnThreadPool::writeLogLine(threadId, "cannotRunTaskInState: " + std::string(task.statusText()));
        return;
    }
    _vnThreadPool::writeLogLine(threadId, "Calling task function...", userData);
    try {
        LogNull quiet;
        task.run(quiet);
    } catch (const std::exception&) {
        task.setTaskStatus(TaskStatus::Aborted);
    }
    note("taskStatus: " + std::string(task.statusText()));
}

}  // namespace

std::shared_ptr<_vnThreadPool> _vnThreadPool::getThreadPool(LogBase& log) {
    const std::lock_guard lock(shared().poolMutex);
    if (shared().pool) return shared().pool;
    if (processSettings.threadPoolFinalizing) {
        return log.fail("The thread pool must be in the pristine state to be created.");
    }
    const auto pool = std::make_shared<_vnThreadPool>();
    if (!startDetachedThread([pool] { pool->manage(); })) return log.fail("Failed to start threadPool thread.");
    return shared().pool = pool;
}

void _vnThreadPool::finalizeThreadPool() {
    std::shared_ptr<_vnThreadPool> pool;
    {
        const std::lock_guard lock(shared().poolMutex);
        pool = std::move(shared().pool);
        if (!pool) return;
        processSettings.threadPoolFinalizing = true;
    }
    Lock lock(pool->mutex_);
    pool->exitRequested_ = true;
    pool->greenLight_.notify_all();
    pool->greenLight_.wait(lock, [&] { return pool->shutdownComplete_; });
    setLogPath({});
    processSettings.threadPoolFinalizing = false;
}

std::string _vnThreadPool::logPath() {
    const std::lock_guard lock(shared().logMutex);
    return shared().logPath;
}

void _vnThreadPool::setLogPath(std::string_view path) {
    const std::lock_guard lock(shared().logMutex);
    shared().logPath = path;
}

bool _vnThreadPool::writeLogLine(int threadId, std::string_view text, std::string_view detail) {
    const std::lock_guard lock(shared().logMutex);
    if (shared().logPath.empty()) return false;
    std::string line = localTimestamp();
    line += threadId == 0 ? " ThreadPool: " : " Thread " + std::to_string(threadId) + ": ";
    line += text;
    if (!detail.empty()) line += " (" + std::string(detail) + ")";
    appendLogLine(shared().logPath, line);
    return true;
}

bool _vnThreadPool::queueTask(Ref<_clsTaskBase> task) {
    const Lock lock(mutex_);
    if (exitRequested_) return false;
    waiting_.push_back(task);
    task->setTaskStatus(TaskStatus::Queued);
    hasNews_ = true;
    greenLight_.notify_all();
    return true;
}

void _vnThreadPool::manage() {
    note("---- Starting threadPool thread ----");
    note("threadPoolSize", static_cast<size_t>(processSettings.maxThreads));
    Lock lock(mutex_);
    while (true) {
        note("waiting for green light...");
        greenLight_.wait(lock, [this] { return hasNews_ || exitRequested_; });
        hasNews_ = false;
        while (!waiting_.empty() && handleNewWork()) stopIdleThread();
        if (exitRequested_) break;
    }
    note("noticed shutdown signal...");
    note("---- Exiting threadPool thread ----");
    shutdown(lock);
}

/// Deals with the first waiting task. False when it has to go on waiting.
bool _vnThreadPool::handleNewWork() {
    if (exitRequested_) return false;
    if (waiting_.front()->canceled()) {
        note("Task is already canceled, discarding it.");
        waiting_.pop_front();
        return true;
    }
    Worker* worker = findIdleWorker();
    if (!worker) worker = createWorkerThread();
    if (!worker && !workers_.empty()) return false;

    Ref<_clsTaskBase> task = std::move(waiting_.front());
    waiting_.pop_front();
    if (!worker) {
        task->markCanceled();  // no worker will ever come free for it
        return true;
    }
    note("Starting a new task...");
    worker->task = std::move(task);
    worker->greenLight.notify_one();
    return true;
}

_vnThreadPool::Worker* _vnThreadPool::findIdleWorker() {
    const auto idle = std::find_if(workers_.begin(), workers_.end(), [](const auto& worker) { return !worker->task; });
    if (idle == workers_.end()) return nullptr;
    note("found idle thread.");
    return idle->get();
}

_vnThreadPool::Worker* _vnThreadPool::createWorkerThread() {
    const auto limit = static_cast<size_t>(processSettings.maxThreads);
    if (workers_.size() >= limit) {
        note("max number of thread already running.");
        note("threadPoolSize", limit);
        return nullptr;
    }
    note("Creating worker thread...");
    const auto worker = std::make_shared<Worker>();
    worker->id = nextThreadId_++;
    writeLogLine(worker->id, "New thread.");
    if (!startDetachedThread([pool = shared_from_this(), worker] { pool->work(*worker); })) {
        note("Failed to start worker thread.");
        return nullptr;
    }
    note("Worker thread started.");
    return workers_.emplace_back(worker).get();
}

void _vnThreadPool::stopIdleThread() {
    if (workers_.size() <= kWorkersKept) return;
    const auto last =
        std::find_if(workers_.rbegin(), workers_.rend(), [](const auto& worker) { return !worker->task; });
    if (last == workers_.rend()) return;
    const std::shared_ptr<Worker> worker = *last;
    if (worker->idleSinceTick == 0 || tickCountMs() - worker->idleSinceTick <= kMaxIdleMs) return;
    note("Stopping a thread that has been idle for too long...");
    worker->exitRequested = true;
    worker->greenLight.notify_one();
    workers_.remove(worker);
    note("numThreadsLeft", workers_.size());
}

void _vnThreadPool::shutdown(Lock& lock) {
    note("Shutting down thread pool...");
    note("numExistingThreads", workers_.size());
    for (const auto& worker : workers_) {
        worker->exitRequested = true;
        worker->greenLight.notify_one();
    }
    note("Waiting for existing tasks to finish...");
    greenLight_.wait_for(lock, kShutdownWait, [this] {
        return std::none_of(workers_.begin(), workers_.end(), [](const auto& worker) { return bool(worker->task); });
    });
    workers_.clear();

    if (!waiting_.empty()) {
        note("Canceling waiting tasks...");
        note("numWaitingTasks", waiting_.size());
    }
    for (const auto& task : std::exchange(waiting_, {})) task->markCanceled();
    note("Thread pool shutdown complete.");
    shutdownComplete_ = true;
    greenLight_.notify_all();
}

void _vnThreadPool::work(Worker& worker) {
    writeLogLine(worker.id, "Thread loop starting...");
    Lock lock(mutex_);
    while (true) {
        writeLogLine(worker.id, "Waiting for green light...");
        worker.greenLight.wait(lock, [&] { return worker.task || worker.exitRequested; });
        if (worker.exitRequested) break;

        lock.unlock();
        runOrDiscard(*worker.task, worker.id);
        lock.lock();
        worker.task = nullptr;
        worker.idleSinceTick = tickCountMs();
        hasNews_ = true;
        greenLight_.notify_all();
    }
    writeLogLine(worker.id, "Noticed exit-thread signal.");
    if (const Ref<_clsTaskBase> task = std::move(worker.task)) {
        writeLogLine(worker.id, "Canceled task because thread has been told to exit.", task->get_UserData());
        task->markCanceled();
    }
    writeLogLine(worker.id, "Exiting thread procedure.");
    greenLight_.notify_all();
}

}  // namespace vantrel
