// The rows through which a type gets its own objects back out of a Task.
#pragma once

#include "api/runtime/cls_task.h"
#include "frame/binding.h"

namespace vantrel {

template <class Class>
Ref<Class> loadTaskCaller(Class&, ClsTask& task) {
    return Ref(dynamic_cast<Class*>(task.callerObject()));
}

template <class Class>
Ref<Class> loadTaskResult(Class&, ClsTask& task) {
    return Ref(dynamic_cast<Class*>(task.resultObject()));
}

template <class Class>
Members taskCallerMembers() {
    return {query<loadTaskCaller<Class>>("LoadTaskCaller(task)", "The object whose method the task calls.")};
}

template <class Class>
Members taskResultMembers() {
    return {query<loadTaskResult<Class>>("LoadTaskResult(task)", "The object that the task's call returned.")};
}

}  // namespace vantrel
