#include "api/runtime/cls_task.h"
#include "api/runtime/cls_task_chain.h"
#include "frame/binding.h"

namespace vantrel {
namespace {

Members statusMembers() {
    return {
        property<&_clsTaskBase::get_StatusInt>("StatusInt", "The status as a number, from 1 (empty) to 7 (completed).").withoutLock(),
        property<&_clsTaskBase::get_Inert>("Inert", "Whether it has not been started.").withoutLock(),
        property<&_clsTaskBase::get_Live>("Live", "Whether it is queued or running.").withoutLock(),
        property<&_clsTaskBase::get_Finished>("Finished", "Whether it was canceled, aborted or completed.").withoutLock(),
        action<&_clsTaskBase::Wait>("Wait(maxWaitMs)", "Waits for the end; 0 sets no limit.").withoutLock(),
    };
}

constexpr std::string_view kStatusSummary = "One of empty, loaded, queued, running, canceled, aborted and completed.";

}  // namespace

const PythonType taskType = type<ClsTask>("Task", "A method call packaged for the thread pool. One made from Python is empty.", {logMembers(), heartbeatMembers(), sleepMembers(), statusMembers()}, {
    action<&ClsTask::Run>("Run()", "Queues the task on the thread pool."),
    action<&ClsTask::RunSynchronously>("RunSynchronously()", "Runs the task on the calling thread."),
    query<&ClsTask::Cancel>("Cancel()", "Cancels a queued task, or asks a running one to stop.").withoutLock(),
    property<&ClsTask::get_Status>("Status", kStatusSummary).withoutLock(),
    property<&ClsTask::get_TaskId>("TaskId", "A number that no other task has.").withoutLock(),
    property<&ClsTask::get_UserData, &ClsTask::put_UserData>("UserData", "Free text, shown in the thread pool's log.").withoutLock(),

    property<&ClsTask::get_TaskSuccess>("TaskSuccess", "Whether the call succeeded.").withoutLock(),
    property<&ClsTask::get_ResultType>("ResultType", "The kind of value that the call returned."),
    property<&ClsTask::get_ResultErrorText>("ResultErrorText", "The LastErrorText of the call."),
    query<&ClsTask::GetResultBool>("GetResultBool()", "The result as a truth value."),
    query<&ClsTask::GetResultInt>("GetResultInt()", "The result, if it is an integer."),
    action<&ClsTask::GetResultString>("GetResultString()", "The result, if it is text."),
    action<&ClsTask::GetResultBytes>("GetResultBytes()", "Takes the resulting bytes out of the task."),
    action<&ClsTask::CopyResultBytes>("CopyResultBytes()", "A copy of the resulting bytes."),

    property<&ClsTask::get_PercentDone>("PercentDone", "How far the call has come.").withoutLock(),
    field<&ClsTask::events, &AsyncProgressEvent::keepProgressLog>("KeepProgressLog", "Whether progress information is kept.").withoutLock(),
    property<&ClsTask::get_ProgressLogSize>("ProgressLogSize", "The number of entries in the progress log.").withoutLock(),
    action<&ClsTask::ProgressInfoName>("ProgressInfoName(index)", "The name of an entry of the progress log.").withoutLock(),
    action<&ClsTask::ProgressInfoValue>("ProgressInfoValue(index)", "The value of an entry of the progress log.").withoutLock(),
    query<&ClsTask::RemoveProgressInfo>("RemoveProgressInfo(index)", "Removes an entry of the progress log.").withoutLock(),
    query<&ClsTask::ClearProgressLog>("ClearProgressLog()", "Empties the progress log.").withoutLock(),
});

const PythonType taskChainType = type<ClsTaskChain>("TaskChain", "Tasks that run one after the other.", {logMembers(), heartbeatMembers(), sleepMembers(), statusMembers()}, {
    action<&ClsTaskChain::Append>("Append(task)", "Adds a task that is in no chain yet."),
    action<&ClsTaskChain::GetTask>("GetTask(index)", "The task at this position."),
    action<&ClsTaskChain::Run>("Run()", "Queues the chain on the thread pool."),
    action<&ClsTaskChain::RunSynchronously>("RunSynchronously()", "Runs the chain on the calling thread."),
    action<&ClsTaskChain::Cancel>("Cancel()", "Cancels the current task.").withoutLock(),
    property<&ClsTaskChain::get_NumTasks>("NumTasks", "The number of tasks."),
    property<&ClsTaskChain::get_Status>("Status", kStatusSummary),
    field<&ClsTaskChain::StopOnFailedTask>("StopOnFailedTask", "Whether a failed task ends the chain as aborted.").withoutLock(),
});

}  // namespace vantrel
