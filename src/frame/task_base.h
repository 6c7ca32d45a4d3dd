// What tasks and task chains have in common: a status that moves from loaded, through the thread pool, to an end.
#pragma once

#include <condition_variable>

#include "frame/cls_base.h"

namespace vantrel {

enum class TaskStatus { Empty = 1, Loaded, Queued, Running, Canceled, Aborted, Completed };

/// Other threads watch and cancel a task while it runs, so nothing here needs the object's lock.
class _clsTaskBase : public ClsBase {
public:
    /// Does the work on the calling thread. False when it could not be done.
    virtual bool run(LogBase& log) = 0;

    TaskStatus status() const { return status_; }
    std::string_view statusText() const;
    void setTaskStatus(TaskStatus status);
    bool canceled() const { return canceled_; }
    /// Ends a task that has not started.
    void markCanceled();

    int get_TaskId() const { return id_; }
    int get_StatusInt() const { return static_cast<int>(status()); }
    bool get_Inert() const { return status() <= TaskStatus::Loaded; }
    bool get_Live() const;
    bool get_Finished() const { return status() >= TaskStatus::Canceled; }
    std::string get_UserData() const;
    void put_UserData(std::string_view text);

    /// A negative limit means ten minutes, and 0 no limit.
    bool Wait(int maxWaitMs);

protected:
    _clsTaskBase();

    /// The method frame of members that must not wait for the object's lock.
    class UnlockedFrame {
    public:
        UnlockedFrame(_clsTaskBase& task, std::string_view name, bool fullHeader = true);
        ~UnlockedFrame() { log_.LeaveContext(); }

    private:
        _vnLogger& log_;
    };

    void logStatus(std::string_view tag) const;
    /// `noun` is what the error line calls this object.
    bool checkLoaded(std::string_view noun) const;
    bool queueOnPool(std::string_view noun);

private:
    const int id_;
    std::atomic<TaskStatus> status_ = TaskStatus::Empty;
    std::atomic<bool> canceled_ = false;
    mutable std::mutex mutex_;
    std::condition_variable statusChanged_;
    std::string userData_;
};

}  // namespace vantrel
