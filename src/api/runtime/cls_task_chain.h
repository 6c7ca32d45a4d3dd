// TaskChain: tasks that run one after the other.
#pragma once

#include "api/runtime/cls_task.h"

namespace vantrel {

class ClsTaskChain final : public _clsTaskBase {
public:
    bool run(LogBase& log) override;

    bool Append(ClsTask& task);
    Ref<ClsTask> GetTask(int index);
    bool Run();
    bool RunSynchronously();
    /// Cancels the current task; the chain goes on with the next.
    bool Cancel();

    int get_NumTasks();
    std::string_view get_Status();

    std::atomic<bool> StopOnFailedTask = true;

private:
    std::vector<Ref<ClsTask>> currentTasks() const;

    /// Keeps Append and the pool's worker apart also where "SingleThreaded" has made the object's lock inert.
    mutable std::mutex tasksMutex_;
    std::vector<Ref<ClsTask>> tasks_;
    /// Read by Cancel while the run holds the object's lock. The chain never lets go of a task.
    std::atomic<ClsTask*> current_ = nullptr;
};

}  // namespace vantrel
