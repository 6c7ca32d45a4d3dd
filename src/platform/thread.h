// Threads of the library's own.
#pragma once

#include <functional>

namespace vantrel {

/// Runs `work` on a detached thread that blocks all signals, so that they keep going to the application's threads.
/// Whatever `work` throws is dropped. False when the system refuses another thread.
[[nodiscard]] bool startDetachedThread(std::function<void()> work);

/// Has `handler` called in the child after every fork, where the library's threads no longer exist.
void runInForkedChild(void (*handler)());

}  // namespace vantrel
