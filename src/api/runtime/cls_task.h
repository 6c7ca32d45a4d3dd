// Task: one method call, packaged to run on the thread pool.
#pragma once

#include <functional>
#include <variant>

#include "frame/async_progress_event.h"
#include "frame/task_base.h"

namespace vantrel {

/// Only native code can load a task; one made from Python stays empty.
class ClsTask final : public _clsTaskBase {
public:
    /// What the call returned. In the order of the names that ResultType gives.
    using Value = std::variant<std::monostate, int32_t, int64_t, uint32_t, bool, std::string, DataBuffer, Ref<ClsBase>>;
    struct Outcome {
        Value value;
        /// False when the value says that the call failed, as opposed to answering "no".
        bool succeeded = true;
    };

    /// `call` invokes a method of `caller`, which fires its events into this task.
    void load(Ref<ClsBase> caller, std::function<Outcome()> call);
    bool run(LogBase& log) override;
    bool reportedFailure() const;
    /// True the first time only: a task belongs to one chain.
    bool joinChain() { return !inChain_.exchange(true); }

    ClsBase* callerObject() const { return caller_.get(); }
    ClsBase* resultObject() const;

    bool Run();
    bool RunSynchronously();
    bool Cancel();

    std::string_view get_Status();
    std::string_view get_ResultType();
    std::string get_ResultErrorText();
    bool get_TaskSuccess() const { return taskSuccess_; }
    bool GetResultBool();
    int GetResultInt();
    bool GetResultString(std::string& out);
    bool GetResultBytes(DataBuffer& out);
    bool CopyResultBytes(DataBuffer& out);

    int get_PercentDone() const { return events.lastPercent(); }
    int get_ProgressLogSize() const { return events.getNumProgressInfo(); }
    bool ProgressInfoName(int index, std::string& out) const;
    bool ProgressInfoValue(int index, std::string& out) const;
    void RemoveProgressInfo(int index) { events.removeProgressInfo(index); }
    void ClearProgressLog() { events.clearProgressInfo(); }

    AsyncProgressEvent events;

private:
    Ref<ClsBase> caller_;
    std::function<Outcome()> call_;
    Outcome outcome_;
    std::string resultErrorText_;
    std::atomic<bool> taskSuccess_ = false;
    std::atomic<bool> inChain_ = false;
};

}  // namespace vantrel
