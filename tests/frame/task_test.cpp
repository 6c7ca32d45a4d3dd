// Tasks that really run, which only native code can load.

#include <gtest/gtest.h>

#include "api/runtime/cls_log.h"
#include "api/runtime/cls_task_chain.h"
#include "frame/method_frame.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

/// A task whose call is `body`, run inside a method frame as a real method would be.
Ref<ClsTask> taskOf(std::function<ClsTask::Outcome(MethodFrame&)> body) {
    // The lambda holds its own reference to the caller, because the task runs after this function
    // has returned and the frame needs a live object to log to.
    auto caller = makeRef<ClsLog>();
    auto task = makeRef<ClsTask>();
    task->load(caller, [caller, body] {
        MethodFrame call(*caller, "Work");
        return body(call);
    });
    return task;
}

TEST(Task, KeepsTheResultTheLogAndTheProgressOfItsCall) {
    const auto task = taskOf([](MethodFrame& call) -> ClsTask::Outcome {
        // The amounts exceed 32 bits on purpose; 2,000,000,000 of 8,000,000,000 gives the 25
        // percent expected below.
        call.progress().progressReset(8'000'000'000, call.log());
        call.progress().consumeProgress(2'000'000'000, call.log());
        call.progress().progressInfoInt("step", 1);
        return {std::string("done"), call.finish(true)};
    });
    // This is set before Run, so that the entry made by progressInfoInt is kept; the reset and the
    // consumed amount add no entries of their own.
    task->events.keepProgressLog = true;
    // A wait of 0 sets no time limit: the results are read right after it.
    ASSERT_TRUE(task->Run() && task->Wait(0));

    std::string text;
    EXPECT_TRUE(task->get_TaskSuccess() && task->GetResultString(text));
    EXPECT_EQ(text, "done");
    EXPECT_EQ(task->get_Status(), "completed");
    EXPECT_EQ(task->get_PercentDone(), 25);
    EXPECT_EQ(task->get_ProgressLogSize(), 1);
    EXPECT_NE(task->get_ResultErrorText().find("Success."), std::string::npos);
}

TEST(Task, CancelReachesARunningCall) {
    const auto task = taskOf([](MethodFrame& call) -> ClsTask::Outcome {
        while (!call.progress().abortCheck(call.log())) sleepMs(1);
        return {false, false};
    });
    // The loop that follows makes sure the body has begun, so that Cancel meets a running call and
    // not a queued one.
    ASSERT_TRUE(task->Run());
    while (task->status() != TaskStatus::Running) sleepMs(1);
    // The body ends only on an abort, so this limited wait has to run out.
    EXPECT_FALSE(task->Wait(5));
    EXPECT_TRUE(task->Cancel() && task->Wait(0));
    EXPECT_EQ(task->get_Status(), "aborted");
}

TEST(Task, AChainStopsAtAFailureOnlyWhenAskedTo) {
    for (const bool stop : {true, false}) {
        const auto chain = makeRef<ClsTaskChain>();
        chain->StopOnFailedTask = stop;
        // The handle made here is gone after the statement, so the chain must hold the task
        // itself. The second member of the outcome is the success flag.
        chain->Append(*taskOf([](MethodFrame&) -> ClsTask::Outcome { return {false, false}; }));
        chain->Append(*taskOf([](MethodFrame&) -> ClsTask::Outcome { return {7}; }));
        ASSERT_TRUE(chain->Run() && chain->Wait(0));
        // With stop off, the chain counts as completed even though its first task failed.
        EXPECT_EQ(chain->get_Status(), stop ? "aborted" : "completed");
        // A task that was never reached reports 0 as its result.
        EXPECT_EQ(chain->GetTask(1)->GetResultInt(), stop ? 0 : 7);
    }
}

}  // namespace
}  // namespace vantrel
