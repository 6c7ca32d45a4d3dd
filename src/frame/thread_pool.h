// The process-wide pool on which tasks run, and its log file.
#pragma once

#include <deque>
#include <list>

#include "frame/task_base.h"

namespace vantrel {

/// A manager thread hands queued tasks to workers, which it starts as needed up to Global.MaxThreads. Each thread
/// keeps the pool alive, so the process may exit at any moment.
class _vnThreadPool : public std::enable_shared_from_this<_vnThreadPool> {
public:
    /// Starts the pool on first use, and anew after finalizeThreadPool or a fork.
    static std::shared_ptr<_vnThreadPool> getThreadPool(LogBase& log);
    /// Lets running tasks finish for up to 30 seconds, cancels waiting ones and forgets the log path.
    static void finalizeThreadPool();

    static std::string logPath();
    static void setLogPath(std::string_view path);
    /// Thread 0 is the pool itself. False when there is no log file.
    static bool writeLogLine(int threadId, std::string_view text, std::string_view detail = {});

    /// False when the pool is shutting down.
    [[nodiscard]] bool queueTask(Ref<_clsTaskBase> task);

private:
    struct Worker {
        int id;
        Ref<_clsTaskBase> task;
        uint64_t idleSinceTick = 0;  ///< 0 until it has finished a task
        bool exitRequested = false;
        std::condition_variable greenLight;
    };
    using Lock = std::unique_lock<std::mutex>;

    void manage();
    bool handleNewWork();
    Worker* findIdleWorker();
    Worker* createWorkerThread();
    void stopIdleThread();
    void shutdown(Lock& lock);
    void work(Worker& worker);

    std::mutex mutex_;
    std::condition_variable greenLight_;  ///< for the manager, and for whoever waits for it to end
    std::list<std::shared_ptr<Worker>> workers_;
    std::deque<Ref<_clsTaskBase>> waiting_;
    int nextThreadId_ = 1;
    bool hasNews_ = false;
    bool exitRequested_ = false;
    bool shutdownComplete_ = false;
};

}  // namespace vantrel
